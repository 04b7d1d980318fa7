// Watching for players through the whole program, against the emulator, with the finder
// hidden and the main window minimised: the players the first scan finds are only learnt,
// a new one is told, and Connect and Show from his notification work (Show also when the
// hidden finder's long list is behind); auto-connect starting the game is told, and a
// marked server that stops answering and comes back.
// The notifications go to the test service on a private session bus, which the
// program reaches as its session bus.

#include "testbus.h"

#include "startedprogram.h"
#include "testserverprocess.h"

#include "app/mainwindow.h"
#include "core/serverentry.h"
#include "finder/finderwindow.h"
#include "finder/playerscan.h"
#include "listview/listmodel.h"
#include "notify/playerwatch.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <sys/stat.h>

using namespace orvane;
using namespace orvane::test;

namespace {

const QByteArray SCENARIO = "[server]\n"
                            "bind = 127.0.92.1:27015\n"
                            "name = First\n"
                            "map = de_dust2\n"
                            "max = 20\n"
                            "player = Alice,1,10\n"
                            "nextplayer = Alice,1,10\n"
                            "nextplayer = <b>Bob</b>,2,20\n"
                            "[server]\n"
                            "bind = 127.0.92.2:27015\n"
                            "name = Second\n"
                            "map = cs_office\n"
                            "player = Carol,1,1\n";

const QByteArray SERVERS = "Dust2 Only 24/7=127.0.92.1\r\nOffice=127.0.92.2\r\n";

} // namespace

class WatchTest : public QObject {
    Q_OBJECT

    PrivateBus bus_;
    NotifyService service_;

private slots:
    void initTestCase() {
        QVERIFY2(!bus_.start().isEmpty(), "dbus-daemon --session did not start");
        // The program's session bus is the test's.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address.toUtf8());
        QVERIFY(service_.start(bus_.address));
    }

    void watchInTheBackground() {
        TestServerProcess emulator;
        QVERIFY2(emulator.start(SCENARIO), qPrintable(emulator.errorString()));
        // A recorder in place of the game: its arguments, one a line.
        QTemporaryDir gameFolder;
        const QString script = gameFolder.filePath("record.sh");
        {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                       gameFolder.filePath("starts.log").toUtf8() + "\"\n");
        }
        ::chmod(script.toUtf8().constData(), 0755);
        const QByteArray options = "HLPATH=\"" + script.toUtf8() +
                                   "\" -game cstrike\r\nCONFIRM=0\r\nSHOWLOCAL=0\r\n"
                                   "REFRESHTIME=0\r\nFIND=alice\r\nFIND=*bob*\r\nWATCH=1\r\n";
        StartedProgram started(options, SERVERS);
        Program& program = *started.program;
        program.mainWindow().showMinimized();
        int scans = 0;
        connect(&program.playerScan(), &PlayerScan::scanFinished, [&] { ++scans; });
        const auto cycleAndScan = [&] {
            QTRY_VERIFY_WITH_TIMEOUT(
                program.refreshController().idle() && !program.playerScan().running(), 10000);
            const int before = scans;
            program.actions().refresh->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(scans > before, 15000);
        };
        const qsizetype before = service_.calls().size();

        // The start-up's cycle scans, and what it finds is only learnt.
        QTRY_VERIFY_WITH_TIMEOUT(scans == 1, 15000);
        program.playerWatch().waitForScan();
        QVERIFY(program.playerWatch().presence().online("Alice", "Dust2 Only 24/7"));
        cycleAndScan();
        QVERIFY(service_.waitForCalls(before + 1));
        QJsonArray calls = service_.calls();
        QCOMPARE(calls.size(), before + 1);
        const QJsonObject bob = calls.last().toObject();
        QCOMPARE(bob["summary"].toString(), "<b>Bob</b> is on Dust2 Only 24/7");
        QVERIFY2(bob["body"].toString().startsWith("de_dust2, "),
                 qPrintable(bob["body"].toString()));
        QVERIFY(!program.finderWindow().isVisible());
        QVERIFY(program.mainWindow().isMinimized());
        // Each server was asked for its players once a cycle.
        for (const char* server : {"127.0.92.1:27015", "127.0.92.2:27015"}) {
            int asked = 0;
            for (const LoggedDatagram& datagram : emulator.received())
                asked += datagram.local == server &&
                         datagram.bytes == QByteArray("\xff\xff\xff\xffplayers");
            QCOMPARE(asked, 2);
        }

        // Connect, as Enter on his row would: the game's command line with exactly the
        // connect arguments.
        service_.invokeAction(uint(bob["id"].toInt()), "connect");
        QFile starts(gameFolder.filePath("starts.log"));
        QTRY_VERIFY_WITH_TIMEOUT(starts.exists() && starts.size() > 0, 5000);
        QTest::qWait(200);
        QVERIFY(starts.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(starts.readAll()).split('\n', Qt::SkipEmptyParts),
                 QStringList({"-game", "cstrike", "+connect", "127.0.92.1:27015"}));

        // Show: the finder opens with him selected.
        service_.invokeAction(uint(bob["id"].toInt()), "default");
        QTRY_VERIFY_WITH_TIMEOUT(program.finderWindow().isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(program.finderWindow().selectedPlayer(),
                                  std::string("<b>Bob</b>"), 15000);
        QCOMPARE(program.finderWindow().selectedServer(), std::string("Dust2 Only 24/7"));
        program.finderWindow().close();

        // Auto-connect starts the game: told with its reason.
        program.servers().entry(1).autoMinPlayers = 1;
        cycleAndScan();
        QVERIFY(service_.waitForCalls(before + 2));
        calls = service_.calls();
        QCOMPARE(calls.last().toObject()["summary"].toString(), "Joining Office");
        QCOMPARE(calls.last().toObject()["body"].toString(), "The player count is reached: 1/16.");

        // A marked server stops answering (two silent cycles) and comes back.
        program.servers().entry(0).autoMinPlayers = 20;
        cycleAndScan();
        emulator.stop();
        cycleAndScan();
        QTest::qWait(300);
        QCOMPARE(service_.calls().size(), before + 2);
        cycleAndScan();
        QVERIFY(service_.waitForCalls(before + 3));
        QCOMPARE(service_.calls().last().toObject()["summary"].toString(),
                 "Dust2 Only 24/7 stopped answering");
        QVERIFY2(emulator.start(SCENARIO), qPrintable(emulator.errorString()));
        cycleAndScan();
        QVERIFY(service_.waitForCalls(before + 4));
        calls = service_.calls();
        QCOMPARE(calls.last().toObject()["summary"].toString(), "Dust2 Only 24/7 answers again");
        QCOMPARE(calls.last().toObject()["replaces_id"].toInt(),
                 calls[before + 2].toObject()["id"].toInt());
        QCOMPARE(summaries(calls).size(), before + 4);
    }

    // Show from a notification when the hidden finder's list is long and behind: it
    // catches up over several events, and then he is selected.
    void showInALongList() {
        QByteArray scenario = "[server]\nbind = 127.0.97.30:27015\nmap = cs_assault\n"
                              "player = Yan,1,1\nnextplayer = Yan,1,1\nnextplayer = Zed,1,1\n"
                              "[server]\nbind = 127.0.97.1-127.0.97.20:27015\nmap = de_inferno\n"
                              "max = 64\n";
        for (int player = 1; player <= 60; ++player)
            scenario += "player = a" + QByteArray::number(100 + player) + ",0,1\n";
        TestServerProcess emulator;
        QVERIFY2(emulator.start(scenario), qPrintable(emulator.errorString()));
        QByteArray servers = "Late=127.0.97.30\r\n";
        for (int server = 1; server <= 20; ++server)
            servers += "127.0.97." + QByteArray::number(server) + "\r\n";
        StartedProgram started("SHOWLOCAL=0\r\nREFRESHTIME=0\r\nFIND=*\r\n", servers);
        Program& program = *started.program;
        // Every row in view, so every row is asked; watching from then on.
        program.mainWindow().resize(692, 900);
        QVERIFY(program.mainList().countPerPage() > 21);
        int scans = 0;
        connect(&program.playerScan(), &PlayerScan::scanFinished, [&] { ++scans; });
        const auto cycleAndScan = [&](int scan) {
            QTRY_VERIFY_WITH_TIMEOUT(program.refreshController().idle(), 10000);
            program.actions().refresh->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(scans == scan, 15000);
        };
        QTRY_VERIFY_WITH_TIMEOUT(program.refreshController().idle(), 10000);
        program.actions().watchPlayers->trigger();
        const qsizetype before = service_.calls().size();
        cycleAndScan(1);
        QVERIFY(program.playerScan().records().size() > std::size_t(PlayerScan::ROWS_PER_STEP));
        cycleAndScan(2);
        QVERIFY(service_.waitForCalls(before + 1));
        const QJsonObject zed = service_.calls().last().toObject();
        QCOMPARE(zed["summary"].toString(), "Zed is on Late");
        QVERIFY(!program.finderWindow().isVisible());

        service_.invokeAction(uint(zed["id"].toInt()), "default");
        QTRY_COMPARE_WITH_TIMEOUT(program.finderWindow().selectedPlayer(), std::string("Zed"),
                                  15000);
        QCOMPARE(program.finderWindow().selectedServer(), std::string("Late"));
    }

    // Turned off, nothing is scanned in the background and nothing sent; the Notify
    // items follow the watch.
    void offByDefault() {
        TestServerProcess emulator;
        QVERIFY2(emulator.start(SCENARIO), qPrintable(emulator.errorString()));
        const qsizetype before = service_.calls().size();
        StartedProgram started("SHOWLOCAL=0\r\nREFRESHTIME=0\r\nFIND=*\r\n", SERVERS);
        Program& program = *started.program;
        int scans = 0;
        connect(&program.playerScan(), &PlayerScan::scanFinished, [&] { ++scans; });
        for (int cycle = 0; cycle < 2; ++cycle) {
            QTRY_VERIFY_WITH_TIMEOUT(program.refreshController().idle(), 10000);
            program.actions().refresh->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!program.refreshController().idle(), 1000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(program.refreshController().idle(), 10000);
        QTest::qWait(500);
        QCOMPARE(scans, 0);
        QCOMPARE(service_.calls().size(), before);
        ProgramActions& a = program.actions();
        QVERIFY(!a.watchPlayers->isChecked());
        QVERIFY(!a.notifyPlayers->isEnabled());
        QVERIFY(a.notifyPlayers->isChecked());
        QVERIFY(!a.notifyAtStartup->isChecked());
        a.watchPlayers->trigger();
        QVERIFY(a.notifyPlayers->isEnabled());
        a.notifyAtStartup->trigger();
        QCOMPARE(program.settings.watchPlayers, 1);
        QCOMPARE(program.settings.notifyAtStartup, 1);
        program.saveFiles();
        const QByteArray written = started.read("options.ini");
        QVERIFY2(written.contains("WATCH=1\r\n") && written.contains("NOTIFYSTARTUP=1\r\n") &&
                     !written.contains("NOTIFYPLAYER"),
                 written.constData());
    }
};

QTEST_MAIN(WatchTest)
#include "tst_watch.moc"

// Connect, the whole program: every way in starts the game's command line once, as an
// argument vector with the connect arguments, through a recorder script in place of the
// game; the confirmation, the password, Quit on connect, a failed start, and auto-connect
// from the replies of the refresh; the game gets no descriptor of the program's.

#include "startedprogram.h"
#include "testserverprocess.h"

#include "app/actions.h"
#include "app/folderinstance.h"
#include "app/mainwindow.h"
#include "app/terminationsignal.h"
#include "connect/connector.h"
#include "core/serverentry.h"
#include "listview/serverlistmodel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

using namespace orvane;
using namespace orvane::test;

namespace {

using Starts = QList<QStringList>;

// A recorder in place of the game: each start appends its arguments to starts.log, one
// start a line, each argument ended by 0x1F.
QByteArray recorderOptions(QTemporaryDir& folder, const QString& subfolder, bool confirm,
                           bool quit = false) {
    QDir(folder.path()).mkpath(subfolder);
    const QString script = folder.filePath(subfolder + "/record.sh");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(
        "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\037' \"$a\"; done; printf '\\n'; } >> \"" +
        folder.filePath("starts.log").toUtf8() + "\"\n");
    file.close();
    ::chmod(script.toUtf8().constData(), 0755);
    return "HLPATH=\"" + script.toUtf8() +
           "\" -game cstrike\r\nCONFIRM=" + QByteArray::number(confirm) +
           "\r\nQUITONCON=" + QByteArray::number(quit) + "\r\nSHOWLOCAL=0\r\n";
}

Starts startsIn(const QTemporaryDir& folder) {
    Starts starts;
    QFile log(folder.filePath("starts.log"));
    if (!log.open(QIODevice::ReadOnly))
        return starts;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList arguments = QString::fromUtf8(line).split(QChar(0x1F));
        arguments.removeLast(); // after the last separator
        starts << arguments;
    }
    return starts;
}

const QByteArray SERVERS = "127.0.90.1\r\nhome=127.0.90.2\r\n";
const QStringList TO_HOME = {"-game", "cstrike", "+connect", "127.0.90.2:27015"};

} // namespace

class ConnectTest : public QObject {
    Q_OBJECT
private slots:
    // Enter, a double click, the menu item and the list menu's item each start the game
    // once on the first selected row, with exactly these arguments.
    void waysIn_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("double click") << "double click";
        QTest::newRow("Control menu") << "menu";
        QTest::newRow("list menu") << "list menu";
    }
    void waysIn() {
        QFETCH(QString, way);
        QTemporaryDir folder;
        StartedProgram started(recorderOptions(folder, "bin", false), SERVERS);
        Program& program = *started.program;
        ListView& list = program.mainList();
        list.setRowSelected(1, true);
        if (way == "Enter") {
            list.setFocus();
            QTest::keyClick(&list, Qt::Key_Return);
        } else if (way == "double click") {
            const QRect cell = list.visualRect(list.model()->index(1, 0));
            QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
        } else if (way == "menu") {
            program.actions().connectToServer->trigger();
        } else {
            const std::unique_ptr<QMenu> menu = program.mainWindow().mainListMenu();
            QVERIFY(menu->actions().contains(program.actions().connectFromList));
            program.actions().connectFromList->trigger();
        }
        QTRY_COMPARE(startsIn(folder).size(), 1);
        QCOMPARE(startsIn(folder).first(), TO_HOME);
    }

    // The confirmation names the row; Cancel starts nothing and still clears every mark.
    void confirmation() {
        StartedProgram started({}, SERVERS);
        Program& program = *started.program;
        program.settings.gamePath = "/bin/true -game cstrike";
        program.settings.confirmConnect = 1;
        QStringList asked;
        bool answer = false;
        int starts = 0;
        program.connector().confirm = [&](const QString& text) {
            asked << text;
            return answer;
        };
        program.connector().startGame = [&](const QString&, const QStringList&) {
            ++starts;
            return true;
        };
        started.servers().entry(0).autoMinPlayers = 5;
        program.mainList().setRowSelected(1, true);

        program.actions().connectToServer->trigger();
        QCOMPARE(asked, QStringList{"Start HL and connect to home [127.0.90.2:27015]?"});
        QCOMPARE(starts, 0);
        QCOMPARE(started.servers().entry(0).autoMinPlayers, 0);

        answer = true;
        program.actions().connectToServer->trigger();
        QCOMPARE(starts, 1);
    }

    // A server that wants a password asks only for it, whatever CONFIRM says; what the
    // user types reaches the game as plain words, and Cancel starts nothing.
    void password() {
        QTemporaryDir folder;
        StartedProgram started(recorderOptions(folder, "bin", true), SERVERS);
        Program& program = *started.program;
        started.servers().entry(1).passworded = true;
        program.mainList().setRowSelected(1, true);
        int confirmations = 0;
        program.connector().confirm = [&](const QString&) { return ++confirmations > 0; };
        const std::string typed = "p w;$(touch pwned)'\"`";
        bool answer = false;
        program.connector().askPassword = [&](std::string& password) {
            password = typed;
            return answer;
        };

        program.actions().connectToServer->trigger();
        answer = true;
        program.actions().connectToServer->trigger();

        QTRY_COMPARE(startsIn(folder).size(), 1);
        QTest::qWait(200); // time for a second start to show, had there been one
        const Starts expected = {{"-game", "cstrike", "+password", QString::fromStdString(typed),
                                  "+connect", "127.0.90.2:27015"}};
        QCOMPARE(startsIn(folder), expected);
        QCOMPARE(confirmations, 0);
        QVERIFY(!QFile::exists(folder.filePath("pwned")));
        QVERIFY(!QFile::exists(started.folder.filePath("pwned")));
    }

    // The password question and the confirmation belong to the main window: the window
    // manager keeps them over it and gives them no task-bar entry of their own.
    void questionsAreOwnedByTheMainWindow_data() {
        QTest::addColumn<bool>("passworded");
        QTest::newRow("password") << true;
        QTest::newRow("confirmation") << false;
    }
    void questionsAreOwnedByTheMainWindow() {
        QFETCH(bool, passworded);
        StartedProgram started("CONFIRM=1\r\nSHOWLOCAL=0\r\n", SERVERS);
        Program& program = *started.program;
        int starts = 0;
        program.connector().startGame = [&](const QString&, const QStringList&) {
            ++starts;
            return true;
        };
        started.servers().entry(1).passworded = passworded;
        program.mainList().setRowSelected(1, true);
        QString asked;
        QWidget* owner = nullptr;
        QWindow* transientParent = nullptr;
        QTimer::singleShot(0, [&] {
            QWidget* question = QApplication::activeModalWidget();
            if (!question)
                return;
            asked = question->windowTitle();
            owner = question->parentWidget();
            transientParent = question->windowHandle()->transientParent();
            QTest::keyClick(question, Qt::Key_Escape);
        });
        program.actions().connectToServer->trigger();
        QCOMPARE(asked,
                 passworded ? QStringLiteral("Password needed") : QStringLiteral("Connection"));
        QCOMPARE(owner, &program.mainWindow());
        QCOMPARE(transientParent, program.mainWindow().windowHandle());
        QCOMPARE(starts, 0);
    }

    // A path with blanks, in quotes, is one program.
    void pathWithBlanks() {
        QTemporaryDir folder;
        StartedProgram started(recorderOptions(folder, "my games", false), SERVERS);
        Program& program = *started.program;
        program.mainList().setRowSelected(1, true);
        program.actions().connectToServer->trigger();
        QTRY_COMPARE(startsIn(folder), Starts{TO_HOME});
    }

    // Quit on connect ends the program through its exit sequence after a start, and only
    // then: a program that cannot be started shows the box and the program stays.
    void quitOnConnect_data() {
        QTest::addColumn<QString>("gamePath");
        QTest::addColumn<int>("endStatus");
        QTest::addColumn<int>("failures");
        QTest::newRow("started") << "/bin/true -game cstrike" << 1 << 0;
        QTest::newRow("no such program") << "/nonexistent/hl -game cstrike" << -1 << 1;
        QTest::newRow("not executable") << "/etc/hostname" << -1 << 1;
        QTest::newRow("empty") << "" << -1 << 1;
        QTest::newRow("through PATH") << "true -game cstrike" << 1 << 0;
    }
    void quitOnConnect() {
        QFETCH(QString, gamePath);
        StartedProgram started({}, SERVERS);
        Program& program = *started.program;
        program.settings.gamePath = gamePath.toStdString();
        program.settings.confirmConnect = 0;
        program.settings.quitOnConnect = 1;
        int failures = 0;
        program.connector().showStartFailure = [&] { ++failures; };
        program.mainList().setRowSelected(0, true);
        program.actions().connectToServer->trigger();
        QTEST(started.endStatus, "endStatus");
        QTEST(failures, "failures");
        QCOMPARE(started.exists("options.ini"),
                 started.endStatus == 1); // the exit sequence wrote it
    }

    // The game started while the program has all it opens open (the refresh's and
    // discovery's sockets mid-cycle, the folder's lock and socket, the signal pipe) gets
    // none of it: otherwise it would keep the ports and the folder after the program ends.
    void gameInheritsNoDescriptors() {
        // What this test process was given itself is not the program's.
        for (int fd = 3; fd < 1024; ++fd)
            if (const int flags = ::fcntl(fd, F_GETFD); flags >= 0)
                ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        exitOnTerminationSignal([] {});
        const QString report = QDir::temp().filePath(
            QStringLiteral("orvane-openfds-%1.txt").arg(QCoreApplication::applicationPid()));
        QFile::remove(report);
        StartedProgram started("HLPATH=\"" ORVANE_OPENFDS_PATH "\" \"" + report.toUtf8() +
                                   "\"\r\nCONFIRM=0\r\nSHOWLOCAL=1\r\n",
                               SERVERS);
        FolderInstance instance(started.folder.path().toStdString());
        QCOMPARE(instance.claim(), FolderInstance::Claim::Owner);
        Program& program = *started.program;
        // The cycle's and discovery's sockets are open through their receive window.
        QTRY_VERIFY(!program.refreshController().idle());
        QTest::qWait(300);
        program.mainList().setRowSelected(1, true);
        program.actions().connectToServer->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report), 10000);
        QVERIFY(!program.refreshController().idle());
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), QString());
        file.remove();
        instance.release();
        for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
            std::signal(signalNumber, SIG_DFL);
    }

    // Against the emulator: a marked server connects once, in the refresh cycle where its
    // players reach the mark; a full one marked "when possible " once a slot frees.
    void autoConnectAgainstTheEmulator_data() {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QByteArray>("mark");
        QTest::newRow("threshold") << QByteArray("max = 16\nchurn = 0.5\nchurnmode = join\n"
                                                 "player = A,1,1\nplayer = B,1,1\n"
                                                 "player = C,1,1\nplayer = D,1,1\n")
                                   << QByteArray("min players - 8");
        QTest::newRow("when possible") << QByteArray("max = 4\nchurn = 1.5\nchurnmode = leave\n"
                                                     "player = A,1,1\nplayer = B,1,1\n"
                                                     "player = C,1,1\nplayer = D,1,1\n")
                                       << QByteArray("when possible ");
    }
    void autoConnectAgainstTheEmulator() {
        QFETCH(QByteArray, server);
        StartedProgram started("DEFAULT=%50\r\nCONFIRM=0\r\nSHOWLOCAL=0\r\nREFRESHTIME=0\r\n",
                               "127.0.91.1\r\n");
        Program& program = *started.program;
        QStringList starts;
        program.connector().startGame = [&](const QString&, const QStringList& arguments) {
            starts << arguments.join(' ');
            return true;
        };
        const auto cycle = [&] {
            QTRY_VERIFY_WITH_TIMEOUT(program.refreshController().idle(), 10000);
            program.actions().refresh->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!program.refreshController().idle(), 1000);
            QTRY_VERIFY_WITH_TIMEOUT(program.refreshController().idle(), 10000);
        };
        // The players change with the emulator's clock: it starts once the start-up cycle
        // is over, so the first cycle finds the players the scenario begins with.
        QTRY_VERIFY_WITH_TIMEOUT(program.refreshController().idle(), 10000);
        TestServerProcess emulator;
        QVERIFY2(emulator.start("[server]\nbind = 127.0.91.1:27015\nname = Rising\n" + server),
                 qPrintable(emulator.errorString()));
        cycle();
        QVERIFY(started.servers().entry(0).answered);
        program.mainList().setRowSelected(0, true);
        QTest::keyClick(&program.mainList(), Qt::Key_Space);
        QTEST(QByteArray::fromStdString(program.serverModel().cellText(0, COLUMN_AUTOCONNECT)),
              "mark");
        for (int i = 0; i < 4 && starts.isEmpty(); ++i)
            cycle();
        QCOMPARE(starts, QStringList{"-game cstrike -console +connect 127.0.91.1:27015"});
        QCOMPARE(program.serverModel().cellText(0, COLUMN_AUTOCONNECT), std::string());
        cycle();
        QCOMPARE(starts.size(), 1);
    }
};

QTEST_MAIN(ConnectTest)
#include "tst_connect.moc"

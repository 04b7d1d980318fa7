// The Internet servers window of the whole program against the emulator's master: the
// request on the wire, paging, a lost page, the cap, a looping or broken master, hostile
// entries, and what "Add to My List" leaves in the files at exit.

#include "startedprogram.h"
#include "testserverprocess.h"

#include "app/actions.h"
#include "app/mainwindow.h"
#include "core/serverentry.h"
#include "internet/internetsearch.h"
#include "internet/internetwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace orvane;
using namespace orvane::test;

namespace {

const QString MASTER = QStringLiteral("127.0.120.100:27011");

// Ten servers: five on de_dust2 with players, then five kinds that a filter leaves out.
const QByteArray SCENARIO = R"(
[server]
bind = 127.0.120.1:27015-27019
name = Dust {n}
map = de_dust2
players = 3
max = 16
vac = 1

[server]
bind = 127.0.120.2:27015
name = Empty
map = de_dust2
players = 0
vac = 1

[server]
bind = 127.0.120.3:27015
name = Full
map = de_dust2
players = 16
max = 16
vac = 1

[server]
bind = 127.0.120.4:27015
name = Locked
map = de_dust2
players = 2
password = 1
vac = 1

[server]
bind = 127.0.120.5:27015
name = Listen
map = de_dust2
players = 2
type = l
vac = 1

[server]
bind = 127.0.120.6:27015
name = Aztec
map = de_aztec
players = 2
)";

QByteArray optionsWithMaster() {
    return "MASTER=" + MASTER.toLatin1() + "\r\n";
}

QByteArray seedOf(const QByteArray& request) {
    return request.mid(2, request.indexOf('\0', 2) - 2);
}

} // namespace

class InternetWindowTest : public QObject {
    Q_OBJECT

    TestServerProcess emulator_;
    std::unique_ptr<StartedProgram> started_;

    bool start(const QStringList& masterOptions, const QByteArray& serverList = {}) {
        started_.reset();
        if (!emulator_.start(SCENARIO, 10000,
                             QStringList{QStringLiteral("--master"), MASTER} + masterOptions)) {
            qWarning() << emulator_.errorString();
            return false;
        }
        started_ = std::make_unique<StartedProgram>(optionsWithMaster(), serverList);
        started_->program->actions().internetServers->trigger();
        return window().isVisible();
    }
    InternetWindow& window() { return started_->program->internetWindow(); }
    InternetSearch& search() { return started_->program->internetSearch(); }
    ServerList& found() { return search().servers(); }

    // Fetches with Enter in the map field, and waits until the fetch has ended and every
    // server asked has answered or had its window close.
    bool fetch() {
        QTest::keyClick(&window().mapField(), Qt::Key_Return);
        return QTest::qWaitFor([&] { return !search().running(); }, 60000);
    }
    QList<QByteArray> masterRequests() const {
        QList<QByteArray> requests;
        for (const LoggedDatagram& datagram : emulator_.received())
            if (datagram.local == MASTER)
                requests << datagram.bytes;
        return requests;
    }
    QStringList foundAddresses() {
        QStringList addresses;
        for (int row = 0; row < found().count(); ++row)
            addresses << QString::fromStdString(found().entry(row).address);
        return addresses;
    }
    QString status() { return window().statusLine().text(); }

private slots:
    void cleanup() {
        started_.reset();
        emulator_.stop();
    }

    // Every filter set: the request carries each one, byte for byte; the master's answer
    // holds only the servers that pass, which all answer; the filters and the window's
    // size are the options file's last lines at exit.
    void filtersOnTheWire() {
        QVERIFY(start({}));
        window().gameBox().setEditText(QStringLiteral("cstrike"));
        window().mapField().setText(QStringLiteral("de_dust2"));
        window().regionBox().setCurrentIndex(window().regionBox().findText("Europe"));
        for (QCheckBox* box :
             {&window().notEmptyBox(), &window().notFullBox(), &window().noPasswordBox(),
              &window().dedicatedBox(), &window().secureBox()})
            box->setChecked(true);
        window().resize(900, 600);
        QVERIFY(fetch());

        const QList<QByteArray> requests = masterRequests();
        QCOMPARE(requests.size(), 1);
        const QByteArray filter = R"(\gamedir\cstrike\map\de_dust2\empty\1\full\1)"
                                  R"(\password\0\dedicated\1\secure\1\appid\10)";
        QCOMPARE(requests[0], QByteArray("\x31\x03") + "0.0.0.0:0" + '\0' + filter + '\0');
        QCOMPARE(foundAddresses(),
                 QStringList({"127.0.120.1:27015", "127.0.120.1:27016", "127.0.120.1:27017",
                              "127.0.120.1:27018", "127.0.120.1:27019"}));
        for (int row = 0; row < found().count(); ++row) {
            QVERIFY(found().entry(row).answered);
            QCOMPARE(found().entry(row).name, "Dust " + std::to_string(row + 1));
        }
        QCOMPARE(status(), QStringLiteral("5 addresses received, 5 servers asked, 5 answered. "
                                          "The whole list came."));
        // Shown through the main list's model class: the same cells.
        const QAbstractItemModel& model = *window().serverList().model();
        QCOMPARE(model.index(0, COLUMN_NAME).data().toString(), QStringLiteral("Dust 1"));
        QCOMPARE(model.index(0, COLUMN_PLAYERS).data().toString(), QStringLiteral("3/16"));

        started_->program->actions().exit->trigger();
        QCOMPARE(started_->endStatus, 1);
        const QByteArray options = started_->read("options.ini");
        QVERIFY2(options.endsWith("// Find masks\r\n"
                                  "MASTER=127.0.120.100:27011\r\n"
                                  "INETMAP=de_dust2\r\n"
                                  "INETREGION=3\r\n"
                                  "INETNOTEMPTY=1\r\n"
                                  "INETNOTFULL=1\r\n"
                                  "INETNOPASSWORD=1\r\n"
                                  "INETDEDICATED=1\r\n"
                                  "INETSECURE=1\r\n"
                                  "INETWIDTH=900\r\n"
                                  "INETHEIGHT=600\r\n"),
                 options.constData());
        // None of the servers found reaches the server list before they are added.
        QCOMPARE(started_->read("serverlist.txt"), QByteArray());
    }

    // Pages of four: each request's seed is the last entry of the page before, until the
    // end-of-list entry; every server comes once and answers.
    void pagingToTheEnd() {
        QVERIFY(start({"--master-page", "4"}));
        QVERIFY(fetch());
        const QList<QByteArray> requests = masterRequests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(seedOf(requests[0]), QByteArray("0.0.0.0:0"));
        QCOMPARE(seedOf(requests[1]), QByteArray("127.0.120.1:27018"));
        QCOMPARE(seedOf(requests[2]), QByteArray("127.0.120.4:27015"));
        QCOMPARE(found().count(), 10);
        QCOMPARE(foundAddresses().last(), QStringLiteral("127.0.120.6:27015"));
        QCOMPARE(search().progress().answered, 10);
        QVERIFY2(status().endsWith("The whole list came."), qPrintable(status()));
    }

    // A page that does not come is asked again, twice at most; then the fetch ends with
    // the pages before it. A master's rate limit loses pages the same way.
    void lostPage_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("end");
        const QString lost = "Page 2 did not come, asked three times; the fetch ended there.";
        QTest::newRow("once") << QStringList{"--master-drop", "2x1"} << 4 << 10
                              << "The whole list came.";
        QTest::newRow("for good") << QStringList{"--master-drop", "2x3"} << 4 << 4 << lost;
        QTest::newRow("rate limit") << QStringList{"--master-rate", "1"} << 4 << 4 << lost;
    }
    void lostPage() {
        QFETCH(QStringList, options);
        QFETCH(int, requests);
        QFETCH(int, rows);
        QFETCH(QString, end);
        QVERIFY(start(QStringList{"--master-page", "4"} + options));
        QVERIFY(fetch());
        const QList<QByteArray> sent = masterRequests();
        QCOMPARE(sent.size(), requests);
        // The resends are the same request.
        QCOMPARE(sent[1], sent[2]);
        QCOMPARE(found().count(), rows);
        QVERIFY2(status().endsWith(end), qPrintable(status()));
    }

    // Stop ends the wait for a page at once; the servers of the pages before stay.
    void stop() {
        QVERIFY(start({"--master-page", "4", "--master-drop", "2x3"}));
        QTest::keyClick(&window().mapField(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return found().count() == 4; }));
        QVERIFY(window().stopButton().isEnabled());
        window().stopButton().click();
        QVERIFY(QTest::qWaitFor([&] { return !search().running(); }, 30000));
        QVERIFY2(status().endsWith("Stopped."), qPrintable(status()));
        QCOMPARE(found().count(), 4);
        QVERIFY(masterRequests().size() < 4);
        QVERIFY(!window().stopButton().isEnabled());
    }

    // The cap set in the window ends the fetch within a page, and the status says so.
    void cap() {
        QVERIFY(start({"--master-page", "4"}));
        window().capBox().setValue(6);
        QVERIFY(fetch());
        QCOMPARE(masterRequests().size(), 2);
        QCOMPARE(found().count(), 6);
        QVERIFY2(status().endsWith("The list was cut at 6 servers."), qPrintable(status()));
    }

    // A master that answers the third page with the first: the seed repeats, the fetch
    // ends, and no server is listed twice.
    void loopingMaster() {
        QVERIFY(start({"--master-page", "3", "--master-loop", "3"}));
        QVERIFY(fetch());
        QCOMPARE(masterRequests().size(), 3);
        QCOMPARE(found().count(), 6);
        QCOMPARE(foundAddresses().removeDuplicates(), 0);
        QVERIFY2(status().endsWith("The master server sent a page again; the fetch ended there."),
                 qPrintable(status()));
    }

    void malformedPage() {
        QVERIFY(start({"--master-page", "4", "--master-garbage", "2"}));
        QVERIFY(fetch());
        QCOMPARE(found().count(), 4);
        QVERIFY2(status().endsWith("Page 2 was no server list; the fetch ended there."),
                 qPrintable(status()));
    }

    // Port 0, 0.0.0.0/8, multicast, broadcast and a private address (from a master on
    // loopback) are left out and counted; the servers around them are listed.
    void hostileEntriesDropped() {
        QVERIFY(
            start({"--master-entry", "127.0.120.7:0", "--master-entry", "0.1.2.3:27015",
                   "--master-entry", "224.0.0.1:27015", "--master-entry", "255.255.255.255:27015",
                   "--master-entry", "192.168.1.1:27015", "--master-entry", "127.0.120.8:27015"}));
        QVERIFY(fetch());
        QCOMPARE(found().count(), 11);
        QCOMPARE(foundAddresses().last(), QStringLiteral("127.0.120.8:27015"));
        QCOMPARE(search().progress().hostile, 5);
        QVERIFY2(status().contains(", 5 left out."), qPrintable(status()));
        // The listed address nobody serves stays silent.
        QCOMPARE(statusText(found().entry(10)), std::string("timeout"));
    }

    // The window opens with the filters and the size the options file holds.
    void filtersFromOptions() {
        StartedProgram started("INETGAME=valve\r\nINETMAP=crossfire\r\nINETREGION=7\r\n"
                               "INETNOTFULL=1\r\nINETCAP=500\r\n"
                               "INETWIDTH=700\r\nINETHEIGHT=400\r\n");
        // Ctrl+I in the main list opens it, as Control > Internet Servers... does.
        MainWindow& main = started.program->mainWindow();
        QVERIFY(main.menuBar()->actions().first()->menu()->actions().contains(
            started.program->actions().internetServers));
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&started.program->mainList(), Qt::Key_I, Qt::ControlModifier);
        InternetWindow& shown = started.program->internetWindow();
        QVERIFY(shown.isVisible());
        QCOMPARE(shown.gameBox().currentText(), QStringLiteral("valve"));
        QCOMPARE(shown.mapField().text(), QStringLiteral("crossfire"));
        QCOMPARE(shown.regionBox().currentText(), QStringLiteral("Africa"));
        QVERIFY(shown.notFullBox().isChecked());
        QVERIFY(!shown.notEmptyBox().isChecked());
        QCOMPARE(shown.capBox().value(), 500);
        QCOMPARE(shown.size(), QSize(700, 400));
        QCOMPARE(masterFilterText(shown.filter()), std::string(R"(\gamedir\valve\map\crossfire)"
                                                               R"(\full\1\appid\70)"));
    }

    // Every server selected and added twice, by the key and by the button: each address
    // the main list lacks joins it once, under its name, and the file holds exactly those
    // lines at exit.
    void addToMyList() {
        QVERIFY(start({}, "Mine=127.0.120.2:27015\r\n"));
        QVERIFY(fetch());
        window().serverList().setFocus();
        window().serverList().selectAllRows();
        QTest::keyClick(&window().serverList(), Qt::Key_Insert);
        window().addButton().click();
        started_->program->actions().exit->trigger();
        QCOMPARE(started_->endStatus, 1);
        QCOMPARE(started_->read("serverlist.txt"), QByteArray("Mine=127.0.120.2:27015\r\n"
                                                              "Dust 1=127.0.120.1:27015\r\n"
                                                              "Dust 2=127.0.120.1:27016\r\n"
                                                              "Dust 3=127.0.120.1:27017\r\n"
                                                              "Dust 4=127.0.120.1:27018\r\n"
                                                              "Dust 5=127.0.120.1:27019\r\n"
                                                              "Full=127.0.120.3:27015\r\n"
                                                              "Locked=127.0.120.4:27015\r\n"
                                                              "Listen=127.0.120.5:27015\r\n"
                                                              "Aztec=127.0.120.6:27015\r\n"));
    }
};

QTEST_MAIN(InternetWindowTest)
#include "tst_internetwindow.moc"

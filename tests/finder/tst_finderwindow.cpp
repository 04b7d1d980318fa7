// The player finder of the whole program against the emulator: what the masks find and
// on which servers, what a later scan drops, the mask filter, the same-server marks, and
// connecting or opening the server info window from a found player.

#include "startedprogram.h"
#include "testserverprocess.h"

#include "app/actions.h"
#include "app/mainwindow.h"
#include "connect/connector.h"
#include "core/serverentry.h"
#include "finder/finderwindow.h"
#include "finder/playerscan.h"
#include "info/infowindow.h"
#include "listview/listmodel.h"
#include "listview/serverlistmodel.h"
#include "store/columns.h"

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace orvane;
using namespace orvane::test;

namespace {

const QByteArray SCENARIO = R"(
[server]
bind = 127.0.94.1:27015
map = de_aztec
max = 12
player = Bobby Tables,3,10
player = Alice,1,10
player = Ghostface,2,10
player = Zed,0,10
nextplayer = Bobby Tables,3,10
nextplayer = Ghostface,2,10
nextplayer = Zed,0,10

[server]
bind = 127.0.94.2:27015
map = cs_office
max = 8
player = BOBCAT,1,1
player = alike,1,1
player = Malice,1,1
player = GhostBob,1,1
)";

const QByteArray SERVERS = "127.0.94.1\r\n127.0.94.2\r\n";
const QByteArray OPTIONS = "SHOWLOCAL=0\r\nCONFIRM=0\r\nREFRESHTIME=0\r\n"
                           "FIND=*bob*\r\nFIND=ali?e\r\nFIND=GHOST*\r\n";

// A server that answers the Steam form only, with challenges, beside a legacy one.
const QByteArray STEAM_SCENARIO = R"(
[server]
bind = 127.0.103.1:27015
dialect = steam
challenge = 1
map = cs_italy
max = 10
player = Rider,4,100
player = Ghost Rider,9,300
player = Hank,1,5

[server]
bind = 127.0.103.2:27015
map = de_nuke
max = 6
player = Roughrider,2,50
player = Ivy,0,1
)";

struct FinderFixture {
    explicit FinderFixture(const QByteArray& scenario = SCENARIO,
                           const QByteArray& serverList = SERVERS,
                           const QByteArray& options = OPTIONS) {
        if (!emulator.start(scenario))
            qFatal("emulator: %s", qPrintable(emulator.errorString()));
        started = std::make_unique<StartedProgram>(options, serverList);
    }
    // Both rows answered: a row that timed out is not asked for its players.
    bool answerDetails() { return started->answerDetails(); }
    bool scan() {
        // Players that came within the last 20 ms are not asked for again, and a scan
        // whose servers all answer ends within moments.
        QTest::qWait(50);
        QSignalSpy finished(&program().playerScan(), &PlayerScan::scanFinished);
        if (!program().playerScan().start())
            return false;
        return finished.wait(10000);
    }
    QStringList found() {
        QStringList rows;
        const ListModel& model = *window().foundPlayerList().listModel();
        for (int row = 0; row < model.rowCount(); ++row)
            rows << QString::fromStdString(model.itemText(row, 0) + "|" + model.itemText(row, 1) +
                                           "|" + model.itemText(row, 2) + "|" +
                                           model.itemText(row, 3));
        return rows;
    }
    int playersRequests() const {
        int count = 0;
        for (const LoggedDatagram& datagram : emulator.received())
            count += datagram.bytes == QByteArray("\xFF\xFF\xFF\xFFplayers");
        return count;
    }
    void selectFound(const QString& player) {
        ListView& list = window().foundPlayerList();
        for (int row = 0; row < list.model()->rowCount(); ++row)
            if (QString::fromStdString(list.listModel()->itemText(row, 0)) == player)
                list.selectionModel()->select(list.model()->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
    }
    Program& program() { return *started->program; }
    FinderWindow& window() { return program().finderWindow(); }

    TestServerProcess emulator;
    std::unique_ptr<StartedProgram> started;
};

const QStringList FIRST_FINDS = {
    "Alice|127.0.94.1|de_aztec|4/12",        "alike|127.0.94.2|cs_office|4/8",
    "Bobby Tables|127.0.94.1|de_aztec|4/12", "BOBCAT|127.0.94.2|cs_office|4/8",
    "GhostBob|127.0.94.2|cs_office|4/8",     "Ghostface|127.0.94.1|de_aztec|4/12",
};

} // namespace

class FinderWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The masks find exactly their players, case kept, sorted by name; a player who
    // leaves goes at the next scan, the others' rows are left alone; a player two masks
    // find is one row, shown under each mask.
    void masksFindPlayersAndScansFollowThem() {
        FinderFixture f;
        QVERIFY(f.answerDetails());
        f.program().actions().findPlayers->trigger();
        QSignalSpy finished(&f.program().playerScan(), &PlayerScan::scanFinished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(f.found(), FIRST_FINDS);
        QCOMPARE(f.window().windowTitle(), QString("Find players, 6 - entries found"));
        const FoundPlayer* ghostBob =
            f.program().playerScan().records().find("GhostBob", "127.0.94.2");
        QVERIFY(ghostBob);
        QCOMPARE(ghostBob->masks, (std::vector<std::string>{"*bob*", "ghost*"}));

        ListModel& model = *f.window().foundPlayerList().listModel();
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QVERIFY(f.scan());
        QCOMPARE(f.found(), FIRST_FINDS.mid(1));
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(f.program().playerScan().records().bytesFreed(),
                 FoundPlayers::RECORD_BYTES + FoundPlayers::MASK_BYTES);

        // The mask filter: *bob* alone, then GHOST* alone, then none selected.
        ListView& masks = f.window().maskList();
        masks.setRowSelected(0, true);
        QCOMPARE(f.found(), (QStringList{FIRST_FINDS[2], FIRST_FINDS[3], FIRST_FINDS[4]}));
        masks.clearSelection();
        masks.setRowSelected(2, true);
        QCOMPARE(f.found(), (QStringList{FIRST_FINDS[4], FIRST_FINDS[5]}));
        masks.clearSelection();
        QCOMPARE(f.found(), FIRST_FINDS.mid(1));
    }

    // A scan behind the hidden finder, as watching runs it, renews the records and leaves
    // the list alone; the window comes up showing the records, before a scan of its own.
    void hiddenFinderCatchesUpWhenShown() {
        FinderFixture f;
        QVERIFY(f.answerDetails());
        PlayerScan& scan = f.program().playerScan();
        QSignalSpy finished(&scan, &PlayerScan::scanFinished);
        const auto scanHidden = [&] {
            QTest::qWait(50);
            QVERIFY(scan.startOnRows([](int) { return true; }));
            QVERIFY(finished.wait(10000));
        };
        scanHidden();
        QCOMPARE(scan.records().size(), std::size_t(6));
        QVERIFY(f.found().isEmpty());
        f.window().show();
        QCOMPARE(f.found(), FIRST_FINDS);
        QCOMPARE(f.window().windowTitle(), QString("Find players, 6 - entries found"));

        // Alice leaves while the window is hidden again.
        f.window().hide();
        scanHidden();
        QCOMPARE(f.found(), FIRST_FINDS);
        f.window().show();
        QCOMPARE(f.found(), FIRST_FINDS.mid(1));
    }

    // Selecting a found row marks every row of its server, itself too, and no other.
    void sameServerRowsAreMarked() {
        FinderFixture f;
        QVERIFY(f.answerDetails());
        f.window().show();
        QVERIFY(f.scan());
        f.selectFound("BOBCAT");
        const ListModel& model = *f.window().foundPlayerList().listModel();
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.rowMarked(row), model.itemText(row, 1) == "127.0.94.2");
        const QColor marked = model.data(model.index(1, 0), Qt::BackgroundRole).value<QColor>();
        QCOMPARE(marked, QColor(238, 238, 238));
        f.window().foundPlayerList().clearSelection();
        for (int row = 0; row < model.rowCount(); ++row)
            QVERIFY(!model.rowMarked(row));
    }

    // Connect starts the game on the found player's server; Server Info opens the info
    // window on it with the player selected.
    void connectAndServerInfoFromAFoundPlayer() {
        FinderFixture f;
        QVERIFY(f.answerDetails());
        QStringList started;
        f.program().connector().startGame = [&](const QString&, const QStringList& arguments) {
            started = arguments;
            return true;
        };
        f.window().show();
        QVERIFY(f.scan());
        f.selectFound("BOBCAT");
        f.program().actions().findConnect->trigger();
        QVERIFY2(started.join(' ').contains("127.0.94.2:27015"), qPrintable(started.join(' ')));

        f.selectFound("Ghostface");
        QTest::keyClick(&f.window().foundPlayerList(), Qt::Key_Enter);
        QVERIFY2(started.join(' ').contains("127.0.94.1:27015"), qPrintable(started.join(' ')));

        f.program().actions().findServerInfo->trigger();
        QVERIFY(f.program().infoWindow().isVisible());
        QCOMPARE(f.program().state.infoServerIndex, 0);
        ListView& players = f.program().infoWindow().playerList();
        const int selected = players.firstSelectedRow();
        QVERIFY(selected >= 0);
        QCOMPARE(players.listModel()->itemText(selected, 0), std::string("Ghostface"));
    }

    // No scan while the finder is hidden; a second start while one runs is dropped.
    void scansOnlyWhenShownAndOneAtATime() {
        FinderFixture f;
        QVERIFY(f.answerDetails());
        QVERIFY(!f.program().playerScan().start());
        QTest::qWait(100);
        QCOMPARE(f.playersRequests(), 0);
        f.window().show();
        QSignalSpy finished(&f.program().playerScan(), &PlayerScan::scanFinished);
        QVERIFY(f.program().playerScan().start());
        QVERIFY(!f.program().playerScan().start());
        QCOMPARE(f.window().windowTitle(), QString("Find players refreshing..."));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(f.playersRequests(), 2);
    }

    // Find Players opens the finder centred over the main window the first time, and
    // where the user left it afterwards.
    void opensCentredOverTheMainWindow() {
        FinderFixture f;
        QWidget& main = f.program().mainWindow();
        // Away from the screen's middle, where a window manager might put the finder anyway.
        main.move(200, 120);
        main.resize(580, 460);
        QTRY_COMPARE(main.pos(), QPoint(200, 120));
        f.program().actions().findPlayers->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
        const QPoint offset = f.window().frameGeometry().center() - main.frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));

        f.window().move(10, 20);
        f.window().hide();
        f.program().actions().findPlayers->trigger();
        QTRY_COMPARE(f.window().pos(), QPoint(10, 20));
    }

    // A row whose host name has no address yet is not asked, and shows "resolving..." as
    // it does when a refresh meets it; the others are scanned as ever.
    void rowWithoutAddressShowsResolving() {
        FinderFixture f;
        QVERIFY(f.answerDetails());
        f.window().show();
        f.started->servers().append("lan-box.invalid", std::make_shared<ServerEntry>());
        const int row = f.started->servers().count() - 1;
        QSignalSpy finished(&f.program().playerScan(), &PlayerScan::scanFinished);
        QVERIFY(f.program().playerScan().start());
        QCOMPARE(f.program().serverModel().cellText(row, COLUMN_PING), std::string("resolving..."));
        QVERIFY(finished.wait(10000));
        QCOMPARE(f.found(), FIRST_FINDS);
        QCOMPARE(f.playersRequests(), 2);
    }

    // A mask typed in finds players on a server that answers the Steam form alone, with
    // challenges, as on a legacy one.
    void findsOnASteamServer() {
        FinderFixture f(STEAM_SCENARIO, "127.0.103.1\r\n127.0.103.2\r\n",
                        "SHOWLOCAL=0\r\nCONFIRM=0\r\nREFRESHTIME=0\r\n");
        QVERIFY(f.answerDetails());
        f.window().show();
        f.window().addMask();
        auto* field = f.window().maskList().findChild<QLineEdit*>();
        QVERIFY(field);
        QTest::keyClicks(field, "*rid?r");
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_COMPARE(f.found(), (QStringList{"Ghost Rider|127.0.103.1|cs_italy|3/10",
                                             "Rider|127.0.103.1|cs_italy|3/10",
                                             "Roughrider|127.0.103.2|de_nuke|2/6"}));
        // Asked the way it answered: the one legacy players request went to the other.
        QCOMPARE(f.playersRequests(), 1);
    }

    // Masks: an empty new mask goes again; Escape keeps what was typed and scans; Delete
    // removes the selected masks.
    void editingMasks() {
        FinderFixture f;
        f.window().show();
        ListView& masks = f.window().maskList();
        const auto field = [&] { return masks.findChild<QLineEdit*>(); };
        f.window().addMask();
        QCOMPARE(masks.model()->rowCount(), 4);
        QVERIFY(field());
        QTest::keyClick(field(), Qt::Key_Escape);
        QCOMPARE(masks.model()->rowCount(), 3);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        f.window().addMask();
        QTest::keyClicks(field(), "zed");
        QTest::keyClick(field(), Qt::Key_Escape);
        QCOMPARE(masks.listModel()->itemText(3, 0), std::string("zed"));

        masks.setRowSelected(0, true);
        masks.setRowSelected(3, true);
        QTest::keyClick(&masks, Qt::Key_Delete);
        QCOMPARE(f.window().masks(), (std::vector<std::string>{"ali?e", "GHOST*"}));
    }
};

QTEST_MAIN(FinderWindowTest)
#include "tst_finderwindow.moc"

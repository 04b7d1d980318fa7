/*
 * Tests the whole program end to end through StartedProgram. It starts Program in a temporary
 * folder that holds the given options.ini and serverlist.txt text, counts the refreshes started,
 * keeps the end status, and reads back the files written at exit. The tests drive the program
 * through its actions, real menu clicks, keys on the list and calls to tick. They then check the
 * settings, the list's rows and columns, the tray tip and the bytes saved. One test also runs
 * TestServerProcess, so that real queries to loopback addresses get answers.
 */
#include "startedprogram.h"
#include "testserverprocess.h"

#include "app/actions.h"
#include "app/mainwindow.h"
#include "app/optionpanel.h"
#include "app/program.h"
#include "core/serverentry.h"
#include "finder/finderwindow.h"
#include "info/infowindow.h"
#include "listview/columns.h"
#include "listview/listview.h"
#include "listview/serverlistmodel.h"
#include "listview/trayicon.h"
#include "refresh/refreshcontroller.h"
#include "refresh/refreshengine.h"
#include "refresh/rowupdate.h"
#include "servers/serverlist.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QMenuBar>

#include <map>
#include <memory>

using namespace orvane;
using namespace orvane::test;

namespace {

// The submenu titled `title` among the items of a menu or menu bar, or null.
QMenu* submenuTitled(const QWidget& menu, const QString& title) {
    // The first item whose text matches exactly and which opens a submenu wins; items with the
    // same text but no submenu are passed over.
    for (QAction* item : menu.actions())
        if (item->text() == title && item->menu())
            return item->menu();
    return nullptr;
}

// The Options > Query Protocol items that are checked.
QList<QAction*> checkedQueryProtocols(ProgramActions& actions) {
    // The items are returned in menu order, so comparing the result with a one-item list proves
    // exactly that item, and no other, is checked.
    QList<QAction*> checked;
    for (QAction* item : {actions.queryAutomatic, actions.queryLegacyOnly, actions.querySteamOnly})
        if (item->isChecked())
            checked << item;
    return checked;
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT
private slots:
    void startsWithTitleSizeAndTray() {
        StartedProgram started;
        MainWindow& window = started.program->mainWindow();
        QCOMPARE(window.windowTitle(), QString("Orvane v.1.55"));
        QCOMPARE(window.size(), QSize(692, 256));
        QVERIFY(window.isVisible());
        QVERIFY(started.program->trayIcon().shown());
        QCOMPARE(started.program->trayIcon().tip(), QString("Orvane"));
        // Two refreshes start during start-up: before and after the list is read.
        QCOMPARE(started.refreshes, 2);
        // The 8 columns are the model's own, whatever the settings show or hide in the view.
        QCOMPARE(started.program->mainList().model()->columnCount(), 8);
        // The crosshair is the icon of every window, at every size the desktop asks for.
        for (QWidget* w :
             {static_cast<QWidget*>(&window), static_cast<QWidget*>(&started.program->infoWindow()),
              static_cast<QWidget*>(&started.program->finderWindow())})
            for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
                QVERIFY(w->windowIcon().availableSizes().contains(QSize(size, size)));
    }

    // The start-up's cycle asks the rows in view of the list just read, both ways: a
    // legacy server and a Steam one with challenges show their names before the first
    // timed refresh.
    void startUpAsksTheListedServers() {
        TestServerProcess emulator;
        // Two servers on separate loopback addresses, one answering the legacy way and one the
        // Steam way with a challenge, so both query paths must work before a name appears.
        QVERIFY2(emulator.start("[server]\nbind = 127.0.104.1:27015\nname = Legacy At Start\n"
                                "[server]\nbind = 127.0.104.2:27015\nname = Steam At Start\n"
                                "dialect = steam\nchallenge = 1\n"),
                 qPrintable(emulator.errorString()));
        StartedProgram started("SHOWLOCAL=0\r\n", "127.0.104.1\r\n127.0.104.2\r\n");
        ServerList& servers = started.servers();
        // Up to 4.5 seconds are allowed for both answers; the refresh count still being 2
        // afterwards shows they came from the start-up cycle.
        QTRY_VERIFY_WITH_TIMEOUT(servers.entry(0).name == "Legacy At Start" &&
                                     servers.entry(1).name == "Steam At Start",
                                 4500);
        QCOMPARE(started.refreshes, 2);
    }

    // The tray tells of the first selected row at each of its redraws, and of no other.
    void trayTipFollowsTheSelectedRow() {
        StartedProgram started({}, "alpha=127.0.90.1\r\nbeta=127.0.90.2\r\n");
        Program& program = *started.program;
        // This fills a row as an answer would, then hands it to the row updater, which is what
        // redraws the row and the tray tip.
        const auto answer = [&](int row, int players, int maxPlayers, const char* map) {
            ServerEntry& entry = started.servers().entry(row);
            entry.players = players;
            entry.maxPlayers = maxPlayers;
            entry.map = map;
            program.rowUpdater().updateRow(row, 30, true);
        };
        program.mainList().setRowSelected(1, true);
        answer(1, 3, 16, "de_dust2");
        QCOMPARE(program.trayIcon().tip(), QString("Server: beta\nMap: de_dust2\nPlayers: 3/16"));
        // Row 0 is not selected, so its answer leaves the tip as it was.
        answer(0, 5, 10, "cs_office");
        QCOMPARE(program.trayIcon().tip(), QString("Server: beta\nMap: de_dust2\nPlayers: 3/16"));
        // An answer with 0 of 0 players puts the tip back to the program's name.
        answer(1, 0, 0, "de_dust2");
        QCOMPARE(program.trayIcon().tip(), QString("Orvane"));
        // A tip longer than the tray holds is cut to 63 characters.
        answer(1, 3, 16, std::string(80, 'm').c_str());
        QCOMPARE(program.trayIcon().tip().size(), 63);
    }

    void startUpReadsBothFiles() {
        // REFRESHTIME=2 is raised to 5, the same floor a typed time meets. COLUMNS=1,0 hides the
        // name column, so Map moves to view column 2. The "Local" and FIND lines in the server
        // list make no servers, the address without a port gets 27015, and the masks of both files
        // end with al?ce at row 2.
        StartedProgram started("REFRESHTIME=2\r\nCOLUMNS=1,0\r\nSHOWLOCAL=0\r\nFIND=bob*\r\n"
                               "FIND=\r\n",
                               "127.0.90.1:27016\r\nhome=127.0.90.2\r\nLocal\r\nFIND=al?ce\r\n");
        Program& program = *started.program;
        QCOMPARE(started.servers().count(), 2);
        QCOMPARE(started.servers().label(1), std::string("home"));
        QCOMPARE(started.servers().entry(1).address, std::string("127.0.90.2:27015"));
        QCOMPARE(started.infoLabels(), QStringList({"127.0.90.1:27016", "home"}));
        QCOMPARE(program.maskList().listModel()->rowCount(), 3);
        QCOMPARE(program.maskList().listModel()->itemText(2, 0), std::string("al?ce"));
        QCOMPARE(listColumnOf(program.mainList(), COLUMN_NAME), -1);
        QCOMPARE(listColumnOf(program.mainList(), COLUMN_MAP), 2);
        QVERIFY(!program.actions().showLocalServers->isChecked());
        // CONFIRM is not in the file, so the item keeps its default check.
        QVERIFY(program.actions().confirmConnect->isChecked());
        QCOMPARE(program.settings.refreshSeconds, 5);
        QCOMPARE(program.optionPanel().refreshField()->text(), QString("5"));
        QVERIFY(!program.optionPanel().columnSwitch(COLUMN_NAME)->isChecked());
    }

    // The check mark decides and the setting follows, whether the item is clicked in the
    // menu or the action is triggered from elsewhere.
    void optionToggles_data() {
        // "initially" is the item's check state when no options file exists.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("initially");
        QTest::newRow("Add New to end") << "addToEnd" << 1;
        QTest::newRow("Confirm connection") << "confirmConnect" << 1;
        QTest::newRow("Serial Refresh") << "serialRefresh" << 0;
        QTest::newRow("Animated Icons") << "animatedIcons" << 1;
        QTest::newRow("Show Local Servers") << "showLocalServers" << 1;
        QTest::newRow("Quit on connect") << "quitOnConnect" << 0;
        QTest::newRow("Watch for Players") << "watchPlayers" << 0;
    }
    void optionToggles() {
        QFETCH(QString, action);
        QFETCH(int, initially);
        StartedProgram started;
        Program& program = *started.program;
        // Maps each action's name to the int setting behind it, so the test can watch that setting
        // change with the check mark.
        const std::map<QString, int*> settings = {
            {"addToEnd", &program.settings.addToEnd},
            {"confirmConnect", &program.settings.confirmConnect},
            {"serialRefresh", &program.settings.serialRefresh},
            {"animatedIcons", &program.settings.animatedIcons},
            {"showLocalServers", &program.settings.showLocalServers},
            {"quitOnConnect", &program.settings.quitOnConnect},
            {"watchPlayers", &program.settings.watchPlayers}};
        const int& setting = *settings.at(action);
        QAction* item = program.actions().byName(action);
        QVERIFY(item->isCheckable());
        QCOMPARE(int(item->isChecked()), initially);

        // Clicked in the Options menu of the menu bar.
        QMenu* options = submenuTitled(*program.mainWindow().menuBar(), "Options");
        QVERIFY(options && options->actions().contains(item));
        // The menu is opened and clicked at the item's centre, so the path of a real click is
        // tested, not only trigger().
        options->popup({0, 0});
        QVERIFY(QTest::qWaitForWindowExposed(options));
        QTest::mouseClick(options, Qt::LeftButton, {}, options->actionGeometry(item).center());
        QCOMPARE(setting, 1 - initially);
        QCOMPARE(int(item->isChecked()), 1 - initially);

        item->trigger();
        QCOMPARE(setting, initially);
        QCOMPARE(int(item->isChecked()), initially);
    }

    // Options > Query Protocol, below the other options: three radio items, one checked.
    void queryProtocolChosenInTheMenuIsSaved() {
        StartedProgram started;
        Program& program = *started.program;
        ProgramActions& a = program.actions();
        QCOMPARE(checkedQueryProtocols(a), QList<QAction*>{a.queryAutomatic});

        QMenu* options = submenuTitled(*program.mainWindow().menuBar(), "Options");
        QMenu* protocol = options ? submenuTitled(*options, "Query Protocol") : nullptr;
        QVERIFY(protocol && options->actions().last()->menu() == protocol);
        QCOMPARE(protocol->actions(),
                 (QList<QAction*>{a.queryAutomatic, a.queryLegacyOnly, a.querySteamOnly}));
        QCOMPARE(a.queryLegacyOnly->text(), QString("Legacy only"));
        protocol->popup({0, 0});
        QVERIFY(QTest::qWaitForWindowExposed(protocol));
        QTest::mouseClick(protocol, Qt::LeftButton, {},
                          protocol->actionGeometry(a.querySteamOnly).center());
        QCOMPARE(checkedQueryProtocols(a), QList<QAction*>{a.querySteamOnly});
        QCOMPARE(program.settings.queryDialect, int(QUERY_STEAM_ONLY));
        // Choosing the checked item again leaves it checked.
        a.querySteamOnly->trigger();
        QCOMPARE(checkedQueryProtocols(a), QList<QAction*>{a.querySteamOnly});

        a.exit->trigger();
        QCOMPARE(started.endStatus, 1);
        // The dialect is saved after the Find masks section; 2 is the saved number of
        // QUERY_STEAM_ONLY.
        QVERIFY(started.read("options.ini").endsWith("\r\n// Find masks\r\nQUERYDIALECT=2\r\n"));
    }

    void queryProtocolFromTheOptionsFile() {
        // A stored 1 selects legacy only, both in the settings and in the menu's check mark.
        StartedProgram started("QUERYDIALECT=1\r\n");
        ProgramActions& a = started.program->actions();
        QCOMPARE(started.program->settings.queryDialect, int(QUERY_LEGACY_ONLY));
        QCOMPARE(checkedQueryProtocols(a), QList<QAction*>{a.queryLegacyOnly});
    }

    void quitOnConnectWritesFilesWhenTurnedOff() {
        StartedProgram started;
        // While quit-on-connect is on, neither file is written; turning it off writes both at
        // once.
        started.program->actions().quitOnConnect->trigger();
        QVERIFY(!started.exists("options.ini"));
        QVERIFY(!started.exists("serverlist.txt"));
        started.program->actions().quitOnConnect->trigger();
        QVERIFY(started.read("options.ini").contains("QUITONCON=0\r\n"));
        QVERIFY(started.exists("serverlist.txt"));
    }

    void exitWritesBothFilesAndEndsWithStatus1_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Exit") << false;
        QTest::newRow("close box") << true;
    }
    void exitWritesBothFilesAndEndsWithStatus1() {
        QFETCH(bool, closeBox);
        // The first address is saved with the default port 27015 added, and the labelled one keeps
        // its own port 27016.
        StartedProgram started({}, "127.0.90.1\r\nde=127.0.90.2:27016\r\n");
        started.program->maskList().listModel()->insertListRow(0, "Bob*");
        started.program->mainList().setColumnWidthAt(0, 150);
        if (closeBox)
            started.program->mainWindow().close();
        else
            started.program->actions().exit->trigger();
        QCOMPARE(started.endStatus, 1);
        QVERIFY(!started.program->trayIcon().shown());
        QCOMPARE(started.read("serverlist.txt"),
                 QByteArray("127.0.90.1:27015\r\nde=127.0.90.2:27016\r\n"));
        const QByteArray options = started.read("options.ini");
        // Only the first width was changed; the other seven keep their defaults.
        QVERIFY(options.contains("COLWIDTH=150,140,120,80,80,80,60,90\r\n"));
        QVERIFY(options.endsWith("\r\n// Find masks\r\nFIND=Bob*\r\n"));
    }

    void resolveNoticeIsShownOncePerRun() {
        StartedProgram started;
        MessageBoxWatcher boxes;
        // Only the first failure shows a box; the second, for another name, is not shown in the
        // same run.
        started.program->resolveFailed("cs.example.invalid");
        started.program->resolveFailed("other.example.invalid");
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.texts.first(),
                 QString("Invalid host name|Can't resolve - cs.example.invalid.\nEntry disabled. "
                         "You better delete or modify this record."));
    }

    // With REFRESHTIME 10 the first timed refresh comes on the 12th tick, then every
    // 10th; F5 starts one and restarts the count; an open label edit drops one.
    void refreshCountdown() {
        StartedProgram started;
        Program& program = *started.program;
        // Starting from 0 leaves out the two start-up refreshes, so the F5 refresh below is the
        // 3rd one counted.
        started.refreshes = 0;
        const auto ticksUntilRefresh = [&] {
            const int before = started.refreshes;
            // Calls tick up to 30 times and returns the tick on which a refresh started, or -1 if
            // none came.
            for (int tick = 1; tick <= 30; ++tick) {
                program.tick();
                if (started.refreshes != before)
                    return tick;
            }
            return -1;
        };
        QCOMPARE(ticksUntilRefresh(), 12);
        QCOMPARE(ticksUntilRefresh(), 10);
        // Four ticks into the count, F5 must restart it, or the next timed refresh would come
        // after 6 ticks instead of 10.
        for (int tick = 0; tick < 4; ++tick)
            program.tick();
        program.actions().refresh->trigger();
        QCOMPARE(started.refreshes, 3);
        QCOMPARE(ticksUntilRefresh(), 10);
        program.state.labelEditActive = true;
        QCOMPARE(ticksUntilRefresh(), -1);
        QCOMPARE(program.state.refreshCountdown, 1); // restarted all the same
        program.settings.refreshSeconds = 0;
        program.state.labelEditActive = false;
        QCOMPARE(ticksUntilRefresh(), -1);
    }

    void keysOfTheServerList() {
        StartedProgram started({}, "127.0.90.1\r\n127.0.90.2\r\n");
        Program& program = *started.program;
        ListView& list = program.mainList();
        list.setFocus();
        // Insert adds a row and opens its label edit; Return commits the typed address as the new
        // row's label.
        QTest::keyClick(&list, Qt::Key_Insert);
        QVERIFY(program.state.labelEditActive);
        auto* field = list.findChild<QLineEdit*>();
        QVERIFY(field);
        QTest::keyClicks(field, "127.0.90.3:27017");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(!program.state.labelEditActive);
        QCOMPARE(started.servers().count(), 3);
        QCOMPARE(started.servers().label(2), std::string("127.0.90.3:27017"));

        list.clearSelection();
        list.setRowSelected(2, true);
        // Ctrl+Up moves the selected row 2 up to row 1, and the info window's list of labels
        // follows.
        QTest::keyClick(&list, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(started.servers().label(1), std::string("127.0.90.3:27017"));
        QCOMPARE(started.infoLabels().value(1), QString("127.0.90.3:27017"));
        QTest::keyClick(&list, Qt::Key_Delete);
        QCOMPARE(started.servers().count(), 2);
        QCOMPARE(started.infoLabels().size(), 2);
        started.refreshes = 0;
        QTest::keyClick(&list, Qt::Key_F5);
        QCOMPARE(started.refreshes, 1);
        // F5 starts one refresh and sets the countdown back to 1.
        QCOMPARE(program.state.refreshCountdown, 1);
    }

    // The accelerators act on the main window whichever window has the focus.
    void acceleratorsFromTheFinderWindow() {
        StartedProgram started({}, "127.0.90.1\r\n127.0.90.2\r\n");
        Program& program = *started.program;
        program.mainList().setRowSelected(1, true);
        FinderWindow& finder = program.finderWindow();
        program.actions().findPlayers->trigger();
        QVERIFY(finder.isVisible());
        QApplication::setActiveWindow(&finder);
        QVERIFY(QTest::qWaitForWindowActive(&finder));
        // Ctrl+S, pressed in the finder window, opens server info for row 1, the row selected in
        // the main list.
        QTest::keyClick(&finder.foundPlayerList(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(program.infoWindow().isVisible());
        QCOMPARE(program.state.infoServerIndex, 1);
        QVERIFY(program.state.infoWindowOpen);
        QVERIFY(program.infoServerList().isRowSelected(1));
        const int refreshes = started.refreshes;
        // Ctrl+D here starts no refresh.
        QTest::keyClick(&finder.foundPlayerList(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(started.refreshes, refreshes);
        // The close box hides the info window and stops its drawing.
        program.infoWindow().close();
        QVERIFY(!program.infoWindow().isVisible());
        QVERIFY(!program.state.infoWindowOpen);
    }

    void serverInfoWithoutSelection() {
        StartedProgram started({}, "127.0.90.1\r\n");
        started.program->actions().serverInfo->trigger();
        // With no row selected, the info window still opens, with index -1 and nothing selected in
        // its list.
        QCOMPARE(started.program->state.infoServerIndex, -1);
        QVERIFY(started.program->infoWindow().isVisible());
        QCOMPARE(started.program->infoServerList().firstSelectedRow(), -1);
    }

    void columnSwitchHidesAndShowsItsColumn() {
        StartedProgram started({}, "127.0.90.1\r\n");
        Program& program = *started.program;
        program.actions().columns->trigger();
        QPushButton* mapSwitch = program.optionPanel().columnSwitch(COLUMN_MAP);
        QVERIFY(mapSwitch->isVisible());
        QTest::mouseClick(mapSwitch, Qt::LeftButton);
        // listColumnOf gives -1 for a hidden column; when shown again, Map is at view column 3,
        // behind the columns before it.
        QCOMPARE(listColumnOf(program.mainList(), COLUMN_MAP), -1);
        QCOMPARE(program.settings.columnTable[COLUMN_MAP].shown, 0);
        QTest::mouseClick(mapSwitch, Qt::LeftButton);
        QCOMPARE(listColumnOf(program.mainList(), COLUMN_MAP), 3);
        // The list makes room for the panel: eight controls fit in one row of 692 pixels.
        QCOMPARE(program.mainWindow().client().width(), 692);
        QCOMPARE(program.mainList().height(), program.mainWindow().client().height() - 23);
    }

    void autoconnectMarkInTheListMenu() {
        StartedProgram started({}, "127.0.90.1\r\n127.0.90.2\r\n127.0.90.3\r\n");
        Program& program = *started.program;
        program.mainList().setRowSelected(0, true);
        program.mainList().setRowSelected(2, true);
        const auto autoconnectChecked = [&] {
            // The menu is built afresh on each call and freed when the unique_ptr goes out of
            // scope, so each check sees the rows' current state.
            const std::unique_ptr<QMenu> menu = program.mainWindow().mainListMenu();
            return menu->actions().contains(program.actions().autoConnect) &&
                   program.actions().autoConnect->isChecked();
        };
        QVERIFY(!autoconnectChecked());
        // Row 1 is not selected, so its flag does not count; the mark follows only the selected
        // rows 0 and 2.
        started.servers().entry(1).autoWhenPossible = true; // not selected
        QVERIFY(!autoconnectChecked());
        started.servers().entry(2).autoMinPlayers = 5;
        QVERIFY(autoconnectChecked());
    }

    // The server list's keys select as a file list's do, and editing a row leaves the
    // selection alone: select three, F2, Esc, Delete removes all three.
    void listKeysAndSelection() {
        QByteArray servers;
        for (int i = 1; i <= 10; ++i)
            servers += "127.0.90." + QByteArray::number(i) + "\r\n";
        StartedProgram started({}, servers);
        Program& program = *started.program;
        ListView& list = program.mainList();
        QApplication::setActiveWindow(&program.mainWindow());
        QVERIFY(QTest::qWaitForWindowActive(&program.mainWindow()));
        list.setFocus();
        const auto selected = [&] { return list.selectedRowNumbers(); };

        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(selected(), std::vector<int>{0});
        QTest::keyClick(&list, Qt::Key_End);
        QCOMPARE(selected(), std::vector<int>{9});
        QTest::keyClick(&list, Qt::Key_Home);
        QCOMPARE(selected(), std::vector<int>{0});
        // Shift+Down twice from row 0 grows the selection to rows 0 to 2; Ctrl+End then leaves
        // only row 9.
        QTest::keyClick(&list, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&list, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(selected(), (std::vector<int>{0, 1, 2}));
        QTest::keyClick(&list, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(selected(), std::vector<int>{9});

        list.clearSelection();
        for (int row : {1, 3, 5})
            list.setRowSelected(row, true);
        QTest::keyClick(&list, Qt::Key_F2);
        QVERIFY(program.state.labelEditActive);
        auto* field = list.findChild<QLineEdit*>();
        QVERIFY(field);
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(!program.state.labelEditActive);
        QCOMPARE(selected(), (std::vector<int>{1, 3, 5}));
        QTest::keyClick(&list, Qt::Key_Delete);
        // Rows 1, 3 and 5 held .2, .4 and .6; with them gone, .3 and .5 move up to rows 1 and 2.
        QCOMPARE(started.servers().count(), 7);
        QCOMPARE(started.servers().label(1), std::string("127.0.90.3"));
        QCOMPARE(started.servers().label(2), std::string("127.0.90.5"));

        // Insert adds a row and opens its edit, and the selection stays as it was.
        list.clearSelection();
        list.setRowSelected(4, true);
        // With add-to-end off, the new row is put above the selected one, so the selected server
        // moves down to row 5.
        program.settings.addToEnd = 0;
        QTest::keyClick(&list, Qt::Key_Insert);
        QVERIFY(program.state.labelEditActive);
        QCOMPARE(selected(), std::vector<int>{5}); // the same server, one row down
        auto* newField = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(newField && newField != field);
        QTest::keyClick(newField, Qt::Key_Escape);
        QTRY_VERIFY(!program.state.labelEditActive);
        // The empty new row is removed when its edit is cancelled, and the selection goes back to
        // row 4.
        QCOMPARE(started.servers().count(), 7); // left empty: the new row goes again
        QCOMPARE(selected(), std::vector<int>{4});
    }

    // Without a tray, hiding the minimised window would leave no way back to it.
    void minimisingWithoutTrayKeepsTheWindow() {
        // Only runs where no tray is available.
        if (TrayIcon::available())
            QSKIP("this platform has a system tray");
        StartedProgram started;
        MainWindow& window = started.program->mainWindow();
        window.showMinimized();
        QVERIFY(window.isVisible());
        // showMonitor brings the window back from minimised.
        started.program->actions().showMonitor->trigger();
        QVERIFY(!window.isMinimized());
    }
};

QTEST_MAIN(ProgramTest)
#include "tst_program.moc"

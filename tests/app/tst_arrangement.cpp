// The main list sorted and filtered through the whole program: the header, the filter
// bar and its keys, the commands on the rows shown, the options file, and the refresh.
#include "startedprogram.h"
#include "testserverprocess.h"

#include "app/actions.h"
#include "app/mainwindow.h"
#include "app/program.h"
#include "arrange/arrangedmodel.h"
#include "arrange/filterbar.h"
#include "core/serverentry.h"
#include "info/infowindow.h"
#include "listview/listview.h"
#include "servers/serverlist.h"
#include "store/columns.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

using namespace orvane;
using namespace orvane::test;

namespace {

// The labels in the order the main list shows them.
QStringList shownLabels(Program& program) {
    QStringList labels;
    const QAbstractItemModel& model = *program.mainList().model();
    for (int row = 0; row < model.rowCount(); ++row)
        labels << model.index(row, COLUMN_ADDRESS).data().toString();
    return labels;
}

QStringList storedLabels(ServerList& servers) {
    QStringList labels;
    for (int row = 0; row < servers.count(); ++row)
        labels << QString::fromStdString(servers.label(row));
    return labels;
}

void clickHeader(ListView& list, int logical) {
    QHeaderView& header = *list.horizontalHeader();
    const QPoint at(header.sectionViewportPosition(logical) + 10, header.height() / 2);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, at);
}

// The option lines the program writes now.
QByteArray savedOptions(StartedProgram& started) {
    started.program->saveFiles();
    return started.read("options.ini");
}

// Named rows with addresses of their own, which nobody serves: no name is looked up.
const QByteArray FIVE_ROWS = "delta=127.0.124.21\r\nalpha=127.0.124.22\r\necho=127.0.124.23\r\n"
                             "bravo=127.0.124.24\r\ncharlie=127.0.124.25\r\n";
const QStringList FIVE_LABELS = {"delta", "alpha", "echo", "bravo", "charlie"};

} // namespace

class ArrangementTest : public QObject {
    Q_OBJECT
private slots:
    // A click sorts, a second reverses, a third returns to the list's order; the header
    // shows it, the options file holds one line only while sorted, and Move Up and Down
    // wait for the list's order, saying why.
    void headerSortsReversesAndReturns() {
        StartedProgram started("SHOWLOCAL=0\r\n", FIVE_ROWS);
        Program& program = *started.program;
        ListView& list = program.mainList();
        QHeaderView& header = *list.horizontalHeader();
        ProgramActions& actions = program.actions();

        clickHeader(list, COLUMN_ADDRESS);
        QCOMPARE(shownLabels(program), (QStringList{"alpha", "bravo", "charlie", "delta", "echo"}));
        QCOMPARE(header.sortIndicatorSection(), int(COLUMN_ADDRESS));
        QCOMPARE(header.sortIndicatorOrder(), Qt::AscendingOrder);
        QVERIFY(savedOptions(started).endsWith("SORT=0,0\r\n"));
        QVERIFY(!actions.moveUp->isEnabled());
        QVERIFY(!actions.moveDown->isEnabled());
        QVERIFY(actions.moveUp->statusTip().contains("sorted"));
        // Ctrl+Up moves nothing while sorted.
        list.setFocus();
        list.setRowSelected(4, true);
        QTest::keyClick(&list, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(storedLabels(started.servers()), FIVE_LABELS);

        clickHeader(list, COLUMN_ADDRESS);
        QCOMPARE(shownLabels(program), (QStringList{"echo", "delta", "charlie", "bravo", "alpha"}));
        QCOMPARE(header.sortIndicatorOrder(), Qt::DescendingOrder);
        QVERIFY(savedOptions(started).endsWith("SORT=0,1\r\n"));

        clickHeader(list, COLUMN_ADDRESS);
        QCOMPARE(shownLabels(program), storedLabels(started.servers()));
        QCOMPARE(header.sortIndicatorSection(), -1);
        QVERIFY(!savedOptions(started).contains("SORT="));
        QVERIFY(actions.moveUp->isEnabled());
        QVERIFY(actions.moveUp->statusTip().isEmpty());
        // The list's own order moves again.
        QTest::keyClick(&list, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(started.servers().label(3), std::string("charlie"));
    }

    // Server Info and Delete act on the rows the user sees selected in a sorted, filtered
    // list: exactly those, wherever they are stored.
    void commandsActOnTheRowsShownSelected() {
        StartedProgram started("SHOWLOCAL=0\r\nCONFIRM=0\r\n",
                               "alpha one=127.0.124.31\r\nbravo=127.0.124.32\r\n"
                               "alpha two=127.0.124.33\r\ncharlie=127.0.124.34\r\n"
                               "alpha three=127.0.124.35\r\nalpha four=127.0.124.36\r\n");
        Program& program = *started.program;
        ListView& list = program.mainList();
        program.actions().showFilter->trigger();
        QTest::keyClicks(&program.filterBar().field(), "ALPHA");
        clickHeader(list, COLUMN_ADDRESS);
        clickHeader(list, COLUMN_ADDRESS);
        QCOMPARE(shownLabels(program),
                 (QStringList{"alpha two", "alpha three", "alpha one", "alpha four"}));
        // The start-up cycle may still be running: its traffic stands before the count.
        QVERIFY(program.mainWindow().windowTitle().endsWith(" - 4 of 6 servers"));

        // The first and third rows shown: "alpha two" and "alpha one".
        const auto selectShown = [&] {
            list.clearSelection();
            for (int place : {0, 2})
                list.selectionModel()->select(list.model()->index(place, 0),
                                              QItemSelectionModel::Select |
                                                  QItemSelectionModel::Rows);
        };
        selectShown();
        QCOMPARE(list.firstSelectedRow(), 2);
        // Server Info opens on the selected row shown first.
        program.actions().serverInfo->trigger();
        QCOMPARE(program.state.infoServerIndex, 2);
        program.infoWindow().hide();
        program.state.infoWindowOpen = false;

        selectShown();
        program.actions().deleteServer->trigger();
        QCOMPARE(storedLabels(started.servers()),
                 (QStringList{"bravo", "charlie", "alpha three", "alpha four"}));
        QCOMPARE(shownLabels(program), (QStringList{"alpha three", "alpha four"}));
        QVERIFY(program.mainWindow().windowTitle().endsWith(" - 2 of 4 servers"));
    }

    // "/" and Ctrl+L open the bar with the cursor in it; Esc clears and closes it. The
    // filter is kept in the options file only while set, and comes back at the next start
    // with its bar.
    void filterBarKeysAndKeeping() {
        StartedProgram started("SHOWLOCAL=0\r\n", FIVE_ROWS);
        Program& program = *started.program;
        ListView& list = program.mainList();
        FilterBar& bar = program.filterBar();
        QApplication::setActiveWindow(&program.mainWindow());
        QVERIFY(QTest::qWaitForWindowActive(&program.mainWindow()));
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_Slash);
        QVERIFY(bar.isVisible());
        QVERIFY(bar.field().hasFocus());
        QVERIFY(bar.geometry().bottom() < list.geometry().top());
        QTest::keyClicks(&bar.field(), "ha");
        QCOMPARE(shownLabels(program), (QStringList{"alpha", "charlie"}));
        QVERIFY(program.mainWindow().windowTitle().endsWith(" - 2 of 5 servers"));
        program.actions().hideEmpty->trigger();
        const QByteArray options = savedOptions(started);
        QVERIFY(options.contains("\r\nFILTER=ha\r\n"));
        QVERIFY(options.contains("\r\nHIDEEMPTY=1\r\n"));

        QTest::keyClick(&bar.field(), Qt::Key_Escape);
        QVERIFY(!bar.isVisible());
        QCOMPARE(bar.field().text(), QString());
        QCOMPARE(shownLabels(program).size(), 5);
        QVERIFY(!program.mainWindow().windowTitle().contains(" of "));
        QVERIFY(!savedOptions(started).contains("FILTER="));

        QTest::keyClick(&list, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(bar.isVisible());
        QVERIFY(bar.field().hasFocus());

        StartedProgram again("SHOWLOCAL=0\r\nSORT=0,1\r\nFILTER=a\r\nHIDEFULL=1\r\n", FIVE_ROWS);
        QVERIFY(again.program->filterBar().isVisible());
        QCOMPARE(again.program->filterBar().field().text(), QString("a"));
        QVERIFY(again.program->actions().hideFull->isChecked());
        QCOMPARE(shownLabels(*again.program), (QStringList{"delta", "charlie", "bravo", "alpha"}));
    }

    // Rows the filter hides are asked every cycle, so a hidden server can come back;
    // their records take the replies as every row's do.
    void hiddenRowsAreAskedOnTheWire() {
        TestServerProcess emulator;
        QVERIFY2(emulator.start("[server]\nbind = 127.0.124.1:27015\nname = Shown\n"
                                "[server]\nbind = 127.0.124.2:27015\nname = Hidden One\n"
                                "[server]\nbind = 127.0.124.3:27015\nname = Hidden Two\n"),
                 qPrintable(emulator.errorString()));
        StartedProgram started("SHOWLOCAL=0\r\nREFRESHTIME=0\r\nFILTER=kept\r\nSORT=6,0\r\n",
                               "127.0.124.2\r\nkept=127.0.124.1\r\n127.0.124.3\r\n");
        Program& program = *started.program;
        QCOMPARE(shownLabels(program), QStringList{"kept"});
        QVERIFY(program.arrangedModel().hides(0));
        QVERIFY(program.arrangedModel().hides(2));
        QVERIFY(started.answerDetails());
        QCOMPARE(started.servers().entry(0).name, std::string("Hidden One"));
        QCOMPARE(started.servers().entry(2).name, std::string("Hidden Two"));
        QSet<QString> asked;
        for (const LoggedDatagram& datagram : emulator.received())
            asked << datagram.local;
        QVERIFY(asked.contains("127.0.124.2:27015"));
        QVERIFY(asked.contains("127.0.124.3:27015"));
        // Still hidden, and not "not updated": they were asked.
        QCOMPARE(shownLabels(program), QStringList{"kept"});
        QCOMPARE(started.servers().entry(0).status, ServerStatus::Ping);
    }
};

QTEST_MAIN(ArrangementTest)
#include "tst_arrangement.moc"

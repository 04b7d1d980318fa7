/*
 * Drives a ListView with single key clicks and checks the selection, the current row and column,
 * and the keyPressed signal afterwards. showList builds a focused list of 30 rows with exactly ten
 * rows to a page. startAt then sets the current cell and the selection. After the click,
 * selectedRows reads the selection back in ascending order, so it can be compared with the
 * expected lists in the data tables. Further cases move or hide columns before the click, or end a
 * label edit and check that the selection survives.
 */
#include "listview/listview.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace orvane;

namespace {

// Row 29 is the last row, which End and the clamped PgDn cases expect.
constexpr int rowCount = 30;
// PgDn and PgUp move by this many rows, so 3 goes to 13 and 15 goes to 5.
constexpr int pageRows = 10;

// Both ends are included: rowRange(3, 13) gives 11 rows, and a first above last gives an empty
// list.
QList<int> rowRange(int first, int last) {
    QList<int> rows;
    for (int row = first; row <= last; ++row)
        rows << row;
    return rows;
}

// Qt's selectedRows lists only rows whose every column is selected, in no promised order, so the
// rows are sorted before they are compared with the ascending expected lists.
QList<int> selectedRows(const ListView& view) {
    QList<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Three columns and 30 rows, ten of them to a page, shown and focused as after a click on
// the window: no row is current yet.
bool showList(ListView& view) {
    view.insertColumn(0, "Address", 120);
    view.insertColumn(1, "Map", 100);
    view.insertColumn(2, "Players", 60);
    for (int row = 0; row < rowCount; ++row)
        view.listModel()->insertListRow(row, std::to_string(row));
    view.resize(400, 300);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    // The frame is the window height less the viewport height; adding ten default row heights
    // leaves room for exactly pageRows rows.
    view.resize(400, view.height() - view.viewport()->height() +
                         pageRows * view.verticalHeader()->defaultSectionSize());
    // Key clicks reach the view only when its window is active and it has focus. The countPerPage
    // check makes a wrongly sized page fail here rather than in the PgDn cases.
    view.activateWindow();
    view.setFocus();
    return QTest::qWaitForWindowActive(&view) && view.hasFocus() && view.countPerPage() == pageRows;
}

// Makes `row` current in `column` as a click would (the anchor of Shift moves too), then
// leaves exactly `selected` selected.
void startAt(ListView& view, int row, int column, const QList<int>& selected) {
    // A row of -1 leaves no current row, as in the "no current" cases.
    if (row >= 0)
        view.setCurrentIndex(view.listModel()->index(row, column));
    // The selection is cleared after the current index is set, so whatever that step selected is
    // dropped and exactly `selected` remains.
    view.clearSelection();
    for (int selectedRow : selected)
        view.setRowSelected(selectedRow, true);
}

} // namespace

class ListKeysTest : public QObject {
    Q_OBJECT
private slots:
    // A start of -1 is a freshly focused list with no current row.
    void keys_data() {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<int>("expectedCurrent");

        // A default-constructed flag set means no modifier.
        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        // The key is stored as an int so that one column can hold every Qt::Key.
        auto add = [](const char* name, const QList<int>& selected, int current, Qt::Key key,
                      Qt::KeyboardModifiers modifiers, const QList<int>& expected,
                      int expectedCurrent) {
            QTest::newRow(name) << selected << current << int(key) << modifiers << expected
                                << expectedCurrent;
        };

        // With no current row, Down and Up both land on row 0 rather than moving from a row.
        add("no current: Down", {}, -1, Qt::Key_Down, none, {0}, 0);
        add("no current: Up", {}, -1, Qt::Key_Up, none, {0}, 0);
        add("no current: End", {}, -1, Qt::Key_End, none, {29}, 29);
        add("Down", {5}, 5, Qt::Key_Down, none, {6}, 6);
        // A plain move replaces the selection, so rows 1, 3 and 5 give way to row 6 alone.
        add("Down drops the other rows", {1, 3, 5}, 5, Qt::Key_Down, none, {6}, 6);
        add("Up at the top", {0}, 0, Qt::Key_Up, none, {0}, 0);
        add("Down at the bottom", {29}, 29, Qt::Key_Down, none, {29}, 29);
        add("Home", {12}, 12, Qt::Key_Home, none, {0}, 0);
        add("End", {12}, 12, Qt::Key_End, none, {29}, 29);
        add("Ctrl+Home", {12}, 12, Qt::Key_Home, ctrl, {0}, 0);
        add("Ctrl+End", {12}, 12, Qt::Key_End, ctrl, {29}, 29);
        add("PgDn", {3}, 3, Qt::Key_PageDown, none, {13}, 13);
        add("PgUp", {15}, 15, Qt::Key_PageUp, none, {5}, 5);
        // 25 + 10 = 35 is past the end, so the move stops at row 29.
        add("PgDn stops at the last row", {25}, 25, Qt::Key_PageDown, none, {29}, 29);
        add("PgUp stops at the first row", {4}, 4, Qt::Key_PageUp, none, {0}, 0);

        // Shift selects from the anchor that startAt placed on the current row to the new current
        // row, both included.
        add("Shift+Down", {5}, 5, Qt::Key_Down, shift, {5, 6}, 6);
        add("Shift+Up", {5}, 5, Qt::Key_Up, shift, {4, 5}, 4);
        add("Shift+Home", {3}, 3, Qt::Key_Home, shift, rowRange(0, 3), 0);
        add("Shift+End", {25}, 25, Qt::Key_End, shift, rowRange(25, 29), 29);
        add("Ctrl+Shift+Home", {3}, 3, Qt::Key_Home, ctrlShift, rowRange(0, 3), 0);
        add("Ctrl+Shift+End", {25}, 25, Qt::Key_End, ctrlShift, rowRange(25, 29), 29);
        // From 3 a page down reaches 13, selecting rows 3 to 13, eleven rows.
        add("Shift+PgDn", {3}, 3, Qt::Key_PageDown, shift, rowRange(3, 13), 13);
        add("Shift+PgUp", {15}, 15, Qt::Key_PageUp, shift, rowRange(5, 15), 5);

        // The owner's commands: the focus frame moves, the selection stays.
        add("Ctrl+Down", {5}, 5, Qt::Key_Down, ctrl, {5}, 6);
        // Only the current row moves, from 5 to 4; the selection {5} stays as it was.
        add("Ctrl+Up", {5}, 5, Qt::Key_Up, ctrl, {5}, 4);
        // Row 5 is deselected but stays current, and row 3 keeps its selection.
        add("Ctrl+Space unselects the current row", {3, 5}, 5, Qt::Key_Space, ctrl, {3}, 5);
    }
    void keys() {
        QFETCH(QList<int>, selected);
        QFETCH(int, current);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        ListView view;
        QVERIFY(showList(view));
        startAt(view, current, 0, selected);
        // The spy is made after the setup, so it records only what the click below emits.
        QSignalSpy keys(&view, &ListView::keyPressed);

        QTest::keyClick(&view, Qt::Key(key), modifiers);

        QTEST(selectedRows(view), "expected");
        QTEST(view.currentIndex().row(), "expectedCurrent");
        // Every case starts in column 0 with every column shown, so a row move keeps that column.
        QCOMPARE(view.currentIndex().column(), 0);
        // The owner hears every key, whatever the list made of it.
        QVERIFY(!keys.isEmpty());
        // The signal carries the key code first and then the modifiers.
        QCOMPARE(keys.last().at(0).toInt(), key);
        QCOMPARE(keys.last().at(1).value<Qt::KeyboardModifiers>(), modifiers);
    }

    // The Players column is dragged to the front in some cases, and the Address column
    // hidden in others. A row move keeps the current column when it is shown; else the
    // leftmost column in view takes over.
    void keysWithRearrangedColumns_data() {
        QTest::addColumn<bool>("playersFirst");
        QTest::addColumn<bool>("addressHidden");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("currentColumn");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<int>("expectedCurrent");
        QTest::addColumn<int>("expectedColumn");

        const Qt::KeyboardModifiers none;
        // Hiding Address removes column 0 from view, so with no current row Down lands in Map
        // (column 1), the leftmost column shown.
        QTest::newRow("hidden Address, no current: Down")
            << false << true << -1 << 0 << int(Qt::Key_Down) << none << QList<int>{0} << 0 << 1;
        // The current column 0 is hidden, so the move goes to column 1.
        QTest::newRow("hidden Address, current in it: Down")
            << false << true << 5 << 0 << int(Qt::Key_Down) << none << QList<int>{6} << 6 << 1;
        // Column 2 is shown, so the current cell stays in it.
        QTest::newRow("hidden Address: Shift+Down")
            << false << true << 5 << 2 << int(Qt::Key_Down)
            << Qt::KeyboardModifiers(Qt::ShiftModifier) << QList<int>{5, 6} << 6 << 2;
        // Column 1 is still shown after the move, so Home keeps it even though Players is now in
        // front.
        QTest::newRow("Players first: Home keeps the column")
            << true << false << 12 << 1 << int(Qt::Key_Home) << none << QList<int>{0} << 0 << 1;
        // With Players in front and Address hidden, Players (column 2) is the leftmost column
        // shown.
        QTest::newRow("Players first, hidden Address, no current: End")
            << true << true << -1 << 0 << int(Qt::Key_End) << none << QList<int>{29} << 29 << 2;
    }
    void keysWithRearrangedColumns() {
        QFETCH(bool, playersFirst);
        QFETCH(bool, addressHidden);
        QFETCH(int, current);
        QFETCH(int, currentColumn);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        ListView view;
        QVERIFY(showList(view));
        if (playersFirst)
            view.horizontalHeader()->moveSection(2, 0);
        if (addressHidden)
            view.horizontalHeader()->hideSection(0);
        // The current row is the only selected row, and nothing is selected when there is no
        // current row.
        startAt(view, current, currentColumn, current >= 0 ? QList<int>{current} : QList<int>{});

        QTest::keyClick(&view, Qt::Key(key), modifiers);

        QTEST(selectedRows(view), "expected");
        QTEST(view.currentIndex().row(), "expectedCurrent");
        // The column checked is the model's logical column, not its place on screen.
        QTEST(view.currentIndex().column(), "expectedColumn");
    }

    // Renaming one of several selected rows leaves them all selected, however the edit ends.
    void labelEditKeepsTheSelection_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Esc") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Tab") << int(Qt::Key_Tab);
    }
    void labelEditKeepsTheSelection() {
        QFETCH(int, key);
        ListView view;
        QVERIFY(showList(view));
        startAt(view, 5, 0, {1, 3, 5});

        // Opening the editor on row 3 makes it current but must leave rows 1, 3 and 5 selected.
        view.editLabel(3);
        auto* field = view.findChild<QLineEdit*>();
        QVERIFY(field);
        QCOMPARE(selectedRows(view), QList<int>({1, 3, 5}));
        QCOMPARE(view.currentIndex().row(), 3);
        QTest::keyClick(field, Qt::Key(key));
        // The editor goes away after the key has been handled, so the check retries until no
        // QLineEdit is left.
        QTRY_VERIFY(!view.findChild<QLineEdit*>());

        QCOMPARE(selectedRows(view), QList<int>({1, 3, 5}));
        QCOMPARE(view.currentIndex().row(), 3);
    }
};

QTEST_MAIN(ListKeysTest)
#include "tst_listkeys.moc"

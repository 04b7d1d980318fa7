/*
 * Tests of the list code outside keyboard handling. They cover how raw bytes are decoded for
 * display, how typed text is cut to a byte limit, and when a list greys the palette's background.
 * They check how ListModel keeps cells with their columns and signals only real changes, and how a
 * label edit hands its text to the owner's callbacks. Further tests cover a ListView showing a
 * ServerListModel it does not own, including how much it repaints when rows are appended below the
 * view. The last ones cover selection, top row and page-size queries, and the text
 * selectedRowsText builds from the selected rows.
 */
#include "listview/displaytext.h"
#include "listview/listview.h"
#include "listview/rowhelpers.h"
#include "listview/serverlistmodel.h"
#include "servers/serverlist.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace orvane;

class ListViewTest : public QObject {
    Q_OBJECT
private slots:
    void displayText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ascii") << QByteArray("de_dust2") << "de_dust2";
        QTest::newRow("utf-8") << QByteArray("J\xC3\xBCrgen") << QString::fromUtf8("Jürgen");
        // A lone \xFC byte is not valid UTF-8, so the whole string is read as Windows-1252.
        QTest::newRow("windows-1252")
            << QByteArray("J\xFCrgen \x80") << QString::fromUtf8("Jürgen €");
        // \xC3 opens a two-byte UTF-8 sequence that '(' does not continue, so the bytes fall back
        // to Windows-1252.
        QTest::newRow("broken utf-8 is 1252") << QByteArray("\xC3(") << QString::fromUtf8("Ã(");
    }
    void displayText() {
        QFETCH(QByteArray, bytes);
        // The string_view is built from constData and size, so it spans exactly the array's bytes.
        QTEST(orvane::displayText(std::string_view(bytes.constData(), bytes.size())), "shown");
    }

    void typedTextIsCutWithoutSplittingACharacter() {
        // 70 one-byte characters are cut to the 63-byte limit.
        QCOMPARE(typedText(QString(70, 'a'), 63).size(), std::size_t(63));
        // 62 ASCII bytes and a two-byte character: the character does not fit whole.
        QCOMPARE(typedText(QString(62, 'a') + QString::fromUtf8("ü"), 63), std::string(62, 'a'));
    }

    // Every list greys a background above 240 in each of red, green and blue; the alternate
    // rows follow the base, whatever colour they had.
    void listBackground_data() {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("shownBase");
        QTest::addColumn<QColor>("shownAlternate");
        // Greyed backgrounds become this grey in both the base and the alternate role.
        const QColor grey(220, 220, 220);
        const QColor alternate(250, 250, 250);
        QTest::newRow("white") << QColor(255, 255, 255) << grey << grey;
        // 241 is above 240 in all three channels, so the list greys it.
        QTest::newRow("241 in each") << QColor(241, 241, 241) << grey << grey;
        // Blue at 240 is not above 240, so the base is kept and the alternate keeps its 250.
        QTest::newRow("blue at 240") << QColor(241, 241, 240) << QColor(241, 241, 240) << alternate;
        QTest::newRow("dark") << QColor(30, 30, 30) << QColor(30, 30, 30) << alternate;
    }
    void listBackground() {
        QFETCH(QColor, base);
        const QPalette themePalette = QApplication::palette();
        // The guard restores the theme palette even when a QTEST check returns early, so later
        // rows and tests start from the original palette.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(themePalette); });
        QPalette palette = themePalette;
        palette.setColor(QPalette::Base, base);
        // The alternate colour is set explicitly so the rows that are not greyed can check that it
        // is left as given.
        palette.setColor(QPalette::AlternateBase, QColor(250, 250, 250));
        QApplication::setPalette(palette);

        // The view is made after the palette change, so it starts with the changed application
        // palette.
        ListView view;
        QTEST(view.palette().color(QPalette::Base), "shownBase");
        QTEST(view.palette().color(QPalette::AlternateBase), "shownAlternate");
    }

    // Columns come and go by position; cells move with their column.
    void columnsCarryTheirCells() {
        ListModel model;
        model.insertListColumn(0, "Address");
        model.insertListColumn(1, "Map");
        model.insertListRow(0, "10.0.0.1");
        model.setItemText(0, 1, "de_dust2");
        // Inserting at position 1 pushes Map to column 2 and gives row 0 an empty cell in the new
        // column.
        model.insertListColumn(1, "IP:Port");
        QCOMPARE(model.itemText(0, 0), std::string("10.0.0.1"));
        QCOMPARE(model.itemText(0, 1), std::string());
        QCOMPARE(model.itemText(0, 2), std::string("de_dust2"));
        // Deleting column 2 removes Map together with its cells.
        QVERIFY(model.deleteListColumn(2));
        QCOMPARE(*model.columnHeader(1), std::string("IP:Port"));
        // The header is returned by pointer, which is null past the last column.
        QVERIFY(!model.columnHeader(2));
        QVERIFY(!model.setItemText(0, 2, "x"));
        // Asking for a row that does not exist gives an empty string.
        QCOMPARE(model.itemText(5, 0), std::string());
    }

    void cellsAreWrittenOnlyWhenTheyChange() {
        ListModel model;
        model.insertListColumn(0, "Address");
        model.insertListRow(0, "a");
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // Setting the text the cell already holds, and image 0 on a new cell, both succeed without
        // emitting dataChanged.
        QVERIFY(model.setItemText(0, 0, "a"));
        QVERIFY(model.setCellImage(0, 0, 0));
        QCOMPARE(changes.count(), 0);
        model.setItemText(0, 0, "b");
        model.setCellImage(0, 0, 3);
        // Each real change emits once: two changed cells give two signals.
        QCOMPARE(changes.count(), 2);
    }

    // The field's text is handed over however the edit ends, Esc included; a refused
    // edit does not open. The edit moves the current row only: the selection stays.
    void labelEditHandsOverTheText_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }
    void labelEditHandsOverTheText() {
        QFETCH(int, key);
        ListView view;
        view.insertColumn(0, "Address", 120);
        view.listModel()->insertListRow(0, "old");
        view.listModel()->insertListRow(1, "Local");
        view.listModel()->insertListRow(2, "selected");
        view.setRowSelected(2, true);
        // Returning false refuses the edit, so the row whose text is "Local" never opens an
        // editor.
        view.beginLabelEdit = [&](int row) {
            return view.listModel()->itemText(row, 0) != "Local";
        };
        int endedRow = -1;
        QString endedText;
        view.labelEditEnded = [&](int row, const QString& text) {
            endedRow = row;
            endedText = text;
        };
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // A refused edit must leave no QLineEdit behind.
        view.editLabel(1);
        QVERIFY(!view.findChild<QLineEdit*>());
        view.editLabel(0);
        auto* field = view.findChild<QLineEdit*>();
        QVERIFY(field);
        QCOMPARE(view.currentIndex().row(), 0);
        QCOMPARE(view.selectedRowNumbers(), std::vector<int>{2});
        // Everything is selected first, so the typed address replaces "old" instead of adding to
        // it.
        field->selectAll();
        QTest::keyClicks(field, "10.0.0.9");
        QTest::keyClick(field, Qt::Key(key));
        // The end of the edit is reported after the key has been handled, so the check retries
        // until the callback has run.
        QTRY_COMPARE(endedRow, 0);
        QCOMPARE(endedText, QString("10.0.0.9"));
        QCOMPARE(view.listModel()->itemText(0, 0), std::string("old")); // not stored by the list
        QCOMPARE(view.selectedRowNumbers(), std::vector<int>{2});
    }

    // A list showing a model it does not own, as the server lists show the store, has no
    // rows or columns of its own to add to; widths and selection work on the model shown.
    void listOfAnotherModel() {
        ServerList servers;
        servers.append("a", nullptr);
        servers.append("b", nullptr);
        ServerListModel model(servers);
        ListView view(&model);
        // A view given an outside model has no ListModel of its own.
        QVERIFY(!view.listModel());
        // Returns -1 and leaves the column count unchanged.
        QCOMPARE(view.insertColumn(0, "Extra", 50), -1);
        QCOMPARE(view.model()->columnCount(), int(COLUMN_COUNT));
        view.setColumnWidthAt(COLUMN_MAP, 77);
        QCOMPARE(view.columnWidthAt(COLUMN_MAP), 77);
        // COLUMN_COUNT is one past the last column, so its width reads as 0.
        QCOMPARE(view.columnWidthAt(COLUMN_COUNT), 0);
        view.setRowSelected(1, true);
        QCOMPARE(view.firstSelectedRow(), 1);
        QVERIFY(!view.isRowSelected(0));
    }

    // Rows added below the last row in view change nothing in view: the list sets its scroll
    // bar and repaints no row. Any other change to the rows before the list is laid out
    // again repaints it whole, as without the added rows.
    void rowsAddedBelowTheViewRepaintNothingInView_data() {
        QTest::addColumn<int>("rowsAtStart");
        QTest::addColumn<QString>("changes");
        QTest::addColumn<bool>("repainted");
        QTest::newRow("appended below") << 40 << "append" << false;
        QTest::newRow("appended twice below") << 40 << "append append" << false;
        // Three rows do not fill the ten-row view, so appended rows land in view and are painted.
        QTest::newRow("appended to a list not full") << 3 << "append" << true;
        QTest::newRow("inserted at the top") << 40 << "top" << true;
        QTest::newRow("appended, then inserted at the top") << 40 << "append top" << true;
        QTest::newRow("removed, then appended") << 40 << "remove append" << true;
        QTest::newRow("moved, then appended") << 40 << "move append" << true;
    }
    void rowsAddedBelowTheViewRepaintNothingInView() {
        QFETCH(int, rowsAtStart);
        QFETCH(QString, changes);
        QFETCH(bool, repainted);
        ServerList servers;
        for (int row = 0; row < rowsAtStart; ++row)
            servers.append("server " + std::to_string(row), nullptr);
        ServerListModel model(servers);
        ListView view(&model);
        view.verticalHeader()->setDefaultSectionSize(20);
        // Sets the viewport height to exactly ten rows of 20 pixels.
        view.resize(400, 10 * 20 + view.height() - view.viewport()->height());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Lets the first paints finish before the watch is installed, so only paints caused by the
        // changes are counted.
        QTest::qWait(50);

        struct PaintWatch : QObject {
            QRegion painted;
            // Adds up every painted region and returns false, so the viewport still paints
            // normally.
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } watch;
        view.viewport()->installEventFilter(&watch);
        const int scrollMaximum = view.verticalScrollBar()->maximum();
        for (const QString& change : changes.split(u' ')) {
            if (change == u"append")
                servers.appendRows({{"new", nullptr}, {"new", nullptr}});
            else if (change == u"top")
                servers.insert(0, "new", nullptr);
            else if (change == u"remove")
                servers.remove(1);
            else if (change == u"move")
                servers.move(2, 0);
        }
        QTest::qWait(50);
        const QRect inView = view.viewport()->rect();
        // "Repainted" means the painted regions together cover the whole viewport. Otherwise some
        // part was left unpainted, and the next check demands that nothing was painted at all.
        QCOMPARE((QRegion(inView) - watch.painted).isEmpty(), repainted);
        if (!repainted) {
            QVERIFY(watch.painted.isEmpty());
            // Scrolled down, the added rows are painted.
            view.scrollToBottom();
            QTest::qWait(50);
            // The bottom row in view is the last row, which shows that the appended rows exist and
            // were scrolled to.
            QCOMPARE(view.rowAt(view.viewport()->height() - 1), servers.count() - 1);
            QVERIFY(!watch.painted.isEmpty());
        }
        // The scroll range must grow only when the list already had more rows than a page.
        if (changes.contains(u"append") && rowsAtStart > 10)
            QVERIFY(view.verticalScrollBar()->maximum() > scrollMaximum);
    }

    void selectionAndVisibleRows() {
        ListView view;
        view.insertColumn(0, "Address", 120);
        for (int i = 0; i < 100; ++i)
            view.listModel()->insertListRow(i, std::to_string(i));
        view.resize(200, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // With nothing selected the first selected row is -1.
        QCOMPARE(view.firstSelectedRow(), -1);
        view.setRowSelected(7, true);
        view.setRowSelected(3, true);
        // The lowest selected row is reported, not the row selected first.
        QCOMPARE(view.firstSelectedRow(), 3);
        QVERIFY(view.isRowSelected(7) && !view.isRowSelected(4));
        QCOMPARE(view.topIndex(), 0);
        const int perPage = view.countPerPage();
        QVERIFY(perPage > 0 && perPage < 100);
        view.scrollTo(view.listModel()->index(50, 0), QAbstractItemView::PositionAtTop);
        QCOMPARE(view.topIndex(), 50);
        // Scrolled to the end with half a row of room: the rows in view are the last ones.
        view.resize(200, view.height() - view.viewport()->height() +
                             view.verticalHeader()->defaultSectionSize() * 3 / 2);
        // Half a row of room counts for no row, so the page is one row. After scrolling to the
        // bottom, the top row plus that one row reaches row 100.
        view.scrollToBottom();
        QCOMPARE(view.countPerPage(), 1);
        QCOMPARE(view.topIndex() + view.countPerPage(), 100);
    }

    // Copied rows: cells 0 and 1 cut to 31 bytes, cell 2 to 63, a missing cell empty, no
    // line end after the last row; a long selection stops once past 10112 bytes.
    void selectedRowsText() {
        ListView list;
        ListModel& model = *list.listModel();
        // Each column is appended at the current column count.
        for (const char* header : {"a", "b", "c"})
            model.insertListColumn(model.columnCount(), header);
        const std::string x40(40, 'x'), y80(80, 'y');
        for (int row = 0; row < 100; ++row) {
            model.insertListRow(row, x40);
            model.setItemText(row, 1, x40);
            model.setItemText(row, 2, y80);
        }
        QCOMPARE(orvane::selectedRowsText(list), std::string());
        list.setRowSelected(3, true);
        list.setRowSelected(5, true);
        // 31 + 1 + 31 + 1 + 63 gives 127 bytes to a row.
        const std::string line =
            std::string(31, 'x') + ' ' + std::string(31, 'x') + ' ' + std::string(63, 'y');
        // Rows are joined by "\r\n", with none after the last row.
        QCOMPARE(orvane::selectedRowsText(list), line + "\r\n" + line);

        list.selectAllRows();
        // Each line takes 129 bytes with its line end, and 10112 / 129 is 78. The 79th line is the
        // one that passes the limit, so the text is 79 * 129 - 2 = 10189 bytes.
        const std::size_t lines = 10112 / (line.size() + 2) + 1;
        QCOMPARE(orvane::selectedRowsText(list).size(), lines * (line.size() + 2) - 2);

        model.deleteListColumn(2);
        list.clearSelection();
        list.setRowSelected(0, true);
        // With the third column gone its cell is missing, so the row ends with the separator and
        // an empty cell.
        QCOMPARE(orvane::selectedRowsText(list),
                 std::string(31, 'x') + ' ' + std::string(31, 'x') + ' ');
    }
};

QTEST_MAIN(ListViewTest)
#include "tst_listview.moc"

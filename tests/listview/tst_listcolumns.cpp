#include "listview/columns.h"
#include "listview/listview.h"
#include "listview/rowhelpers.h"

#include <QTest>

#include <vector>

using namespace orvane;

namespace {

using Logicals = std::vector<int>;

// The list as the user sees it: logical ids of the headers, left to right.
Logicals shownLogicals(const ListView& view) {
    Logicals shown;
    for (int position = 0; auto header = view.listModel()->columnHeader(position); ++position)
        shown.push_back(logicalColumnOf(*header));
    return shown;
}

std::vector<int> widths(const ListView& view) {
    std::vector<int> result;
    for (int position = 0; position < view.listModel()->columnCount(); ++position)
        result.push_back(view.columnWidthAt(position));
    return result;
}

std::vector<int> tableWidths(const ColumnTable& table) {
    std::vector<int> result;
    for (const ColumnState& column : table)
        result.push_back(column.width);
    return result;
}

// A list with exactly these logical columns, put in directly so the insert rule is not
// used to build its own fixture.
void putColumns(ListView& view, const Logicals& logicals) {
    for (int logical : logicals)
        view.insertColumn(view.listModel()->columnCount(),
                          std::string(COLUMN_HEADERS[std::size_t(logical)]), 50);
}

// Start-up: the address column, then every switched-on column in logical order.
void prepareColumns(ListView& view, ColumnTable& table) {
    setColumnShown(view, table, COLUMN_ADDRESS, true, {});
    for (int k = 1; k < COLUMN_COUNT; ++k)
        setColumnShown(view, table, k, table[std::size_t(k)].shown != 0, {});
    applyColumnWidths(view, table);
}

} // namespace

class ListColumnsTest : public QObject {
    Q_OBJECT
private slots:
    void showInsertsAtTheLogicalPlace_data() {
        QTest::addColumn<Logicals>("before");
        QTest::addColumn<int>("logical");
        QTest::addColumn<Logicals>("after");
        QTest::newRow("between neighbours") << Logicals{0, 2, 5} << 3 << Logicals{0, 2, 3, 5};
        QTest::newRow("IP:Port after Address") << Logicals{0, 2, 5} << 1 << Logicals{0, 1, 2, 5};
        QTest::newRow("appended") << Logicals{0, 2, 5} << 7 << Logicals{0, 2, 5, 7};
        QTest::newRow("into an empty list") << Logicals{} << 4 << Logicals{4};
        QTest::newRow("Address goes in front") << Logicals{2, 5} << 0 << Logicals{0, 2, 5};
        QTest::newRow("already there") << Logicals{0, 2, 5} << 5 << Logicals{0, 2, 5};
    }
    void showInsertsAtTheLogicalPlace() {
        QFETCH(Logicals, before);
        QFETCH(int, logical);
        QFETCH(Logicals, after);
        ListView view;
        putColumns(view, before);
        view.listModel()->insertListRow(0, "");
        for (int position = 0; position < int(before.size()); ++position)
            view.listModel()->setItemText(0, position, "cell " + std::to_string(before[position]));
        ColumnTable table{};
        int redraws = 0;

        setColumnShown(view, table, logical, true, [&] { ++redraws; });

        QCOMPARE(shownLogicals(view), after);
        QCOMPARE(redraws, before == after ? 0 : 1);
        // Cells stay with their column; the new column starts empty until the redraw.
        for (int position = 0; position < int(after.size()); ++position) {
            const bool isNew = before.size() != after.size() && after[position] == logical;
            QCOMPARE(view.listModel()->itemText(0, position),
                     isNew ? std::string() : "cell " + std::to_string(after[position]));
        }
    }

    // Start-up from COLUMNS= and COLWIDTH=: the switched-on columns in logical order, each
    // with its stored width after the 5..1600 check.
    void startUpColumns_data() {
        QTest::addColumn<std::vector<int>>("shown");  // COLUMNS=, logical 1..7
        QTest::addColumn<std::vector<int>>("stored"); // COLWIDTH=, logical 0..7
        QTest::addColumn<Logicals>("columns");
        QTest::addColumn<std::vector<int>>("onScreen");
        QTest::addColumn<std::vector<int>>("table");
        QTest::newRow("fresh start")
            << std::vector<int>{1, 1, 1, 1, 1, 1, 1} << std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}
            << Logicals{0, 1, 2, 3, 4, 5, 6, 7}
            << std::vector<int>{120, 140, 120, 80, 80, 80, 60, 90}
            << std::vector<int>{120, 140, 120, 80, 80, 80, 60, 90};
        QTest::newRow("seven zeros")
            << std::vector<int>{0, 0, 0, 0, 0, 0, 0} << std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}
            << Logicals{0} << std::vector<int>{120}
            << std::vector<int>{120, 140, 120, 80, 80, 80, 60, 90};
        QTest::newRow("width limits") << std::vector<int>{1, 1, 1, 1, 1, 1, 1}
                                      << std::vector<int>{4, 1601, 5, 1600, -3, 200, 0, 91}
                                      << Logicals{0, 1, 2, 3, 4, 5, 6, 7}
                                      << std::vector<int>{120, 140, 5, 1600, 80, 200, 60, 91}
                                      << std::vector<int>{120, 140, 5, 1600, 80, 200, 60, 91};
        QTest::newRow("hidden column's width is checked too")
            << std::vector<int>{1, 0, 1, 1, 1, 1, 1}
            << std::vector<int>{100, 100, 4000, 100, 100, 100, 100, 100}
            << Logicals{0, 1, 3, 4, 5, 6, 7} << std::vector<int>{100, 100, 100, 100, 100, 100, 100}
            << std::vector<int>{100, 100, 120, 100, 100, 100, 100, 100};
    }
    void startUpColumns() {
        QFETCH(std::vector<int>, shown);
        QFETCH(std::vector<int>, stored);
        ColumnTable table{};
        for (int k = 0; k < COLUMN_COUNT; ++k) {
            table[std::size_t(k)].width = stored[std::size_t(k)];
            if (k > 0)
                table[std::size_t(k)].shown = shown[std::size_t(k - 1)];
        }
        ListView view;
        prepareColumns(view, table);
        QTEST(shownLogicals(view), "columns");
        QTEST(widths(view), "onScreen");
        QTEST(tableWidths(table), "table");
        captureColumnWidths(view, table);
        QTEST(tableWidths(table), "table");
    }

    // The user switches "Map" off and on: it comes back between its shown neighbours with
    // the width it had at the last capture, and is nowhere in the list meanwhile.
    void hiddenMapComesBackInPlaceWithItsWidth() {
        ColumnTable table{};
        table[COLUMN_NAME].shown = 0;
        ListView view;
        prepareColumns(view, table);
        view.setColumnWidthAt(listColumnOf(view, COLUMN_MAP), 99);
        captureColumnWidths(view, table);

        int redraws = 0;
        table[COLUMN_MAP].shown = 0;
        setColumnShown(view, table, COLUMN_MAP, false, [&] { ++redraws; });
        QCOMPARE(shownLogicals(view), (Logicals{0, 1, 4, 5, 6, 7}));
        QCOMPARE(listColumnOf(view, COLUMN_MAP), -1);
        QCOMPARE(redraws, 0);
        captureColumnWidths(view, table);
        QCOMPARE(table[COLUMN_MAP].width, 99);

        table[COLUMN_MAP].shown = 1;
        setColumnShown(view, table, COLUMN_MAP, true, [&] { ++redraws; });
        QCOMPARE(shownLogicals(view), (Logicals{0, 1, 3, 4, 5, 6, 7}));
        QCOMPARE(listColumnOf(view, COLUMN_MAP), 2);
        QCOMPARE(view.columnWidthAt(2), 99);
        QCOMPARE(redraws, 1);
    }

    void listColumnOfNeverLooksAtPositionZero() {
        ListView view;
        putColumns(view, {0, 6});
        QCOMPARE(listColumnOf(view, COLUMN_ADDRESS), -1);
        QCOMPARE(listColumnOf(view, COLUMN_PING), 1);
        QCOMPARE(listColumnOf(view, COLUMN_MAP), -1);
    }

    // A divider dragged below 5 pixels: the column stays that narrow on screen, but what is
    // stored (and so saved) is its default width.
    void tooNarrowColumnIsStoredAsDefault() {
        ColumnTable table{};
        ListView view;
        prepareColumns(view, table);
        const int ping = listColumnOf(view, COLUMN_PING);
        view.setColumnWidthAt(ping, 3);
        captureColumnWidths(view, table);
        QCOMPARE(view.columnWidthAt(ping), 3);
        QCOMPARE(table[COLUMN_PING].width, 60);
    }

    // The list's owner captures on every width report; the reports that applying causes
    // must not read half-applied widths back into the table.
    void applyingIsNotCapturedHalfway() {
        ColumnTable table{};
        ListView view;
        prepareColumns(view, table);
        connect(&view, &ListView::columnsRearranged, [&] { captureColumnWidths(view, table); });
        for (ColumnState& column : table)
            column.width = 200;
        applyColumnWidths(view, table);
        QVERIFY(!widthsBeingApplied());
        QCOMPARE(widths(view), std::vector<int>(8, 200));
        QCOMPARE(tableWidths(table), std::vector<int>(8, 200));
    }

    void findRowByText_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("start");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("row");
        QTest::newRow("first match") << 0 << 0 << QByteArray("alpha") << 0;
        QTest::newRow("from start") << 0 << 1 << QByteArray("alpha") << 2;
        QTest::newRow("negative start is 0") << 0 << -1 << QByteArray("alpha") << 0;
        QTest::newRow("start above 100000 is 0") << 0 << 100001 << QByteArray("alpha") << 0;
        QTest::newRow("start 100000 is kept") << 0 << 100000 << QByteArray("alpha") << -1;
        QTest::newRow("start at row count") << 0 << 4 << QByteArray("beta") << -1;
        QTest::newRow("case-sensitive") << 0 << 0 << QByteArray("Alpha") << -1;
        QTest::newRow("other column") << 1 << 0 << QByteArray("x") << 1;
        QTest::newRow("column outside the list") << 2 << 0 << QByteArray() << -1;
        QTest::newRow("long cell by its first 127") << 0 << 0 << QByteArray(127, 'z') << 3;
        QTest::newRow("text over 127 never matches") << 0 << 0 << QByteArray(128, 'z') << -1;
    }
    void findRowByText() {
        QFETCH(int, column);
        QFETCH(int, start);
        QFETCH(QByteArray, text);
        ListView view;
        putColumns(view, {0, 1});
        ListModel& model = *view.listModel();
        for (const char* label : {"alpha", "beta", "alpha"})
            model.insertListRow(model.rowCount(), label);
        model.insertListRow(model.rowCount(), std::string(128, 'z'));
        model.setItemText(1, 1, "x");
        QTEST(orvane::findRowByText(view, column, start, text.toStdString()), "row");
    }
};

QTEST_MAIN(ListColumnsTest)
#include "tst_listcolumns.moc"

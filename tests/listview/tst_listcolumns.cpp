#include "listview/columns.h"
#include "listview/listview.h"
#include "listview/rowhelpers.h"
#include "listview/serverlistmodel.h"
#include "servers/serverlist.h"

#include <QHeaderView>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace orvane;

namespace {

using Logicals = std::vector<int>;

// The main server list: every logical column in the model, the header hiding the ones
// switched off.
struct MainList {
    ServerList servers;
    ServerListModel model{servers};
    ListView view{&model};

    QHeaderView& header() const { return *view.horizontalHeader(); }

    // The list as the user sees it: the logical columns of the shown headers, left to right.
    Logicals shown() const {
        Logicals logicals;
        for (int visual = 0; visual < header().count(); ++visual) {
            const int logical = header().logicalIndex(visual);
            if (!header().isSectionHidden(logical))
                logicals.push_back(logical);
        }
        return logicals;
    }

    // The on-screen widths of the shown columns, left to right.
    std::vector<int> widths() const {
        std::vector<int> result;
        for (const int logical : shown())
            result.push_back(header().sectionSize(logical));
        return result;
    }

    // Exactly these logical columns shown, each 50 pixels wide, set on the header directly
    // so the show rule is not used to build its own fixture.
    void showOnly(const Logicals& logicals) {
        for (int logical = 0; logical < COLUMN_COUNT; ++logical) {
            const bool shown =
                std::find(logicals.begin(), logicals.end(), logical) != logicals.end();
            header().setSectionHidden(logical, !shown);
            if (shown)
                header().resizeSection(logical, 50);
        }
    }

    // Start-up: the address column, then every switched-on column, then the widths.
    void prepare(ColumnTable& table) {
        setColumnShown(view, table, COLUMN_ADDRESS, true);
        for (int k = 1; k < COLUMN_COUNT; ++k)
            setColumnShown(view, table, k, table[std::size_t(k)].shown != 0);
        applyColumnWidths(view, table);
    }
};

std::vector<int> tableWidths(const ColumnTable& table) {
    std::vector<int> result;
    for (const ColumnState& column : table)
        result.push_back(column.width);
    return result;
}

} // namespace

class ListColumnsTest : public QObject {
    Q_OBJECT
private slots:
    // A column shown again stands between its shown neighbours with its stored width; the
    // columns already on screen keep theirs. Address is never hidden.
    void showAndHideKeepTheLogicalOrder_data() {
        QTest::addColumn<Logicals>("before");
        QTest::addColumn<int>("logical");
        QTest::addColumn<bool>("show");
        QTest::addColumn<Logicals>("after");
        QTest::newRow("between neighbours")
            << Logicals{0, 2, 5} << 3 << true << Logicals{0, 2, 3, 5};
        QTest::newRow("IP:Port after Address")
            << Logicals{0, 2, 5} << 1 << true << Logicals{0, 1, 2, 5};
        QTest::newRow("appended") << Logicals{0, 2, 5} << 7 << true << Logicals{0, 2, 5, 7};
        QTest::newRow("Address goes in front") << Logicals{2, 5} << 0 << true << Logicals{0, 2, 5};
        QTest::newRow("already there") << Logicals{0, 2, 5} << 5 << true << Logicals{0, 2, 5};
        QTest::newRow("hidden") << Logicals{0, 2, 3, 5} << 3 << false << Logicals{0, 2, 5};
        QTest::newRow("Address stays") << Logicals{0, 2, 5} << 0 << false << Logicals{0, 2, 5};
        QTest::newRow("no such column") << Logicals{0, 2, 5} << 8 << true << Logicals{0, 2, 5};
    }
    void showAndHideKeepTheLogicalOrder() {
        QFETCH(Logicals, before);
        QFETCH(int, logical);
        QFETCH(bool, show);
        QFETCH(Logicals, after);
        MainList list;
        list.showOnly(before);
        ColumnTable table{};

        setColumnShown(list.view, table, logical, show);

        QCOMPARE(list.shown(), after);
        for (std::size_t position = 0; position < after.size(); ++position) {
            const int shown = after[position];
            const bool isNew = std::find(before.begin(), before.end(), shown) == before.end();
            QCOMPARE(list.header().sectionSize(shown),
                     isNew ? COLUMN_INFO[std::size_t(shown)].defaultWidth : 50);
            if (shown != COLUMN_ADDRESS)
                QCOMPARE(listColumnOf(list.view, shown), int(position));
        }
        if (!show && logical < COLUMN_COUNT && logical != COLUMN_ADDRESS)
            QCOMPARE(listColumnOf(list.view, logical), -1);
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
        MainList list;
        list.prepare(table);
        QTEST(list.shown(), "columns");
        QTEST(list.widths(), "onScreen");
        QTEST(tableWidths(table), "table");
        captureColumnWidths(list.view, table);
        QTEST(tableWidths(table), "table");
    }

    // The user switches "Map" off and on: it comes back between its shown neighbours with
    // the width it had at the last capture, and is nowhere in the list meanwhile.
    void hiddenMapComesBackInPlaceWithItsWidth() {
        ColumnTable table{};
        table[COLUMN_NAME].shown = 0;
        MainList list;
        list.prepare(table);
        list.header().resizeSection(COLUMN_MAP, 99);
        captureColumnWidths(list.view, table);

        table[COLUMN_MAP].shown = 0;
        setColumnShown(list.view, table, COLUMN_MAP, false);
        QCOMPARE(list.shown(), (Logicals{0, 1, 4, 5, 6, 7}));
        QCOMPARE(listColumnOf(list.view, COLUMN_MAP), -1);
        QCOMPARE(listColumnOf(list.view, COLUMN_MOD), 2);
        captureColumnWidths(list.view, table);
        QCOMPARE(table[COLUMN_MAP].width, 99);

        table[COLUMN_MAP].shown = 1;
        setColumnShown(list.view, table, COLUMN_MAP, true);
        QCOMPARE(list.shown(), (Logicals{0, 1, 3, 4, 5, 6, 7}));
        QCOMPARE(listColumnOf(list.view, COLUMN_MAP), 2);
        QCOMPARE(list.header().sectionSize(COLUMN_MAP), 99);
    }

    // Position 0 is Address by definition: it is never looked up.
    void listColumnOfCountsShownColumnsOnly() {
        MainList list;
        list.showOnly({0, 6});
        QCOMPARE(listColumnOf(list.view, COLUMN_ADDRESS), -1);
        QCOMPARE(listColumnOf(list.view, COLUMN_PING), 1);
        QCOMPARE(listColumnOf(list.view, COLUMN_MAP), -1);
        QCOMPARE(listColumnOf(list.view, COLUMN_COUNT), -1);
    }

    // A divider dragged outside 5..1600 pixels: the column stays that wide on screen, but
    // what is stored (and so saved) is its default width.
    void capturedWidthIsChecked_data() {
        QTest::addColumn<int>("onScreen");
        QTest::addColumn<int>("stored");
        QTest::newRow("too narrow") << 3 << 60;
        QTest::newRow("narrowest") << 5 << 5;
        QTest::newRow("widest") << 1600 << 1600;
        QTest::newRow("too wide") << 1601 << 60;
    }
    void capturedWidthIsChecked() {
        QFETCH(int, onScreen);
        ColumnTable table{};
        MainList list;
        list.prepare(table);
        list.header().resizeSection(COLUMN_PING, onScreen);
        captureColumnWidths(list.view, table);
        QCOMPARE(list.header().sectionSize(COLUMN_PING), onScreen);
        QTEST(table[COLUMN_PING].width, "stored");
    }

    // The list's owner captures on every width report; applying the stored widths and
    // showing a column are no such report, so half-applied widths are never read back.
    // A divider the user drags is one.
    void onlyTheUsersWidthsAreCaptured() {
        ColumnTable table{};
        table[COLUMN_MAP].shown = 0;
        MainList list;
        list.prepare(table);
        connect(&list.view, &ListView::columnsRearranged,
                [&] { captureColumnWidths(list.view, table); });
        for (ColumnState& column : table)
            column.width = 200;
        applyColumnWidths(list.view, table);
        QCOMPARE(list.widths(), std::vector<int>(7, 200));
        QCOMPARE(tableWidths(table), std::vector<int>(8, 200));

        table[COLUMN_MAP].width = 77;
        table[COLUMN_MAP].shown = 1;
        setColumnShown(list.view, table, COLUMN_MAP, true);
        QCOMPARE(list.header().sectionSize(COLUMN_MAP), 77);
        QCOMPARE(tableWidths(table), (std::vector<int>{200, 200, 200, 77, 200, 200, 200, 200}));

        list.header().resizeSection(COLUMN_NAME, 150);
        QCOMPARE(table[COLUMN_NAME].width, 150);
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
        view.insertColumn(0, "Player", 50);
        view.insertColumn(1, "Value", 50);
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

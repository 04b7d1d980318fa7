// The store of servers: its rows, the address index replies find them by, and what the
// lists on screen keep through its changes.

#include "listview/listview.h"
#include "listview/serverlistmodel.h"
#include "servers/serverlist.h"

#include <QHeaderView>
#include <QTest>

#include <functional>

using namespace orvane;

namespace {

std::shared_ptr<ServerEntry> server(const std::string& address) {
    auto entry = std::make_shared<ServerEntry>();
    entry->address = address;
    return entry;
}

// Rows a, b, c, d with addresses A, B, A, C.
void fill(ServerList& list) {
    list.reset({{"a", server("A")}, {"b", server("B")}, {"c", server("A")}, {"d", server("C")}});
}

} // namespace

class ServerListTest : public QObject {
    Q_OBJECT
private slots:
    // Every change leaves the index right, the rows of an address in their order.
    void addressIndexFollowsEveryChange_data() {
        QTest::addColumn<std::function<void(ServerList&)>>("change");
        QTest::addColumn<std::vector<int>>("rowsOfA");
        QTest::addColumn<std::vector<int>>("rowsOfC");
        using Change = std::function<void(ServerList&)>;
        QTest::newRow("as filled")
            << Change([](ServerList&) {}) << std::vector<int>{0, 2} << std::vector<int>{3};
        QTest::newRow("insert at the top")
            << Change([](ServerList& l) { l.insert(0, "x", server("C")); })
            << std::vector<int>{1, 3} << std::vector<int>{0, 4};
        QTest::newRow("remove two") << Change([](ServerList& l) { l.remove(0, 2); })
                                    << std::vector<int>{0} << std::vector<int>{1};
        QTest::newRow("move down") << Change([](ServerList& l) { l.move(0, 3); })
                                   << std::vector<int>{1, 3} << std::vector<int>{2};
        QTest::newRow("move up") << Change([](ServerList& l) { l.move(3, 0); })
                                 << std::vector<int>{1, 3} << std::vector<int>{0};
        QTest::newRow("new record") << Change([](ServerList& l) { l.replace(2, "c", server("")); })
                                    << std::vector<int>{0} << std::vector<int>{3};
        QTest::newRow("address found") << Change([](ServerList& l) { l.setAddress(1, "C"); })
                                       << std::vector<int>{0, 2} << std::vector<int>{1, 3};
        QTest::newRow("emptied") << Change([](ServerList& l) { l.reset(); }) << std::vector<int>{}
                                 << std::vector<int>{};
        QTest::newRow("appended") << Change([](ServerList& l) { l.append("e", server("A")); })
                                  << std::vector<int>{0, 2, 4} << std::vector<int>{3};
        QTest::newRow("rows 0, 2 and 3 removed") << Change([](ServerList& l) {
            l.removeRows({3, 0, 2, 2});
        }) << std::vector<int>{} << std::vector<int>{};
        QTest::newRow("rows 1 and 2 removed") << Change([](ServerList& l) {
            l.removeRows({2, 1});
        }) << std::vector<int>{0} << std::vector<int>{1};
    }
    void addressIndexFollowsEveryChange() {
        QFETCH(std::function<void(ServerList&)>, change);
        ServerList list;
        fill(list);
        QCOMPARE(list.rowsWithAddress("A"), (std::vector<int>{0, 2})); // built before the change
        change(list);
        QTEST(list.rowsWithAddress("A"), "rowsOfA");
        QTEST(list.rowsWithAddress("C"), "rowsOfC");
        QVERIFY(list.rowsWithAddress("").empty());
        // The row a request was made for changes only the way to the answer, whether it
        // is right, another row or gone.
        for (int likely = -1; likely <= list.count(); ++likely) {
            QTEST(list.rowsWithAddress("A", likely), "rowsOfA");
            QTEST(list.rowsWithAddress("C", likely), "rowsOfC");
        }
    }

    // Row changes under a hold are told when it ends, a run of neighbours at a time, and
    // before anything that changes the rows' number or order, with the rows they had.
    void heldChangesAreToldAsRuns_data() {
        QTest::addColumn<std::function<void(ServerList&)>>("change");
        QTest::addColumn<QStringList>("told");
        using Change = std::function<void(ServerList&)>;
        // "|" marks the end of the hold's scope: what follows was told as it ended.
        QTest::newRow("runs, in order, each row once") << Change([](ServerList& l) {
            for (int row : {3, 1, 2, 5, 2, 9})
                l.entryChanged(row);
        }) << QStringList{"|", "changed 1-3", "changed 5-5"};
        QTest::newRow("an address found is a change") << Change([](ServerList& l) {
            l.setAddress(4, "D");
            l.entryChanged(5);
        }) << QStringList{"|", "changed 4-5"};
        QTest::newRow("nested holds tell at the outer end") << Change([](ServerList& l) {
            const ServerList::HeldChanges inner(l);
            l.entryChanged(0);
        }) << QStringList{"|", "changed 0-0"};
        QTest::newRow("told on demand, the rest held on") << Change([](ServerList& l) {
            l.entryChanged(0);
            l.tellHeldChanges();
            l.entryChanged(1);
        }) << QStringList{"changed 0-0", "|", "changed 1-1"};
        QTest::newRow("before a removal") << Change([](ServerList& l) {
            l.entryChanged(4);
            l.remove(1);
            l.entryChanged(3); // the row that was 4
        }) << QStringList{"changed 4-4", "remove 1-1", "|", "changed 3-3"};
        QTest::newRow("before an insertion") << Change([](ServerList& l) {
            l.entryChanged(0);
            l.insert(0, "x", server("X"));
        }) << QStringList{"changed 0-0", "insert 0-0", "|"};
        QTest::newRow("before a move") << Change([](ServerList& l) {
            l.entryChanged(5);
            l.move(5, 0);
        }) << QStringList{"changed 5-5", "move 5-0", "|"};
        QTest::newRow("nothing changed, nothing told")
            << Change([](ServerList&) {}) << QStringList{"|"};
    }
    void heldChangesAreToldAsRuns() {
        QFETCH(std::function<void(ServerList&)>, change);
        ServerList list;
        list.reset({{"a", server("A")}, {"b", server("B")}, {"c", server("C")},
                    {"d", server("D")}, {"e", server("E")}, {"f", server("F")}});
        QStringList told;
        const auto log = [&told](const char* what, int first, int last) {
            told << QStringLiteral("%1 %2-%3").arg(QLatin1String(what)).arg(first).arg(last);
        };
        connect(&list, &ServerList::rowsChanged, this,
                [&](int first, int last) { log("changed", first, last); });
        connect(&list, &ServerList::rowsAboutToBeRemoved, this,
                [&](int first, int last) { log("remove", first, last); });
        connect(&list, &ServerList::rowsAboutToBeInserted, this,
                [&](int first, int last) { log("insert", first, last); });
        connect(&list, &ServerList::rowAboutToBeMoved, this,
                [&](int from, int to) { log("move", from, to); });
        {
            const ServerList::HeldChanges held(list);
            change(list);
            told << QStringLiteral("|");
        }
        QTEST(told, "told");

        // Without a hold a change is told at once.
        told.clear();
        list.entryChanged(2);
        QCOMPARE(told, QStringList{"changed 2-2"});
    }

    // An index built over several steps is used only when nothing changed in between.
    void indexBuiltInSteps() {
        ServerList list;
        fill(list);
        list.beginIndexBuild();
        for (int row = 0; row < list.count(); ++row)
            list.indexRow(row);
        list.finishIndexBuild();
        QCOMPARE(list.rowsWithAddress("A"), (std::vector<int>{0, 2}));

        list.beginIndexBuild();
        list.indexRow(0);
        list.indexRow(1);
        list.remove(0);
        list.indexRow(1);
        list.indexRow(2);
        list.finishIndexBuild();
        QCOMPARE(list.rowsWithAddress("A"), std::vector<int>{1});
        QCOMPARE(list.rowsWithAddress("C"), std::vector<int>{2});
    }

    // A row without a record gets an empty one; rowOf finds a record's row until it goes.
    void recordsOfRows() {
        ServerList list;
        list.append("x", nullptr);
        QCOMPARE(list.entry(0).address, std::string());
        fill(list);
        const ServerEntry* third = &list.entry(2);
        QCOMPARE(list.rowOf(third), 2);
        list.move(2, 0);
        QCOMPARE(list.rowOf(third), 0);
        list.remove(0);
        QCOMPARE(list.rowOf(third), -1);
    }

    // Reading the list again keeps the columns the user hid and sized.
    void viewsKeepTheirColumnsThroughAReset() {
        ServerList list;
        ServerListModel model(list);
        ListView view(&model);
        view.setColumnHidden(COLUMN_MAP, true);
        view.setColumnWidth(COLUMN_NAME, 222);
        fill(list);
        list.reset({{"z", server("Z")}});
        QVERIFY(view.isColumnHidden(COLUMN_MAP));
        QCOMPARE(view.columnWidth(COLUMN_NAME), 222);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.cellText(0, COLUMN_IP_PORT), std::string("Z"));
    }
};

QTEST_MAIN(ServerListTest)
#include "tst_serverlist.moc"

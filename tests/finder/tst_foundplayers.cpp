// The finder's records and its matching, without a window: what a find makes or renews,
// what the counters say, what a scan drops, and which names the masks find.
#include "finder/foundplayers.h"
#include "finder/playermatch.h"

#include <QTest>

#include <algorithm>
#include <random>
#include <utility>

using namespace orvane;

class FoundPlayersTest : public QObject {
    Q_OBJECT
private slots:
    void recordsAndCounters() {
        FoundPlayers records;
        records.beginScan();
        records.recordFind("Bob", "*bob*", "home", "de_dust2", "3/16");
        // One record adds 416 bytes to the allocation counter and each mask it holds adds 132, so
        // the first find counts 416 + 132.
        QCOMPARE(records.bytesAllocated(), 416 + 132);
        // The same player by another mask: one record, two masks; on another server: two.
        records.recordFind("Bob", "b?b", "home", "de_nuke", "4/16");
        // A mask the record already holds is not added again, and the map follows the latest find:
        // de_dust2 becomes de_nuke.
        records.recordFind("Bob", "*bob*", "home", "de_nuke", "4/16");
        records.recordFind("Bob", "*bob*", "away", "cs_office", "1/8");
        QCOMPARE(records.size(), std::size_t(2));
        const FoundPlayer* home = records.find("Bob", "home");
        QVERIFY(home);
        QCOMPARE(home->masks, (std::vector<std::string>{"*bob*", "b?b"}));
        QCOMPARE(home->map, std::string("de_nuke"));
        // Two records and three masks (two at home, one away) give 2 * 416 + 3 * 132 = 1228.
        QCOMPARE(records.bytesAllocated(), 2 * 416 + 3 * 132);
        // Every record was found since beginScan, so nothing is dropped.
        QVERIFY(records.dropUnseen().empty());

        // The next scan sees Bob at home only: the other record goes, with its mask.
        records.beginScan();
        records.recordFind("Bob", "*bob*", "home", "de_nuke", "4/16");
        // Only the away record was not found again since beginScan; dropUnseen hands it back and
        // removes it from the records.
        const std::vector<FoundPlayer> dropped = records.dropUnseen();
        QCOMPARE(dropped.size(), std::size_t(1));
        QCOMPARE(dropped[0].server, std::string("away"));
        // The freed counter grows by exactly what the away record and its one mask added when they
        // were made.
        QCOMPARE(records.bytesFreed(), 416 + 132);
        QVERIFY(!records.find("Bob", "away"));
    }

    // Texts longer than their fields are cut, and the cut texts identify the record.
    void longTextsAreCut() {
        FoundPlayers records;
        records.recordFind(std::string(300, 'n'), "*", std::string(100, 's'), std::string(90, 'm'),
                           std::string(20, '9'));
        const FoundPlayer& record = records.records().front();
        // Each text keeps at most its field's length: 300 characters become 127, 100 and 90 become
        // 63, and 20 become 15.
        QCOMPARE(record.name.size(), std::size_t(127));
        QCOMPARE(record.server.size(), std::size_t(63));
        QCOMPARE(record.map.size(), std::size_t(63));
        QCOMPARE(record.playersText.size(), std::size_t(15));
        // The lookup uses the cut texts, so find compares against what is stored and not against
        // what was passed in.
        QVERIFY(records.find(std::string(127, 'n'), std::string(63, 's')));
    }

    // Whatever order the finds come in, the records are in the found list's order; a next
    // scan that drops some and brings others in that order keeps it.
    void recordsKeepTheListOrder() {
        using Pair = std::pair<std::string, std::string>;
        // The expected order comes from foundRowBefore itself, so the test checks that records
        // follow that ordering rather than any fixed list.
        const auto sorted = [](std::vector<Pair> pairs) {
            std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
                return foundRowBefore(a.first, a.second, b.first, b.second);
            });
            return pairs;
        };
        const auto held = [](const FoundPlayers& records) {
            std::vector<Pair> pairs;
            for (const FoundPlayer& record : records.records())
                pairs.emplace_back(record.name, record.server);
            return pairs;
        };
        // Names that differ only in case and equal names on both servers make the expected order
        // depend on how foundRowBefore breaks ties, not only on plain name order.
        const std::vector<Pair> first = {{"bob", "a"}, {"Bob", "a"},   {"BOB", "b"},
                                         {"bob", "b"}, {"alice", "b"}, {"Zed", "a"},
                                         {"zed", "a"}, {"_x", "a"},    {"Bobby", "a"},
                                         {"bo", "b"},  {"[X]", "b"},   {"alice", "a"}};
        // This list keeps three of the first scan's pairs and brings in new ones, so one scan both
        // inserts and drops records.
        const std::vector<Pair> second = {{"Bob", "a"},  {"aaron", "b"}, {"bob", "b"},
                                          {"Bobo", "a"}, {"zed", "a"},   {"zz", "b"}};
        // Twenty fixed seeds make every shuffle repeatable while still trying many insertion
        // orders.
        for (unsigned seed = 0; seed < 20; ++seed) {
            std::vector<Pair> shuffled = first;
            std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
            FoundPlayers records;
            records.beginScan();
            for (const auto& [name, server] : shuffled)
                records.recordFind(name, "*", server, "", "");
            QCOMPARE(held(records), sorted(first));

            records.beginScan();
            for (const auto& [name, server] : sorted(second))
                records.recordFind(name, "*", server, "", "");
            // The dropped records are not checked here, only the order of the records that remain.
            records.dropUnseen();
            QCOMPARE(held(records), sorted(second));
        }
    }

    void matching_data() {
        QTest::addColumn<QStringList>("masks");
        QTest::addColumn<QStringList>("finds");
        // Each expected find is written as "name|mask", in the order matchPlayers returns them.
        QTest::newRow("case folded both ways")
            << QStringList{"*BOB*"} << QStringList{"Bobby|*bob*", "xBOBx|*bob*"};
        QTest::newRow("one character") << QStringList{"ali?e"} << QStringList{"Alice|ali?e"};
        // The finds come by server: Bobby on server a with both masks, then xBOBx on server b.
        QTest::newRow("two masks, two finds")
            << QStringList{"*bob*", "bobby"}
            << QStringList{"Bobby|*bob*", "Bobby|bobby", "xBOBx|*bob*"};
        // An empty mask matches only an empty name, and no server has one.
        QTest::newRow("empty mask finds nothing") << QStringList{""} << QStringList{};
        // Without a wildcard the mask has to equal the whole folded name, so "bob" finds neither
        // Bobby nor xBOBx.
        QTest::newRow("no wildcard: the whole name") << QStringList{"bob"} << QStringList{};
    }
    void matching() {
        QFETCH(QStringList, masks);
        std::vector<std::string> maskTexts;
        for (const QString& mask : masks)
            maskTexts.push_back(mask.toStdString());
        const std::vector<ServerPlayers> servers = {{"a", {"Bobby", "Alice"}, "", ""},
                                                    {"b", {"xBOBx", "Zed"}, "", ""}};
        QStringList finds;
        for (const PlayerFind& find : matchPlayers(servers, maskTexts))
            finds << QString::fromStdString(find.name + "|" + find.mask);
        QTEST(finds, "finds");
    }
};

QTEST_MAIN(FoundPlayersTest)
#include "tst_foundplayers.moc"

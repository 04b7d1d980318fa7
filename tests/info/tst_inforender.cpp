// The info window's title and tables drawn from stored replies: the texts, the in-place
// update (which rows and cells are written), and replies that list more than fits.

#include "core/querydialect.h"
#include "core/serverentry.h"
#include "info/inforender.h"
#include "info/listtable.h"
#include "listview/listmodel.h"
#include "testserver/encoder.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace orvane;

namespace {

std::vector<std::uint8_t> playersReply(const std::vector<testserver::PlayerInfo>& players) {
    return testserver::encodePlayers(players);
}

// A table with the info window's player columns, and what its redraws did to it.
struct Table {
    explicit Table(std::vector<std::string> headers) {
        for (const std::string& header : headers)
            model.insertListColumn(model.columnCount(), header);
    }
    QStringList rows() const {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model.columnCount(); ++column)
                cells << QString::fromStdString(model.itemText(row, column));
            out << cells.join('|');
        }
        return out;
    }
    ListModel model;
    ListTable table{model};
    QSignalSpy written{&model, &ListModel::dataChanged};
    QSignalSpy inserted{&model, &ListModel::rowsInserted};
    QSignalSpy removed{&model, &ListModel::rowsRemoved};
    void forget() {
        written.clear();
        inserted.clear();
        removed.clear();
    }
};

Table playerTable() {
    return Table({"Players", "Kills", "Time"});
}

ServerEntry answeredEntry(int detailsPlayers, std::vector<testserver::PlayerInfo> players) {
    ServerEntry entry;
    entry.address = "127.0.0.5:27015";
    entry.answered = true;
    entry.map = "de_dust2";
    entry.players = detailsPlayers;
    entry.maxPlayers = 16;
    entry.playersReply = playersReply(players);
    return entry;
}

} // namespace

class InfoRenderTest : public QObject {
    Q_OBJECT
private slots:
    void connectedTime_data() {
        QTest::addColumn<float>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0f << "00:00:00";
        QTest::newRow("cut, not rounded") << 59.9f << "00:00:59";
        QTest::newRow("one hour") << 3600.0f << "01:00:00";
        QTest::newRow("1:02:05.9") << 3725.9f << "01:02:05";
        QTest::newRow("a day and more") << 90061.0f << "25:01:01";
        QTest::newRow("100 hours") << 360000.0f << "100:00:00";
        QTest::newRow("negative") << -61.5f << "00:01:01";
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << "00:00:00";
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << "596523:14:07";
        QTest::newRow("huge negative") << -1e30f << "596523:14:07";
    }
    void connectedTime() {
        QFETCH(float, seconds);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(connectedTimeText(seconds)), text);
    }

    // The title by the label and the replies; the player table is drawn or left alone.
    void title_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("detailsPlayers");
        QTest::addColumn<int>("listed");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("rows");
        const QString map = "Map - de_dust2, players - %1, spectators - %2, max players - 16";
        QTest::newRow("spectators") << "home" << 5 << 3 << true << map.arg(5).arg(2) << 3;
        QTest::newRow("more listed than counted")
            << "home" << 5 << 7 << true << map.arg(5).arg(-2) << 7;
        // A players reply draws whether or not the latest cycle got the details.
        QTest::newRow("not answered") << "home" << 2 << 2 << false << map.arg(2).arg(0) << 2;
        QTest::newRow("no players reply") << "home" << 5 << -1 << true << "home - no info" << 0;
        QTest::newRow("local: the address")
            << "Local" << 5 << -1 << true << "127.0.0.5:27015 - no info" << 0;
        // Switched off: the title names it, and the table keeps the old rows.
        QTest::newRow("slashes") << "//10.0.0.7:27015" << 5 << 3 << true
                                 << "10.0.0.7:27015 - no info" << 1;
        QTest::newRow("no label: title kept, table emptied") << "" << 5 << 3 << true << "" << 0;
    }
    void title() {
        QFETCH(QString, label);
        QFETCH(int, detailsPlayers);
        QFETCH(int, listed);
        QFETCH(bool, answered);
        QFETCH(QString, title);
        QFETCH(int, rows);
        std::vector<testserver::PlayerInfo> players;
        for (int i = 0; i < listed; ++i)
            players.push_back({"p" + std::to_string(i), i, 1.0f});
        ServerEntry entry = answeredEntry(detailsPlayers, players);
        entry.answered = answered;
        if (listed < 0)
            entry.playersReply.clear();
        Table table = playerTable();
        table.model.insertListRow(0, "old");
        const std::optional<std::string> drawn =
            renderPlayers(label.toStdString(), entry, legacyDialect(), table.table);
        QCOMPARE(QString::fromStdString(drawn.value_or("")), title);
        QCOMPARE(table.model.rowCount(), rows);
    }

    // Rows are found by name: what did not change is not written, a changed cell alone is
    // written, a new name goes to the end, a name gone loses its row.
    void inPlace() {
        Table table = playerTable();
        ServerEntry entry =
            answeredEntry(3, {{"Alice", -3, 3725.9f}, {"Bob", 7, 59.9f}, {"Cy", 0, 0}});
        renderPlayers("home", entry, legacyDialect(), table.table);
        QCOMPARE(table.rows(),
                 QStringList({"Alice|-3|01:02:05", "Bob|7|00:00:59", "Cy|0|00:00:00"}));

        table.forget();
        renderPlayers("home", entry, legacyDialect(), table.table);
        QCOMPARE(table.written.size() + table.inserted.size() + table.removed.size(), 0);

        entry.playersReply =
            playersReply({{"Alice", -3, 3725.9f}, {"Bob", 8, 59.9f}, {"Cy", 0, 0}});
        table.forget();
        renderPlayers("home", entry, legacyDialect(), table.table);
        QCOMPARE(table.written.size(), 1);
        QCOMPARE(table.written.first().at(0).toModelIndex(), table.model.index(1, 1));
        QCOMPARE(table.inserted.size() + table.removed.size(), 0);

        // Bob renamed, Alice gone; a name twice shares its row, with the later values. The
        // two rows gone are next to each other and go at once.
        entry.playersReply = playersReply({{"Bobby", 8, 59.9f}, {"Cy", 0, 0}, {"Cy", 4, 60}});
        table.forget();
        renderPlayers("home", entry, legacyDialect(), table.table);
        QCOMPARE(table.rows(), QStringList({"Cy|4|00:01:00", "Bobby|8|00:00:59"}));
        QCOMPARE(table.inserted.size(), 1);
        QCOMPARE(table.removed.size(), 1);
        QCOMPARE(table.removed.first().at(1).toInt(), 0);
        QCOMPARE(table.removed.first().at(2).toInt(), 1);
    }

    // Names and values are cut to 63 bytes; a rule without a name adds no row; a stored
    // reply of another kind empties the table.
    void rules() {
        Table table({"Server rule ", "Value"});
        ServerEntry entry;
        entry.address = "127.0.0.5:27015";
        const std::string longText(80, 'v');
        entry.rulesReply = testserver::encodeRules(std::vector<testserver::RuleInfo>{
            {"mp_timelimit", "30"}, {"", "lost"}, {longText, longText}});
        renderRules("home", entry, legacyDialect(), table.table);
        const QString cut = QString(63, 'v');
        QCOMPARE(table.rows(), QStringList({"mp_timelimit|30", cut + '|' + cut}));

        entry.rulesReply.clear();
        renderRules("home", entry, legacyDialect(), table.table);
        QCOMPARE(table.model.rowCount(), 0);
    }

    // A reply listing more records than the tables take fills them and no more; the
    // records that do not fit the reply are not read.
    void hostileCounts() {
        std::vector<testserver::PlayerInfo> players;
        for (int i = 0; i < 100; ++i)
            players.push_back({std::to_string(i), i, 1.0f});
        ServerEntry entry = answeredEntry(5, players);
        Table table = playerTable();
        renderPlayers("home", entry, legacyDialect(), table.table);
        QCOMPARE(table.model.rowCount(), int(PLAYER_ROWS_MAX));
        QCOMPARE(table.model.itemText(63, 0), std::string("63"));

        // Every name of one byte, then names of two: more than 300 rules fit the reply.
        std::vector<testserver::RuleInfo> many;
        for (int i = 1; i < 256; ++i)
            many.push_back({std::string(1, char(i)), ""});
        for (int i = 1; i < 60; ++i)
            many.push_back({"z" + std::string(1, char(i)), ""});
        entry.rulesReply = testserver::encodeRules(many);
        Table rules({"Server rule ", "Value"});
        renderRules("home", entry, legacyDialect(), rules.table);
        QCOMPARE(rules.model.rowCount(), int(RULE_ROWS_MAX));

        // Joined from pieces, a Steam rules reply lists every rule: 3,000 here, and as
        // many as a 64 KB reply holds at most (three bytes a rule, two-byte names unique
        // over 16,000 of them).
        for (int total : {3000, 16000}) {
            std::vector<testserver::RuleInfo> joined;
            for (int i = 0; i < total; ++i)
                joined.push_back({total == 3000 ? "rule_" + std::to_string(i)
                                                : std::string{char(1 + i % 250), char(1 + i / 250)},
                                  ""});
            entry.rulesReply = testserver::encodeRules(joined);
            QVERIFY(entry.rulesReply.size() > 1024);
            renderRules("home", entry, steamDialect(), rules.table);
            QCOMPARE(rules.model.rowCount(), total);
        }
        QCOMPARE(ruleRowsMax(64 * 1024), std::size_t(21843));

        testserver::Faults lie;
        lie.lieCount = true;
        entry.playersReply =
            testserver::encodePlayers(std::vector<testserver::PlayerInfo>{{"Alice", 1, 1}}, lie);
        const std::optional<std::string> title =
            renderPlayers("home", entry, legacyDialect(), table.table);
        // The count runs on past the reply into the zeros of the reply area: nameless
        // records, which share one row.
        QCOMPARE(table.rows(), QStringList({"Alice|1|00:00:01", "|0|00:00:00"}));
        QCOMPARE(QString::fromStdString(*title),
                 "Map - de_dust2, players - 5, spectators - -6, max players - 16");
    }
};

QTEST_MAIN(InfoRenderTest)
#include "tst_inforender.moc"

#include "core/serverentry.h"
#include "listview/columns.h"
#include "listview/displaytext.h"
#include "listview/listview.h"
#include "refresh/rowupdate.h"
#include "store/settings.h"

#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

using namespace orvane;

namespace {

struct Details {
    std::string name = "Dust Town";
    std::string map = "de_dust2";
    std::string gameDir = "cstrike";
    int players = 10;
    int maxPlayers = 16;
    char type = 'd';
    char os = 'l';
    int passworded = 0;
};

// A stored details reply laid out as a server sends it.
ReplyArea detailsReply(const Details& d) {
    std::string bytes = "\xFF\xFF\xFF\xFFm";
    for (const std::string& text :
         {std::string("10.0.0.1:27015"), d.name, d.map, d.gameDir, std::string("Counter-Strike")})
        bytes += text + '\0';
    bytes += char(d.players);
    bytes += char(d.maxPlayers);
    bytes += char(47); // protocol
    bytes += d.type;
    bytes += d.os;
    bytes += char(d.passworded);
    ReplyArea area{};
    std::memcpy(area.data(), bytes.data(), bytes.size());
    return area;
}

struct Icons {
    int row;
    char os;
    char type;
    int passworded;
    int freeSlots;
};

// The main list with every column shown, its rows, and what the updater hands out.
struct MainList {
    ListView view;
    Settings settings;
    RowUpdater updater{view, settings};
    std::vector<Icons> iconsSet;
    std::vector<int> iconsCleared;
    std::vector<std::string> tooltips;
    std::vector<int> connects; // rows

    MainList() {
        setColumnShown(view, settings.columnTable, COLUMN_ADDRESS, true, {});
        for (int k = 1; k < COLUMN_COUNT; ++k)
            setColumnShown(view, settings.columnTable, k, true, {});
        updater.setRowIcons = [this](int row, char os, char type, int passworded, int free) {
            iconsSet.push_back({row, os, type, passworded, free});
        };
        updater.clearRowIcons = [this](int row) { iconsCleared.push_back(row); };
        updater.setTrayTooltip = [this](const std::string& tip) { tooltips.push_back(tip); };
        updater.sendCommand = [this](int command, int row) {
            QCOMPARE(command, 32777);
            connects.push_back(row);
        };
    }

    std::shared_ptr<ServerEntry> addRow(const std::string& label, const Details& details) {
        auto entry = std::make_shared<ServerEntry>();
        entry->address = "10.0.0.1:27015";
        entry->detailsReply = detailsReply(details);
        view.listModel()->insertListRow(view.listModel()->rowCount(), label, entry);
        return entry;
    }

    void hide(int logical) {
        settings.columnTable[std::size_t(logical)].shown = 0;
        setColumnShown(view, settings.columnTable, logical, false, {});
    }

    std::string cell(int row, int logical) const {
        const int position = logical == COLUMN_ADDRESS ? 0 : listColumnOf(view, logical);
        return position < 0 ? "(hidden)" : view.listModel()->itemText(row, position);
    }
};

} // namespace

class RowUpdateTest : public QObject {
    Q_OBJECT
private slots:
    void writesTheRowFromItsRecord() {
        MainList list;
        Details d;
        d.os = 'w';
        d.passworded = 1;
        const auto entry = list.addRow("cs.example.net", d);
        list.view.setRowSelected(0, true);

        list.updater.updateRow(0, 47);

        const std::vector<std::string> cells = {
            "cs.example.net", "10.0.0.1:27015", "Dust Town", "de_dust2",
            "cstrike",        "10/16",          "47",        ""};
        for (int k = 0; k < COLUMN_COUNT; ++k)
            QCOMPARE(list.cell(0, k), cells[std::size_t(k)]);
        QCOMPARE(entry->players, 10);
        QCOMPARE(entry->maxPlayers, 16);
        QCOMPARE(entry->passworded, 1);
        QCOMPARE(entry->status, std::string("47"));
        QCOMPARE(list.iconsSet.size(), std::size_t(1));
        QCOMPARE(list.iconsSet[0].os, 'w');
        QCOMPARE(list.iconsSet[0].type, 'd');
        QCOMPARE(list.iconsSet[0].passworded, 1);
        QCOMPARE(list.iconsSet[0].freeSlots, 6);
        QCOMPARE(list.tooltips,
                 std::vector<std::string>{"Server: cs.example.net\nMap: de_dust2\nPlayers: 10/16"});

        // -1 keeps the status the row has.
        list.updater.updateRow(0, -1);
        QCOMPARE(entry->status, std::string("47"));
        QCOMPARE(list.cell(0, COLUMN_PING), std::string("47"));
    }

    // Only the first selected row speaks for the tray.
    void tooltipOnlyForTheFirstSelectedRow() {
        MainList list;
        list.addRow("a", {});
        list.addRow("b", {});
        list.addRow("c", {});
        list.view.setRowSelected(1, true);
        list.view.setRowSelected(2, true);
        list.updater.updateAllRows();
        QCOMPARE(list.tooltips,
                 std::vector<std::string>{"Server: b\nMap: de_dust2\nPlayers: 10/16"});
    }

    // The tray holds 63 characters; the tooltip is cut without leaving half a character.
    void cutText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("cut");
        const QByteArray a62(62, 'a'), a61(61, 'a');
        QTest::newRow("short") << QByteArray("Server: x") << QByteArray("Server: x");
        QTest::newRow("ascii") << QByteArray(70, 'a') << QByteArray(63, 'a');
        QTest::newRow("2-byte across the cut") << a62 + "\xC3\xBC" << a62;
        QTest::newRow("2-byte ending at the cut") << a61 + "\xC3\xBC" + "b" << a61 + "\xC3\xBC";
        QTest::newRow("3-byte across the cut") << a61 + "\xE2\x82\xAC" << a61;
        QTest::newRow("4-byte across the cut") << a61 + "\xF0\x9F\x98\x80" << a61;
        QTest::newRow("windows-1252 cut at the byte") << a61 + "\xFC\xFC\xFC" << a61 + "\xFC\xFC";
        QTest::newRow("stray continuation bytes") << a61 + "\x82\x82\x82" << a61 + "\x82\x82";
    }
    void cutText() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, cut);
        QCOMPARE(QByteArray::fromStdString(orvane::cutText(text.toStdString(), 63)), cut);
    }

    void longTooltipIsCut() {
        MainList list;
        list.addRow(std::string(54, 'a') + "\xC3\xBC", {});
        list.view.setRowSelected(0, true);
        list.updater.updateRow(0, 5);
        QCOMPARE(list.tooltips, std::vector<std::string>{"Server: " + std::string(54, 'a')});
    }

    // The connect command clears the auto-connect settings of every row before anything
    // else, as the main window does; with that, one update fires at most one connect.
    void autoConnect_data() {
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("maxPlayers");
        QTest::addColumn<int>("autoMinPlayers");
        QTest::addColumn<int>("autoWhenPossible");
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<int>("connects");
        QTest::newRow("min players reached")
            << 10 << 16 << 10 << 0 << QByteArray("min players - 10") << 1;
        QTest::newRow("min players not reached")
            << 9 << 16 << 10 << 0 << QByteArray("min players - 10") << 0;
        QTest::newRow("free slot") << 15 << 16 << 0 << 1 << QByteArray("when possible ") << 1;
        QTest::newRow("full") << 16 << 16 << 0 << 1 << QByteArray("when possible ") << 0;
        QTest::newRow("both hold, one connect")
            << 10 << 16 << 5 << 1 << QByteArray("when possible ") << 1;
        QTest::newRow("off") << 10 << 16 << 0 << 0 << QByteArray() << 0;
    }
    void autoConnect() {
        QFETCH(int, players);
        QFETCH(int, maxPlayers);
        QFETCH(int, autoMinPlayers);
        QFETCH(int, autoWhenPossible);
        MainList list;
        list.addRow("other", {});
        const auto entry = list.addRow("watched", {.players = players, .maxPlayers = maxPlayers});
        entry->autoMinPlayers = autoMinPlayers;
        entry->autoWhenPossible = autoWhenPossible;
        list.updater.sendCommand = [&](int command, int row) {
            QCOMPARE(command, 32777);
            QCOMPARE(row, 1);
            list.connects.push_back(row);
            for (int r = 0; r < list.view.listModel()->rowCount(); ++r) {
                list.view.listModel()->rowEntry(r)->autoMinPlayers = 0;
                list.view.listModel()->rowEntry(r)->autoWhenPossible = 0;
            }
        };

        list.updater.updateRow(1, 30);

        QTEST(QByteArray::fromStdString(list.cell(1, COLUMN_AUTOCONNECT)), "cell");
        QTEST(int(list.connects.size()), "connects");
    }

    // A record without a details reply: empty texts and 0 of 0 players.
    void neverAnsweredRecord() {
        MainList list;
        const auto entry = list.addRow("fresh", {});
        entry->detailsReply = {};
        ListModel& model = *list.view.listModel();
        for (int k = COLUMN_NAME; k <= COLUMN_PLAYERS; ++k)
            model.setItemText(0, listColumnOf(list.view, k), "old");
        list.view.setRowSelected(0, true);

        list.updater.updateRow(0, -1);

        QCOMPARE(list.cell(0, COLUMN_NAME), std::string());
        QCOMPARE(list.cell(0, COLUMN_MAP), std::string());
        QCOMPARE(list.cell(0, COLUMN_MOD), std::string());
        QCOMPARE(list.cell(0, COLUMN_PLAYERS), std::string("old"));
        QCOMPARE(list.tooltips, std::vector<std::string>{"Orvane"});
    }

    // A status of 5 characters or more means no current answer: the icons are cleared.
    // A ban reply turns the status into "banned"; the next details reply back into a ping.
    void statusChoosesTheIcons() {
        MainList list;
        const auto entry = list.addRow("x", {});
        entry->status = "timeout";
        list.updater.updateRow(0, -1);
        QCOMPARE(list.iconsCleared, std::vector<int>{0});
        QVERIFY(!list.updater.notTimedOut(0));

        list.updater.markBanned(0);
        QCOMPARE(entry->status, std::string("banned"));
        QCOMPARE(list.cell(0, COLUMN_PING), std::string("banned"));
        QCOMPARE(list.iconsCleared, (std::vector<int>{0, 0}));
        QVERIFY(list.iconsSet.empty());
        QVERIFY(list.updater.notTimedOut(0));

        list.updater.updateRow(0, 1234);
        QCOMPARE(list.cell(0, COLUMN_PING), std::string("1234"));
        QCOMPARE(list.iconsSet.size(), std::size_t(1));
    }

    void notTimedOut_data() {
        QTest::addColumn<bool>("hasRecord");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("notTimedOut");
        QTest::newRow("no record") << false << QByteArray() << false;
        QTest::newRow("timeout") << true << QByteArray("timeout") << false;
        QTest::newRow("not exactly timeout") << true << QByteArray("timeout ") << true;
        QTest::newRow("ping") << true << QByteArray("47") << true;
        QTest::newRow("never queried") << true << QByteArray() << true;
    }
    void notTimedOut() {
        QFETCH(bool, hasRecord);
        QFETCH(QByteArray, status);
        MainList list;
        list.addRow("x", {})->status = status.toStdString();
        if (!hasRecord)
            list.view.listModel()->setRowEntry(0, nullptr);
        QTEST(list.updater.notTimedOut(0), "notTimedOut");
        list.updater.updateRow(0, 5); // a row without a record is not drawn
        QCOMPARE(list.cell(0, COLUMN_PING), std::string(hasRecord ? "5" : ""));
    }

    // Hidden columns get nothing, not even at the position they used to have; a column
    // switched on again is filled by the redraw.
    void hiddenColumnsAreNotWritten() {
        MainList list;
        list.addRow("x", {});
        list.hide(COLUMN_IP_PORT);
        list.hide(COLUMN_PING);
        QCOMPARE(listColumnOf(list.view, COLUMN_PING), -1);

        list.updater.updateRow(0, 47);

        const ListModel& model = *list.view.listModel();
        QCOMPARE(model.columnCount(), 6);
        const std::vector<std::string> cells = {"x",       "Dust Town", "de_dust2",
                                                "cstrike", "10/16",     ""};
        for (int position = 0; position < model.columnCount(); ++position)
            QCOMPARE(model.itemText(0, position), cells[std::size_t(position)]);

        list.settings.columnTable[COLUMN_PING].shown = 1;
        setColumnShown(list.view, list.settings.columnTable, COLUMN_PING, true,
                       [&] { list.updater.updateAllRows(); });
        QCOMPARE(list.cell(0, COLUMN_PING), std::string("47"));
    }

    // A cell is read back as 63 characters, so a longer name never compares equal and is
    // written again on every update; a shorter one is left alone.
    void longNameIsWrittenOnEveryUpdate_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("rewrites");
        QTest::newRow("63") << 63 << 0;
        QTest::newRow("64") << 64 << 1;
    }
    void longNameIsWrittenOnEveryUpdate() {
        QFETCH(int, length);
        MainList list;
        list.addRow("x", {.name = std::string(std::size_t(length), 'n')});
        list.updater.updateRow(0, 47);
        QCOMPARE(list.cell(0, COLUMN_NAME), std::string(std::size_t(length), 'n'));

        QSignalSpy changes(list.view.listModel(), &QAbstractItemModel::dataChanged);
        list.updater.updateRow(0, 47);
        int nameWrites = 0;
        for (const QList<QVariant>& change : changes)
            nameWrites += change[0].toModelIndex().column() == listColumnOf(list.view, COLUMN_NAME);
        QCOMPARE(changes.count(), nameWrites);
        QTEST(nameWrites, "rewrites");
    }
};

QTEST_MAIN(RowUpdateTest)
#include "tst_rowupdate.moc"

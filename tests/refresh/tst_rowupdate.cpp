// From a received datagram to what the server list shows: the reply dispatch, the row
// update with its auto-connect test, the status steps, and the tray's tooltip.

#include "core/querydialect.h"
#include "core/serverentry.h"
#include "listview/displaytext.h"
#include "listview/serverlistmodel.h"
#include "listview/trayicon.h"
#include "refresh/replydispatch.h"
#include "refresh/rowupdate.h"
#include "servers/serverlist.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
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

// A details reply laid out as a server sends it.
std::vector<std::uint8_t> detailsReply(const Details& d) {
    // Four 0xFF bytes open every reply, as the dispatch tests below show; the letter after them is
    // the kind the dispatcher routes, and the detail checks show 'm' is read as details.
    std::string bytes = "\xFF\xFF\xFF\xFFm";
    // Five texts follow in order: address, name, map, game directory and description, each ended
    // by a NUL byte.
    for (const std::string& text :
         {std::string("10.0.0.1:27015"), d.name, d.map, d.gameDir, std::string("Counter-Strike")})
        bytes += text + '\0';
    // Each count takes one byte through the char cast, so only values 0 to 255 come through
    // unchanged.
    bytes += char(d.players);
    bytes += char(d.maxPlayers);
    // The protocol byte is fixed; no test checks it against a cell or a field.
    bytes += char(47); // protocol
    bytes += d.type;
    bytes += d.os;
    bytes += char(d.passworded);
    return {bytes.begin(), bytes.end()};
}

// Copies exactly size bytes, so literals with an embedded NUL, such as "D\0", keep their length
// where a string-length count would stop early.
std::vector<std::uint8_t> reply(const char* bytes, std::size_t size) {
    return {bytes, bytes + size};
}

// Default address of added rows and default sender of answer(), so a plain answer reaches every
// row added without an address.
constexpr const char* ADDRESS = "10.0.0.1:27015";

// The store, its model, and the dispatch into them.
struct Rows {
    // Members are built in declaration order, and the model, updater and dispatcher are all given
    // this list, so it must stay first.
    ServerList servers;
    ServerListModel model{servers};
    RowUpdater updater{servers};
    // The dispatcher takes both the store and the updater: the tests see it find the sender's rows
    // in the list and change them through the updater.
    ReplyDispatcher dispatcher{servers, updater};

    // The caller keeps the returned pointer to read the record after a reply; the checks on entry
    // fields rely on the list holding this same record.
    std::shared_ptr<ServerEntry> add(const std::string& label,
                                     const std::string& address = ADDRESS) {
        auto entry = std::make_shared<ServerEntry>();
        entry->address = address;
        servers.append(label, entry);
        return entry;
    }
    // Routes a built details reply with the given ping, as if received from sender; each row whose
    // address matches is updated.
    void answer(const Details& details, int ping, const std::string& sender = ADDRESS) {
        dispatcher.dispatchReply(sender, detailsReply(details), ping);
    }
    std::string cell(int row, int column) const { return model.cellText(row, column); }
};

} // namespace

class RowUpdateTest : public QObject {
    Q_OBJECT
private slots:
    // A details reply is decoded into the record once and the row redrawn as one change.
    void detailsReplyFillsTheRow() {
        Rows rows;
        // Row 0 has another address, so the reply must land on row 1 alone.
        rows.add("other", "10.0.0.2:27015");
        const auto entry = rows.add("cs.example.net");
        QSignalSpy changes(&rows.model, &QAbstractItemModel::dataChanged);

        // Designated initializers change only os and passworded; the other details keep their
        // defaults, so the name is Dust Town and the counts are 10 of 16.
        rows.answer({.os = 'w', .passworded = 1}, 47);

        // Expected cells left to right: label, address, name, map, game directory, players over
        // maximum, ping, and an empty auto-connect cell because no auto-connect setting is on.
        const std::vector<std::string> cells = {
            "cs.example.net", "10.0.0.1:27015", "Dust Town", "de_dust2",
            "cstrike",        "10/16",          "47",        ""};
        for (int k = 0; k < COLUMN_COUNT; ++k)
            QCOMPARE(rows.cell(1, k), cells[std::size_t(k)]);
        QCOMPARE(entry->players, 10);
        QCOMPARE(entry->maxPlayers, 16);
        QVERIFY(entry->passworded);
        QCOMPARE(entry->os, 'w');
        QCOMPARE(entry->serverType, 'd');
        QVERIFY(entry->answered);
        // One dataChanged whose top-left and bottom-right are both row 1: the whole row is redrawn
        // as a single change, and row 0 is never touched.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes[0][0].toModelIndex().row(), 1);
        QCOMPARE(changes[0][1].toModelIndex().row(), 1);
        QCOMPARE(rows.cell(0, COLUMN_NAME), std::string());

        // The same reply and ping again change nothing and redraw nothing; a new ping
        // redraws the row once.
        rows.answer({.os = 'w', .passworded = 1}, 47);
        // An identical reply with an identical ping leaves the count at 1, so unchanged data emits
        // no signal.
        QCOMPARE(changes.count(), 1);
        rows.answer({.os = 'w', .passworded = 1}, 48);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(rows.cell(1, COLUMN_PING), std::string("48"));
    }

    // Every row of the sender, in order; other senders and other reply types change nothing.
    void dispatchByKindAndSender() {
        Rows rows;
        // Two rows share the address with an unrelated row between them, to show every matching
        // row is updated and the one in the middle is skipped.
        const auto first = rows.add("twice");
        rows.add("elsewhere", "10.0.0.9:27015");
        const auto second = rows.add("twice again");
        QSignalSpy players(&rows.dispatcher, &ReplyDispatcher::playersReplyStored);
        QSignalSpy rules(&rows.dispatcher, &ReplyDispatcher::rulesReplyStored);

        rows.answer({}, 12);
        QCOMPARE(rows.cell(0, COLUMN_NAME), std::string("Dust Town"));
        QCOMPARE(rows.cell(1, COLUMN_NAME), std::string());
        QCOMPARE(rows.cell(2, COLUMN_NAME), std::string("Dust Town"));

        // Port 27016 matches no row, so the name Wrong must show nowhere.
        rows.answer({.name = "Wrong"}, 5, "10.0.0.1:27016");
        // An unknown kind letter and a datagram shorter than the header are both dropped without
        // changing any row.
        rows.dispatcher.dispatchReply(ADDRESS, reply("\xFF\xFF\xFF\xFFx", 5), 5);
        rows.dispatcher.dispatchReply(ADDRESS, reply("\xFF\xFF", 2), 5);
        QCOMPARE(rows.cell(0, COLUMN_NAME), std::string("Dust Town"));
        QCOMPARE(rows.cell(0, COLUMN_PING), std::string("12"));

        // A datagram without the four 0xFF bytes is no reply: it marks nothing banned.
        rows.dispatcher.dispatchReply(ADDRESS, reply("\xFE\xFF\xFF\xFFl", 5), 5);
        QCOMPARE(rows.cell(0, COLUMN_PING), std::string("12"));

        // A players reply with ping -1; the ping cells must not change, as the check after the
        // rules reply confirms.
        rows.dispatcher.dispatchReply(ADDRESS,
                                      reply("\xFF\xFF\xFF\xFF"
                                            "D\0",
                                            6),
                                      -1);
        // One signal per matching row, carrying rows 0 and 2 in list order.
        QCOMPARE(players.count(), 2);
        QCOMPARE(players[0][0].toInt(), 0);
        QCOMPARE(players[1][0].toInt(), 2);
        QCOMPARE(first->playersReply, reply("\xFF\xFF\xFF\xFF"
                                            "D\0",
                                            6));
        // Passes when the first row's players time is nonzero, or when both rows hold the same
        // time.
        QVERIFY(first->playersTime != 0 || second->playersTime == first->playersTime);
        rows.dispatcher.dispatchReply(ADDRESS,
                                      reply("\xFF\xFF\xFF\xFF"
                                            "E\0\0",
                                            7),
                                      -1);
        QCOMPARE(rules.count(), 2);
        // The whole 7-byte rules datagram is stored on the second matching row too, header
        // included.
        QCOMPARE(second->rulesReply.size(), std::size_t(7));
        QCOMPARE(rows.cell(0, COLUMN_PING), std::string("12"));

        // A ban reply, then a details reply: banned, then a ping again.
        rows.dispatcher.dispatchReply(ADDRESS, reply("\xFF\xFF\xFF\xFFl", 5), 7);
        QCOMPARE(rows.cell(0, COLUMN_PING), std::string("banned"));
        QCOMPARE(rows.cell(2, COLUMN_PING), std::string("banned"));
        rows.answer({}, 9);
        QCOMPARE(rows.cell(2, COLUMN_PING), std::string("9"));
    }

    // A maximum of 0 leaves the Players/Max cell as it was; the record takes the numbers.
    void zeroMaximumKeepsThePlayersCell() {
        Rows rows;
        const auto entry = rows.add("x");
        QCOMPARE(rows.cell(0, COLUMN_PLAYERS), std::string());
        // The first reply sets the cell to 3/12; the second has a maximum of 0 and empty texts.
        rows.answer({.players = 3, .maxPlayers = 12}, 5);
        rows.answer({.name = "", .map = "", .gameDir = "", .players = 0, .maxPlayers = 0}, 5);
        // The cell keeps 3/12 while the name cell turns empty, so the texts are overwritten but
        // the players cell is skipped at maximum 0.
        QCOMPARE(rows.cell(0, COLUMN_PLAYERS), std::string("3/12"));
        QCOMPARE(rows.cell(0, COLUMN_NAME), std::string());
        QCOMPARE(entry->maxPlayers, 0);
    }

    // The tray speaks of the selected server; without a maximum of players it names the
    // program. It holds 63 characters and is cut without leaving half a character.
    void trayTooltip_data() {
        QTest::addColumn<QByteArray>("label");
        QTest::addColumn<int>("maxPlayers");
        QTest::addColumn<QByteArray>("tip");
        QTest::newRow("server") << QByteArray("cs.example.net") << 16
                                << QByteArray(
                                       "Server: cs.example.net\nMap: de_dust2\nPlayers: 10/16");
        // With maxPlayers 0 the tooltip is only the program name, whatever the label.
        QTest::newRow("no maximum") << QByteArray("cs.example.net") << 0 << QByteArray("Orvane");
        // "Server: " is 8 bytes and the label adds 54, making 62; the two-byte character would end
        // at byte 64, past the 63 limit, so it is dropped whole and the tip ends after the last
        // 'a'.
        QTest::newRow("long label")
            << QByteArray(54, 'a') + "\xC3\xBC" << 16 << "Server: " + QByteArray(54, 'a');
    }
    void trayTooltip() {
        QFETCH(QByteArray, label);
        QFETCH(int, maxPlayers);
        // Map and players are fixed here, so only the label and the maximum decide each row's tip.
        ServerEntry entry;
        entry.map = "de_dust2";
        entry.players = 10;
        entry.maxPlayers = maxPlayers;
        QTEST(QByteArray::fromStdString(orvane::trayTooltip(label.toStdString(), entry)), "tip");
    }

    void cutText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("cut");
        const QByteArray a62(62, 'a'), a61(61, 'a');
        QTest::newRow("short") << QByteArray("Server: x") << QByteArray("Server: x");
        // Plain ASCII is cut at exactly 63 bytes.
        QTest::newRow("ascii") << QByteArray(70, 'a') << QByteArray(63, 'a');
        // 62 bytes plus a two-byte character would reach 64, so the character goes and 62 remain.
        QTest::newRow("2-byte across the cut") << a62 + "\xC3\xBC" << a62;
        // 61 plus the two-byte character is exactly 63, so it is kept and only the trailing b is
        // cut.
        QTest::newRow("2-byte ending at the cut") << a61 + "\xC3\xBC" + "b" << a61 + "\xC3\xBC";
        QTest::newRow("3-byte across the cut") << a61 + "\xE2\x82\xAC" << a61;
        QTest::newRow("4-byte across the cut") << a61 + "\xF0\x9F\x98\x80" << a61;
        // 0xFC bytes are not a valid UTF-8 sequence here, so the text is cut at byte 63 itself: 61
        // letters plus two of the three bytes.
        QTest::newRow("windows-1252 cut at the byte") << a61 + "\xFC\xFC\xFC" << a61 + "\xFC\xFC";
        // Continuation bytes with no lead byte before them are likewise cut at byte 63, not walked
        // back.
        QTest::newRow("stray continuation bytes") << a61 + "\x82\x82\x82" << a61 + "\x82\x82";
    }
    void cutText() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, cut);
        QCOMPARE(QByteArray::fromStdString(orvane::cutText(text.toStdString(), 63)), cut);
    }

    // The connect clears the auto-connect settings of every row before anything else, as
    // the program's connect does; with that, one update fires at most one connect.
    void autoConnect_data() {
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("maxPlayers");
        QTest::addColumn<int>("autoMinPlayers");
        QTest::addColumn<bool>("autoWhenPossible");
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<int>("connects");
        QTest::newRow("min players reached")
            << 10 << 16 << 10 << false << QByteArray("min players - 10") << 1;
        QTest::newRow("min players not reached")
            << 9 << 16 << 10 << false << QByteArray("min players - 10") << 0;
        QTest::newRow("free slot") << 15 << 16 << 0 << true << QByteArray("when possible ") << 1;
        // With 16 of 16 no slot is free, so the when-possible setting fires nothing.
        QTest::newRow("full") << 16 << 16 << 0 << true << QByteArray("when possible ") << 0;
        // Both settings hold, but the cell shows only the when-possible text, and the handler's
        // clearing keeps it to one connect.
        QTest::newRow("both hold, one connect")
            << 10 << 16 << 5 << true << QByteArray("when possible ") << 1;
        QTest::newRow("off") << 10 << 16 << 0 << false << QByteArray() << 0;
    }
    void autoConnect() {
        QFETCH(int, players);
        QFETCH(int, maxPlayers);
        QFETCH(int, autoMinPlayers);
        QFETCH(bool, autoWhenPossible);
        Rows rows;
        rows.add("other", "10.0.0.2:27015");
        const auto entry = rows.add("watched");
        entry->autoMinPlayers = autoMinPlayers;
        entry->autoWhenPossible = autoWhenPossible;
        std::vector<int> connects;
        // The reply comes in a batch whose row changes are held; the row is drawn as it
        // is before the connect asks its questions.
        QSignalSpy changes(&rows.model, &QAbstractItemModel::dataChanged);
        qsizetype changesBeforeConnect = -1;
        // The handler records the row and the number of redraws at the first connect, then clears
        // every row's settings the way the program's connect does.
        connect(&rows.updater, &RowUpdater::autoConnectDue, this, [&](int row) {
            connects.push_back(row);
            if (changesBeforeConnect < 0)
                changesBeforeConnect = changes.count();
            for (int r = 0; r < rows.servers.count(); ++r) {
                rows.servers.entry(r).autoMinPlayers = 0;
                rows.servers.entry(r).autoWhenPossible = false;
            }
        });
        // The auto-connect cell is checked before any reply, from the settings alone.
        QTEST(QByteArray::fromStdString(rows.cell(1, COLUMN_AUTOCONNECT)), "cell");

        {
            // While held is alive, row changes are held back; leaving the block releases them, and
            // the connect is checked against that release.
            const ServerList::HeldChanges held(rows.servers);
            rows.answer({.players = players, .maxPlayers = maxPlayers}, 30);
        }

        QTEST(int(connects.size()), "connects");
        for (int row : connects)
            QCOMPARE(row, 1);
        if (!connects.empty())
            QCOMPARE(changesBeforeConnect, qsizetype(1));
        QCOMPARE(changes.count(), 1);
    }

    // The status steps of a cycle's end, of a lookup and of a ban.
    void statusSteps_data() {
        QTest::addColumn<ServerStatus>("before");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("isLocal");
        QTest::addColumn<QByteArray>("afterTimeout");
        QTest::addColumn<QByteArray>("afterNotUpdated");
        QTest::addColumn<QByteArray>("afterResolving");
        QTest::newRow("never asked")
            << ServerStatus::Unqueried << false << false << QByteArray("timeout")
            << QByteArray("not updated") << QByteArray("resolving...");
        QTest::newRow("silent") << ServerStatus::Ping << false << false << QByteArray("timeout")
                                << QByteArray("not updated") << QByteArray("resolving...");
        QTest::newRow("answered") << ServerStatus::Ping << true << false << QByteArray("12")
                                  << QByteArray("not updated") << QByteArray("resolving...");
        // A local row keeps its ping of 12 through all three steps.
        QTest::newRow("local") << ServerStatus::Ping << false << true << QByteArray("12")
                               << QByteArray("12") << QByteArray("12");
        // A row that was out of view times out even though it answered earlier.
        QTest::newRow("was out of view")
            << ServerStatus::NotUpdated << true << false << QByteArray("timeout")
            << QByteArray("not updated") << QByteArray("resolving...");
        QTest::newRow("banned stays")
            << ServerStatus::Banned << false << false << QByteArray("banned")
            << QByteArray("not updated") << QByteArray("resolving...");
        // A row that was not resolved keeps that status on timeout and on resolving, and only not
        // updated replaces it.
        QTest::newRow("not resolved stays")
            << ServerStatus::NotResolved << false << false << QByteArray("not resolved")
            << QByteArray("not updated") << QByteArray("not resolved");
    }
    void statusSteps() {
        QFETCH(ServerStatus, before);
        QFETCH(bool, answered);
        QFETCH(bool, isLocal);
        // Each step builds fresh rows with the same starting state, so the three marks are tested
        // apart and never pile up on one row.
        const auto step = [&](const std::function<void(RowUpdater&, int)>& mark) {
            Rows rows;
            const auto entry = rows.add("x");
            entry->status = before;
            entry->ping = 12;
            entry->answered = answered;
            entry->isLocal = isLocal;
            mark(rows.updater, 0);
            return QByteArray::fromStdString(rows.cell(0, COLUMN_PING));
        };
        QTEST(step(&RowUpdater::markTimeout), "afterTimeout");
        QTEST(step(&RowUpdater::markNotUpdated), "afterNotUpdated");
        QTEST(step([](RowUpdater& u, int row) { u.markResolving(row, true); }), "afterResolving");
    }

    void notTimedOut() {
        Rows rows;
        const auto entry = rows.add("x");
        QVERIFY(rows.updater.notTimedOut(0));
        entry->status = ServerStatus::Timeout;
        QVERIFY(!rows.updater.notTimedOut(0));
        // Row 1 does not exist, and the answer for it is false rather than true.
        QVERIFY(!rows.updater.notTimedOut(1)); // no such row
        // Marking the lookup failed shows not resolved and makes the row count as not timed out
        // again.
        rows.updater.markResolving(0, false);
        QCOMPARE(rows.cell(0, COLUMN_PING), std::string("not resolved"));
        QVERIFY(rows.updater.notTimedOut(0));
    }
};

QTEST_MAIN(RowUpdateTest)
#include "tst_rowupdate.moc"

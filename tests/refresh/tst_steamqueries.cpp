// The query setting on the wire, against the emulator on loopback: in Automatic a server is
// asked both ways until it answers one way, then only that way; the Steam form's
// challenges cost one more round trip inside the window and are kept for the next cycle;
// Legacy only and Steam only ask in their form alone. And what a hostile server can send
// on the Steam socket: lone pieces, a challenge loop.

#include "refreshfixture.h"

#include "core/address.h"
#include "core/querydialect.h"
#include "core/replyreaders.h"
#include "core/tickcount.h"
#include "core/udpsocket.h"

#include <QTest>

#include <optional>
#include <thread>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray SCENARIO = R"(
[server]
bind = 127.0.101.1:27015
dialect = steam
challenge = 1
ratelimit = 3
delay = 600
name = Steam Guarded
map = cs_italy
player = Cy,1,2

[server]
bind = 127.0.101.2:27015
dialect = steam
steaminfo = m
name = Old Steam
map = de_aztec

[server]
bind = 127.0.101.3:27015
name = Legacy Box
map = de_nuke

[server]
bind = 127.0.101.4:27015
dialect = both
name = Both Ways

[server]
bind = 127.0.101.5:27015
dialect = steam
challengeloop = 1
name = Never Answers

[server]
bind = 127.0.101.6:27015
dialect = steam
challenge = 1
splitsize = 400
rulefill = 80
rule = mp_timelimit,25
name = Long Rules
player = Ann,5,61.5
player = Bob,-2,7.25
)";

const QByteArray LEGACY_DETAILS = "\xff\xff\xff\xff"
                                  "details \n\n "_ba;
const QByteArray STEAM_INFO = "\xff\xff\xff\xffTSource Engine Query\0"_ba;

// The requests a server received from position `from` of the emulator's log on, by form:
// "legacy", "steam" (the info request as it was first sent), "steam+" (with a challenge).
QStringList formsSent(const TestServerProcess& emulator, const QString& server, qsizetype from) {
    QStringList forms;
    const QList<LoggedDatagram> all = emulator.received();
    for (qsizetype i = from; i < all.size(); ++i) {
        if (all[i].local != server)
            continue;
        const QByteArray& bytes = all[i].bytes;
        if (bytes == LEGACY_DETAILS)
            forms << u"legacy"_s;
        else if (bytes == STEAM_INFO)
            forms << u"steam"_s;
        else if (bytes.startsWith(STEAM_INFO) && bytes.size() == STEAM_INFO.size() + 4)
            forms << u"steam+"_s;
        else
            forms << QString::fromLatin1(bytes.toHex());
    }
    std::sort(forms.begin(), forms.end());
    return forms;
}

// A datagram as the engine's sockets take it.
std::vector<std::uint8_t> bytesOf(const QByteArray& text) {
    return {text.begin(), text.end()};
}

// A piece of a split reply: -2 little-endian, the id, number and count, the bytes.
QByteArray piece(quint32 id, int number, int count, const QByteArray& bytes) {
    QByteArray out = "\xfe\xff\xff\xff"_ba;
    for (int shift = 0; shift < 32; shift += 8)
        out += char(id >> shift);
    out += char(number << 4 | count);
    return out + bytes;
}

// A legacy server whose players reply, 60 players of 34 bytes each, is longer than one
// datagram of a real server: it comes in two old-form pieces, the first 1,409 bytes long,
// as HLDS sends them.
QByteArray crowdedLegacyServer() {
    QByteArray text = "[server]\nbind = 127.0.101.7:27015\nname = Crowded Legacy\n"
                      "max = 64\nsplitsize = 1400\n"_ba;
    for (int i = 1; i <= 60; ++i)
        text += "player = Player_with_long_name_" + QByteArray::number(i).rightJustified(2, '0') +
                ",1,2\n";
    return text;
}

} // namespace

class SteamQueriesTest : public QObject {
    Q_OBJECT

    TestServerProcess emulator;

private slots:
    void initTestCase() {
        QVERIFY2(emulator.start(SCENARIO + crowdedLegacyServer()),
                 qPrintable(emulator.errorString()));
    }

    // The first cycle asks every server both ways, a challenge costing one more round
    // trip inside the window, with the ping from the resend; the second asks each in
    // the form it answered, the challenge sent at once.
    void automaticLearnsEachServersForm() {
        RefreshFixture m;
        m.settings.queryDialect = QUERY_AUTOMATIC;
        for (int n = 1; n <= 4; ++n)
            m.addRow("row " + std::to_string(n), "127.0.101." + std::to_string(n) + ":27015");
        QVERIFY(m.showRows(4));

        qsizetype from = emulator.received().size();
        QVERIFY(m.refresh() >= 0);
        QCOMPARE(m.cell(0, COLUMN_NAME), std::string("Steam Guarded"));
        QCOMPARE(m.cell(0, COLUMN_MAP), std::string("cs_italy"));
        QCOMPARE(m.cell(1, COLUMN_NAME), std::string("Old Steam"));
        QCOMPARE(m.cell(2, COLUMN_NAME), std::string("Legacy Box"));
        QCOMPARE(m.cell(3, COLUMN_NAME), std::string("Both Ways"));
        // 600 ms to the challenge and 600 ms to the reply: the ping counts the second.
        std::optional<int> ping = pingOf(m.status(0));
        QVERIFY2(ping && *ping >= 550 && *ping < 1100, m.status(0).c_str());
        QCOMPARE(formsSent(emulator, "127.0.101.1:27015", from),
                 QStringList({"legacy", "steam", "steam+"}));
        QCOMPARE(formsSent(emulator, "127.0.101.2:27015", from), QStringList({"legacy", "steam"}));
        QCOMPARE(formsSent(emulator, "127.0.101.3:27015", from), QStringList({"legacy", "steam"}));
        QCOMPARE(formsSent(emulator, "127.0.101.4:27015", from), QStringList({"legacy", "steam"}));

        from = emulator.received().size();
        QVERIFY(m.refresh() >= 0);
        QCOMPARE(formsSent(emulator, "127.0.101.1:27015", from), QStringList({"steam+"}));
        // An older server answers the Steam request in the legacy layout: still Steam.
        QCOMPARE(formsSent(emulator, "127.0.101.2:27015", from), QStringList({"steam"}));
        QCOMPARE(formsSent(emulator, "127.0.101.3:27015", from), QStringList({"legacy"}));
        QCOMPARE(formsSent(emulator, "127.0.101.4:27015", from).size(), 1);
        ping = pingOf(m.status(0));
        QVERIFY2(ping && *ping >= 550 && *ping < 1100, m.status(0).c_str());
        for (int r = 0; r < 4; ++r)
            QVERIFY2(pingOf(m.status(r)), m.status(r).c_str());
    }

    // Legacy only asks as the program always has, byte for byte; Steam only asks the
    // Steam way alone. Each leaves the servers of the other form silent.
    void oneFormOnly_data() {
        QTest::addColumn<int>("setting");
        QTest::addColumn<QStringList>("toSteam");
        QTest::addColumn<QStringList>("toLegacy");
        QTest::addColumn<QString>("steamStatus");
        QTest::addColumn<QString>("legacyStatus");
        QTest::newRow("legacy only")
            << int(QUERY_LEGACY_ONLY) << QStringList{"legacy"} << QStringList{"legacy"} << "timeout"
            << "ping";
        QTest::newRow("steam only") << int(QUERY_STEAM_ONLY) << QStringList{"steam", "steam+"}
                                    << QStringList{"steam"} << "ping"
                                    << "timeout";
    }
    void oneFormOnly() {
        QFETCH(int, setting);
        RefreshFixture m;
        m.settings.queryDialect = setting;
        m.addRow("steam", "127.0.101.1:27015");
        m.addRow("legacy", "127.0.101.3:27015");
        QVERIFY(m.showRows(2));
        const qsizetype from = emulator.received().size();
        QVERIFY(m.refresh() >= 0);
        QTEST(formsSent(emulator, "127.0.101.1:27015", from), "toSteam");
        QTEST(formsSent(emulator, "127.0.101.3:27015", from), "toLegacy");
        const auto shown = [](const std::string& status) {
            return pingOf(status) ? u"ping"_s : QString::fromStdString(status);
        };
        QTEST(shown(m.status(0)), "steamStatus");
        QTEST(shown(m.status(1)), "legacyStatus");
    }

    // A server that stops answering in the form it answered before is asked both ways
    // again in the next cycle.
    void silentServerIsAskedBothWaysAgain() {
        RefreshFixture m;
        m.settings.queryDialect = QUERY_AUTOMATIC;
        const auto entry = m.addRow("old steam", "127.0.101.2:27015");
        entry->answeredForm = QueryForm::Legacy; // as if it had answered the legacy way
        QVERIFY(m.showRows(1));

        qsizetype from = emulator.received().size();
        QVERIFY(m.refresh() >= 0);
        QCOMPARE(formsSent(emulator, "127.0.101.2:27015", from), QStringList({"legacy"}));
        QCOMPARE(m.status(0), std::string("timeout"));

        from = emulator.received().size();
        QVERIFY(m.refresh() >= 0);
        QCOMPARE(formsSent(emulator, "127.0.101.2:27015", from), QStringList({"legacy", "steam"}));
        QCOMPARE(m.cell(0, COLUMN_NAME), std::string("Old Steam"));
    }

    // A server answering every request with a new challenge gets two resends, then the
    // row times out; the window keeps its length.
    void challengeLoopCostsTwoResends() {
        RefreshFixture m;
        m.settings.queryDialect = QUERY_STEAM_ONLY;
        m.addRow("loop", "127.0.101.5:27015");
        QVERIFY(m.showRows(1));
        const qsizetype from = emulator.received().size();
        const qint64 took = m.refresh();
        QVERIFY2(took >= 3000 && took < 4500, QByteArray::number(took));
        QCOMPARE(formsSent(emulator, "127.0.101.5:27015", from),
                 QStringList({"steam", "steam+", "steam+"}));
        QCOMPARE(m.status(0), std::string("timeout"));
    }

    // The players and rules of a Steam server with challenges: the challenge comes back,
    // the request goes again with it, and the rules, too long for one datagram, come in
    // pieces and are kept whole.
    void playersAndSplitRules() {
        RefreshFixture m;
        m.settings.queryDialect = QUERY_AUTOMATIC;
        const auto entry = m.addRow("long rules", "127.0.101.6:27015");
        QVERIFY(m.showRows(1));
        QVERIFY(m.refresh() >= 0);
        QCOMPARE(entry->answeredForm, std::optional(QueryForm::Steam));
        QVERIFY(entry->challenge);

        m.controller->queryPlayers(0);
        m.controller->queryRules(0);
        QTRY_VERIFY(!entry->playersReply.empty() && !entry->rulesReply.empty());
        const PlayersReply players = steamDialect().readPlayers(entry->playersReply);
        QCOMPARE(players.players.size(), std::size_t(2));
        QCOMPARE(players.players[1].name, std::string("Bob"));
        QVERIFY2(entry->rulesReply.size() > REPLY_SIZE,
                 QByteArray::number(qsizetype(entry->rulesReply.size())));
        const RulesReply rules = steamDialect().readRules(entry->rulesReply);
        QCOMPARE(rules.rules.size(), std::size_t(81));
        QCOMPARE(rules.rules.front().name, std::string("mp_timelimit"));
        QCOMPARE(rules.rules.back().name, std::string("fill_rule_080"));
        // The challenge the refresh kept was sent at once: no challenge round trip.
        const QList<LoggedDatagram> requests = requestsTo(emulator, "127.0.101.6:27015");
        QVERIFY(std::none_of(requests.begin(), requests.end(), [](const LoggedDatagram& d) {
            return d.bytes.size() == 9 && d.bytes.endsWith("\xff\xff\xff\xff");
        }));
    }

    // A legacy players reply split in pieces, one of them longer than the legacy area, is
    // read whole and joined; the stored reply keeps the area's 1,024 bytes, which hold the
    // first 29 of the 60 players whole.
    void legacySplitPlayers() {
        RefreshFixture m;
        m.settings.queryDialect = QUERY_LEGACY_ONLY;
        const auto entry = m.addRow("crowded", "127.0.101.7:27015");
        m.controller->queryPlayers(0);
        QTRY_VERIFY(!entry->playersReply.empty());
        const QList<LoggedDatagram> replies = emulator.replies();
        QVERIFY(std::count_if(replies.begin(), replies.end(), [](const LoggedDatagram& d) {
                    return d.local == "127.0.101.7:27015" && d.size == 1409;
                }) == 1);
        QCOMPARE(entry->playersReply.size(), REPLY_SIZE);
        const PlayersReply players = steamDialect().readPlayers(entry->playersReply);
        QCOMPARE(players.listed, 60);
        QCOMPARE(players.players.size(), std::size_t(29));
        QCOMPARE(players.players.front().name, std::string("Player_with_long_name_01"));
        QCOMPARE(players.players.back().name, std::string("Player_with_long_name_29"));
    }

    // The other paths ask both ways too in Automatic: discovery (a challenge to it is
    // answered to the server), the first query of a row whose address was just found,
    // and serial refresh, whose one wait takes the challenge's round trip.
    void discoveryResolversAndSerialAskBothWays() {
        RefreshFixture m;
        m.settings.queryDialect = QUERY_AUTOMATIC;
        m.engine->resolveHost = [](const std::string&) {
            return std::optional<std::string>("127.0.101.2");
        };
        m.controller->discoveryTarget = {"127.0.101.6", 27015};
        qsizetype from = emulator.received().size();
        m.controller->startDiscovery();
        QTRY_VERIFY_WITH_TIMEOUT(m.controller->idle(), 10000);
        QCOMPARE(formsSent(emulator, "127.0.101.6:27015", from),
                 QStringList({"legacy", "steam", "steam+"}));
        QCOMPARE(m.servers.count(), 1);
        QCOMPARE(m.servers.label(0), std::string(LOCAL_LABEL));
        QCOMPARE(m.cell(0, COLUMN_NAME), std::string("Long Rules"));
        QCOMPARE(m.servers.entry(0).answeredForm, std::optional(QueryForm::Steam));

        QVERIFY(m.refresh() >= 0); // makes the refresh sockets
        const auto resolved = m.addRow("old.steam.test", "");
        from = emulator.received().size();
        m.controller->startResolvers();
        QTRY_COMPARE(formsSent(emulator, "127.0.101.2:27015", from),
                     QStringList({"legacy", "steam"}));

        QVERIFY(m.refresh() >= 0);
        QCOMPARE(resolved->name, std::string("Old Steam"));

        RefreshFixture serial;
        serial.settings.queryDialect = QUERY_AUTOMATIC;
        serial.settings.serialRefresh = 1;
        serial.addRow("guarded", "127.0.101.1:27015");
        QVERIFY(serial.showRows(1));
        from = emulator.received().size();
        QVERIFY(serial.refresh() >= 0);
        QCOMPARE(formsSent(emulator, "127.0.101.1:27015", from),
                 QStringList({"legacy", "steam", "steam+"}));
        QCOMPARE(serial.cell(0, COLUMN_NAME), std::string("Steam Guarded"));
        const std::optional<int> ping = pingOf(serial.status(0));
        QVERIFY2(ping && *ping >= 550 && *ping < 1100, serial.status(0).c_str());
    }

    // The player scan's window closes once every server asked has sent its players, a
    // challenge on the way not counted as the answer; one silent server keeps it open
    // to its end; with nobody asked it closes at once.
    void playerScanEndsWhenEveryServerAnswered_data() {
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("answering");
        QTest::addColumn<bool>("wholeWindow");
        QTest::newRow("all answer")
            << QStringList{"127.0.101.3:27015", "127.0.101.6:27015"}
            << QStringList{"127.0.101.3:27015", "127.0.101.6:27015"} << false;
        QTest::newRow("one silent")
            << QStringList{"127.0.101.3:27015", "127.0.101.5:27015", "127.0.101.6:27015"}
            << QStringList{"127.0.101.3:27015", "127.0.101.6:27015"} << true;
        QTest::newRow("nobody asked") << QStringList{} << QStringList{} << false;
    }
    void playerScanEndsWhenEveryServerAnswered() {
        QFETCH(QStringList, asked);
        QFETCH(QStringList, answering);
        QFETCH(bool, wholeWindow);
        RefreshFixture m;
        std::vector<QueryTarget> targets;
        for (const QString& address : asked) {
            QueryTarget target{address.toStdString()};
            target.port = splitHostPort(target.host);
            // The Steam servers in the Steam form alone, with no challenge yet.
            target.forms = {address == "127.0.101.3:27015", address != "127.0.101.3:27015"};
            targets.push_back(target);
        }
        QStringList playersFrom;
        QObject::connect(m.engine.get(), &RefreshEngine::playerScanReceived,
                         [&](const ReceivedDatagram& datagram) {
                             const ReplyKind kind =
                                 dialectOf(datagram.form).classify(datagram.bytes);
                             if (kind == ReplyKind::Players)
                                 playersFrom << QString::fromStdString(datagram.sender());
                         });
        bool ended = false;
        QObject::connect(m.engine.get(), &RefreshEngine::playerScanEnded, [&] { ended = true; });
        QElapsedTimer timer;
        timer.start();
        QVERIFY(m.engine->startPlayerScan(targets));
        QVERIFY(QTest::qWaitFor([&] { return ended; }, 10000));
        const qint64 elapsed = timer.elapsed();
        playersFrom.sort();
        QCOMPARE(playersFrom, answering);
        // The window lasts three seconds; a loaded machine still answers on loopback well
        // inside two and a half.
        if (wholeWindow)
            QVERIFY2(elapsed >= 2900, QByteArray::number(elapsed));
        else
            QVERIFY2(elapsed < 2500, QByteArray::number(elapsed));
    }

    // A server in the list that floods the Steam socket with pieces of replies that never
    // complete, then sends its real reply in two pieces: the row shows that reply, and
    // another server's row its own.
    void pieceFloodLeavesTheRowsRight() {
        UdpSocket hostile;
        QVERIFY(hostile.bind("127.0.101.20", 27015));
        std::thread answer([&hostile] {
            const std::uint32_t start = tickCount();
            if (waitReadable(hostile, start) <= 0)
                return;
            const Datagram request = hostile.receiveDatagram();
            std::string host = request.sender();
            const int port = splitHostPort(host);
            for (quint32 id = 1; id <= 300; ++id)
                hostile.sendTo(bytesOf(piece(id, 0, 2, "\xff\xff\xff\xffI0lone"_ba)), host, port);
            hostile.sendTo(bytesOf("\xfe\xff\xff"_ba), host, port);
            const QByteArray info = "\xff\xff\xff\xffI\x30Whole At Last\0de_dust\0cstrike\0"
                                    "Counter-Strike\0\x0a\x00\x03\x10\x00\x64\x6c\x00\x00"_ba;
            hostile.sendTo(bytesOf(piece(7777, 1, 2, info.mid(20))), host, port);
            hostile.sendTo(bytesOf(piece(7777, 0, 2, info.left(20))), host, port);
        });
        RefreshFixture m;
        m.settings.queryDialect = QUERY_STEAM_ONLY;
        m.addRow("hostile", "127.0.101.20:27015");
        m.addRow("other", "127.0.101.2:27015");
        QVERIFY(m.showRows(2));
        QVERIFY(m.refresh() >= 0);
        answer.join();
        QCOMPARE(m.cell(0, COLUMN_NAME), std::string("Whole At Last"));
        QCOMPARE(m.cell(0, COLUMN_PLAYERS), std::string("3/16"));
        QCOMPARE(m.cell(1, COLUMN_NAME), std::string("Old Steam"));
    }
};

QTEST_MAIN(SteamQueriesTest)
#include "tst_steamqueries.moc"

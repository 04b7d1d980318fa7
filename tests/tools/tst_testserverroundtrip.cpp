// Round trips between the client's socket and readers and the emulator's own encoder:
// each side was written without the other, so agreement checks both.

#include "core/queries.h"
#include "core/replyarea.h"
#include "core/replyreaders.h"
#include "core/tickcount.h"
#include "core/udpsocket.h"
#include "testserverprocess.h"

#include <QtTest>

using namespace orvane;
using orvane::test::TestServerProcess;

// Registering QueryKind with Qt's meta-type system is what lets the _data slots below use it as a
// QTest column type; QFETCH would not compile for it otherwise.
Q_DECLARE_METATYPE(orvane::QueryKind)

namespace {

// The result of one request and its reply. The defaults mark a send that failed or a reply that
// never came: waited stays 0 and size stays -2. That keeps them apart from the values receive
// itself returns, such as -1 for a cut datagram in oversizeDatagramIsCut.
struct Exchange {
    int waited = 0; // what waitReadable said
    int size = -2;  // what receive said; -2 when nothing arrived
    ReplyArea area{};
    std::string sender;
    int localPort = 0;
    std::uint32_t elapsedMs = 0;
};

// Each call opens a fresh socket, so every exchange has its own client port. The start tick is
// taken before the send, so both waitReadable's window and elapsedMs count from the moment the
// request left.
Exchange query(const std::string& host, int port, QueryKind kind) {
    UdpSocket socket;
    Exchange result;
    const std::uint32_t start = tickCount();
    if (socket.sendTo(queryDatagram(kind), host, port) < 0)
        return result;
    // The port is read only after sendTo, because an unbound UDP socket gets its port on the first
    // send. requestOnTheWire compares this port with the peer the emulator logged.
    result.localPort = socket.localPort();
    result.waited = waitReadable(socket, start);
    // receive runs only when waitReadable reported data. On a timeout it is skipped and size keeps
    // its -2.
    if (result.waited > 0)
        result.size = socket.receive(result.area, result.sender);
    // The 32-bit unsigned subtraction still gives the right span if the tick counter wraps between
    // the two reads.
    result.elapsedMs = tickCount() - start;
    return result;
}

// Texts as the program keeps them, bytes; shown with escapes so a table can spell them.
QString bytes(const std::string& text) {
    QString out;
    // Bytes from 0x20 to 0x7E stay as they are, and every other byte becomes \x with two lowercase
    // hex digits. For example, 0xEB becomes \xeb and 0 becomes \x00, which is how the expected
    // strings in the data tables spell them.
    for (unsigned char c : text)
        out += c >= 0x20 && c < 0x7F ? QString(QChar(c)) : QString::asprintf("\\x%02x", c);
    return out;
}

// The details fields are joined with '|' in reply order. The server type and os bytes form one
// two-byte string, so zero bytes left by a cut reply show as \x00\x00, and the password flag is
// printed as pw0 or pw1.
QString describe(const DetailsReply& d) {
    return QStringList{bytes(d.serverAddress),
                       bytes(d.name),
                       bytes(d.map),
                       bytes(d.gameDir),
                       bytes(d.description),
                       QStringLiteral("%1/%2").arg(d.players).arg(d.maxPlayers),
                       bytes({d.serverType, d.os}),
                       QStringLiteral("pw%1").arg(d.passworded)}
        .join('|');
}

// listed is the count the reply itself claims, while the records are what the reader decoded. The
// two can differ, as in the unterminated row where 3 are listed and 2 records follow, so both are
// printed.
QString describe(const PlayersReply& reply) {
    QStringList records;
    for (const PlayerRecord& p : reply.players)
        records << QStringLiteral("%1 %2 %3").arg(bytes(p.name)).arg(p.score).arg(p.seconds);
    return QStringLiteral("%1: %2").arg(reply.listed).arg(records.join(QStringLiteral(", ")));
}

QString describe(const RulesReply& reply) {
    QStringList records;
    for (const RuleRecord& r : reply.rules)
        records << bytes(r.name) + '=' + bytes(r.value);
    return QStringLiteral("%1: %2").arg(reply.listed).arg(records.join(QStringLiteral(", ")));
}

// This picks the reader by request kind, so one data table can hold details, players and rules
// rows. The return after the switch covers a value outside the three enumerators.
QString decode(QueryKind kind, const ReplyArea& area) {
    switch (kind) {
    case QueryKind::Details:
        return describe(readDetailsReply(area));
    case QueryKind::Players:
        return describe(readPlayersReply(area));
    case QueryKind::Rules:
        return describe(readRulesReply(area));
    }
    return {};
}

// 200 short rules still fit one reply area, but their count needs more than a byte.
QList<QPair<QByteArray, QByteArray>> manyRules() {
    QList<QPair<QByteArray, QByteArray>> rules;
    // Each name is two letters taken from i/26 and i%26, so all 200 names differ. For example, i =
    // 27 gives "bb" = "7", and i = 199 gives "hr" = "9".
    for (int i = 0; i < 200; ++i)
        rules.append(
            {QByteArray(1, char('a' + i / 26)) + char('a' + i % 26), QByteArray::number(i % 10)});
    return rules;
}

const QByteArray BROKEN_SERVER = R"(
name = Broken
player = Ann,5,1.5
player = Ben,7,2.5
player = Cy,9,3.5
rule = mp_timelimit,30
rule = sv_gravity,800
)";

QByteArray scenario() {
    // In the raw literal, Zo\xEB stays four characters of text for the emulator to read. The
    // players row expects the single byte 0xEB in its place. The row for "Bob, the Builder"
    // expects the comma to stay in the name, so the score and seconds are the last two fields.
    QByteArray text = R"(
[server]
bind = 127.0.71.1:27015
name = Orvane Public #1
map = de_inferno
game = cstrike
description = Counter-Strike
max = 20
player = Alice,12,345.5
player = Bob, the Builder,-3,0.25
player = Zo\xEB,0,7200
rule = mp_timelimit,30
rule = sv_gravity,800

[server]
bind = 127.0.71.1:27016
name = Crowded
map = cs_office
players = 130
max = 32
type = l
os = w
password = 1

[server]
bind = 127.0.71.3:27015
name = Oversize
oversize = 1500

[server]
bind = 127.0.71.3:27016
ban = 1

[server]
bind = 127.0.71.3:27017
name = Slow
delay = 400

[server]
bind = 127.0.71.3:27018
silent = 1

[server]
bind = 127.0.71.5:27015
name = Half
malformed = truncate

[server]
bind = 127.0.71.2:27015
name = Many Rules
)";
    // These lines are appended right after the raw text, so they fall in its last section, "Many
    // Rules". Anything written between the two would move them into another section.
    for (const auto& [name, value] : manyRules())
        text += "rule = " + name + ',' + value + '\n';
    text += "[defaults]\n" + BROKEN_SERVER;
    // A server's own rule replaces the default of that name instead of repeating it.
    text += "[server]\nbind = 127.0.71.4:27018\nrule = mp_timelimit,45\nrule = mp_c4timer,35\n";
    text += "[server]\nbind = 127.0.71.4:27015\ntruncate = 32\n";
    text += "[server]\nbind = 127.0.71.4:27016\nmalformed = noterm\n";
    text += "[server]\nbind = 127.0.71.4:27017\nmalformed = liecount\n";
    return text;
}

} // namespace

class TestServerRoundTrip : public QObject {
    Q_OBJECT

    TestServerProcess server;

private slots:
    // A single emulator serves every slot of this class. If the scenario is rejected, the
    // emulator's own message is the failure text.
    void initTestCase() { QVERIFY2(server.start(scenario()), qPrintable(server.errorString())); }

    void requestOnTheWire_data() {
        // wire holds the exact bytes the client's queryDatagram must put on the wire, as the
        // emulator logged them. type is the reply type byte expected back.
        QTest::addColumn<QueryKind>("kind");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<char>("type");
        QTest::newRow("details") << QueryKind::Details
                                 << QByteArray::fromHex("ffffffff64657461696c73200a0a20") << 'm';
        QTest::newRow("players") << QueryKind::Players
                                 << QByteArray::fromHex("ffffffff706c6179657273") << 'D';
        QTest::newRow("rules") << QueryKind::Rules << QByteArray::fromHex("ffffffff72756c6573")
                               << 'E';
    }

    void requestOnTheWire() {
        QFETCH(QueryKind, kind);
        QFETCH(QByteArray, wire);
        QFETCH(char, type);
        // The log length is taken first, so the check below sees exactly one new entry for this
        // request.
        const qsizetype before = server.received().size();
        const Exchange reply = query("127.0.71.1", 27015, kind);
        QVERIFY(reply.size > 0);
        QCOMPARE(reply.sender, std::string("127.0.71.1:27015"));
        QCOMPARE(char(replyType(reply.area)), type);

        const auto log = server.received();
        QCOMPARE(log.size(), before + 1);
        QCOMPARE(log.last().local, QStringLiteral("127.0.71.1:27015"));
        QCOMPARE(log.last().peer, QStringLiteral("127.0.0.1:%1").arg(reply.localPort));
        QCOMPARE(log.last().bytes, wire);
    }

    void decodedReplies_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QueryKind>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("details") << "127.0.71.1" << 27015 << QueryKind::Details
                                 << "127.0.71.1:27015|Orvane Public #1|de_inferno|cstrike|"
                                    "Counter-Strike|3/20|dl|pw0";
        // 130 does not fit in a signed byte. Read as signed, it becomes 130 - 256 = -126.
        QTest::newRow("details, players byte 130 read as signed")
            << "127.0.71.1" << 27016 << QueryKind::Details
            << "127.0.71.1:27016|Crowded|cs_office|cstrike|Counter-Strike|-126/32|lw|pw1";
        QTest::newRow("players, 8-bit name, negative score")
            << "127.0.71.1" << 27015 << QueryKind::Players
            << "3: Alice 12 345.5, Bob, the Builder -3 0.25, Zo\\xeb 0 7200";
        // A server with no player lines gives a count of 0 and an empty list, so the text ends at
        // ": ".
        QTest::newRow("players, none listed")
            << "127.0.71.1" << 27016 << QueryKind::Players << "0: ";
        QTest::newRow("rules") << "127.0.71.1" << 27015 << QueryKind::Rules
                               << "2: mp_timelimit=30, sv_gravity=800";
        QTest::newRow("rules, none") << "127.0.71.1" << 27016 << QueryKind::Rules << "0: ";
        // The server's mp_timelimit takes the default's place and keeps its first position. The
        // rule that has no default, mp_c4timer, comes after the inherited sv_gravity.
        QTest::newRow("rules, default replaced")
            << "127.0.71.4" << 27018 << QueryKind::Rules
            << "3: mp_timelimit=45, sv_gravity=800, mp_c4timer=35";
    }

    void decodedReplies() {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QueryKind, kind);
        QFETCH(QString, expected);
        const Exchange reply = query(host.toStdString(), port, kind);
        QVERIFY(reply.size > 0);
        QCOMPARE(decode(kind, reply.area), expected);
    }

    void rulesCountNeedsSixteenBits() {
        const Exchange reply = query("127.0.71.2", 27015, QueryKind::Rules);
        // A size within REPLY_SIZE shows that the whole reply fit the area, so all 200 records
        // below come from one uncut datagram.
        QVERIFY(reply.size > 0 && reply.size <= int(REPLY_SIZE));
        const RulesReply rules = readRulesReply(reply.area);
        QCOMPARE(rules.listed, 200);
        const auto expected = manyRules();
        QCOMPARE(rules.rules.size(), std::size_t(expected.size()));
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(QByteArray::fromStdString(rules.rules[i].name), expected[i].first);
            QCOMPARE(QByteArray::fromStdString(rules.rules[i].value), expected[i].second);
        }
    }

    void oversizeDatagramIsCut() {
        const Exchange reply = query("127.0.71.3", 27015, QueryKind::Details);
        // A datagram larger than the area makes receive return -1. The sender is still reported,
        // and the area still holds the datagram's start, so the name decodes.
        QCOMPARE(reply.size, -1);
        QCOMPARE(reply.sender, std::string("127.0.71.3:27015"));
        QCOMPARE(QString::fromStdString(readDetailsReply(reply.area).name),
                 QStringLiteral("Oversize"));
        // The filler runs A..Z by offset up to the end of the area: the buffer holds the
        // datagram's first 1024 bytes, not fewer.
        for (std::size_t offset = 900; offset < REPLY_SIZE; ++offset)
            QCOMPARE(reply.area[offset], std::uint8_t('A' + offset % 26));
        // The emulator's reply log shows that all 1500 bytes were sent, so the cut was made on the
        // receiving side.
        QCOMPARE(server.replies().last().size, 1500);
    }

    void banReplyToEveryRequest() {
        for (QueryKind kind : {QueryKind::Details, QueryKind::Players, QueryKind::Rules}) {
            const Exchange reply = query("127.0.71.3", 27016, kind);
            // More than 4 bytes means a type byte follows the four-byte header, so replyType reads
            // real data.
            QVERIFY(reply.size > 4);
            QCOMPARE(replyType(reply.area), REPLY_BANNED);
        }
    }

    void delayedReplyDoesNotHoldOthers() {
        UdpSocket socket;
        const std::uint32_t start = tickCount();
        // The slow server is asked first. If the emulator answered in arrival order, the fast
        // reply would queue behind the 400 ms delay and the order check would fail.
        QVERIFY(socket.sendTo(queryDatagram(QueryKind::Details), "127.0.71.3", 27017) > 0);
        QVERIFY(socket.sendTo(queryDatagram(QueryKind::Details), "127.0.71.1", 27015) > 0);
        QStringList order;
        ReplyArea area{};
        std::string sender;
        // Every wait uses the same start, so both replies must arrive inside one receive window.
        // The loop stops after two replies or when the window closes.
        while (order.size() < 2 && waitReadable(socket, start) > 0) {
            QVERIFY(socket.receive(area, sender) > 0);
            order << QString::fromStdString(sender);
        }
        const std::uint32_t elapsed = tickCount() - start;
        QCOMPARE(order, QStringList({"127.0.71.1:27015", "127.0.71.3:27017"}));
        // The area is reused, so after the loop it holds the last reply, which must be the delayed
        // one.
        QCOMPARE(QString::fromStdString(readDetailsReply(area).name), QStringLiteral("Slow"));
        // The elapsed time must be at least 400 ms because the second reply waits out the slow
        // server's delay. The upper bound shows it did not wait much longer than that.
        QVERIFY2(elapsed >= 400 && elapsed < 2000, qPrintable(QString::number(elapsed)));
    }

    void malformedRepliesDecodeSafely_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QueryKind>("kind");
        QTest::addColumn<QString>("expected");
        const QString broken = QStringLiteral("127.0.71.4");
        // Cut at byte 32: inside the map, after the second player, inside a rule name.
        // Whatever lies past the cut reads as zero.
        QTest::newRow("cut details") << broken << 27015 << QueryKind::Details
                                     << "127.0.71.4:27015|Broken|de_|||0/0|\\x00\\x00|pw0";
        QTest::newRow("cut players")
            << broken << 27015 << QueryKind::Players << "3: Ann 5 1.5, Ben 7 2.5,  0 0";
        QTest::newRow("cut rules")
            << broken << 27015 << QueryKind::Rules << "2: mp_timelimit=30, sv_gravit=";
        QTest::newRow("cut in half") << "127.0.71.5" << 27015 << QueryKind::Details
                                     << "127.0.71.5:27015|Half|de_dust2|||0/0|\\x00\\x00|pw0";
        // The last string runs to the end of the area: it is cut before offset 1023, and
        // what follows it lies past the area.
        QTest::newRow("unterminated details")
            << broken << 27016 << QueryKind::Details
            << "127.0.71.4:27016|Broken|de_dust2|cstrike|Counter-Strike" +
                   QString(1023 - 46 - 14, 'x') + "|0/0|\\x00\\x00|pw0";
        QTest::newRow("unterminated players")
            << broken << 27016 << QueryKind::Players << "3: Ann 5 1.5, Ben 7 2.5";
        // Likewise, 34 is where the last value starts. After it come "800" and 1023 - 34 - 3
        // filler bytes.
        QTest::newRow("unterminated rules")
            << broken << 27016 << QueryKind::Rules
            << "2: mp_timelimit=30, sv_gravity=800" + QString(1023 - 34 - 3, 'x');
        // A count that promises more: the records past the datagram read as zeros.
        QTest::newRow("lying players count")
            << broken << 27017 << QueryKind::Players
            << "13: Ann 5 1.5, Ben 7 2.5, Cy 9 3.5" + QStringLiteral(",  0 0").repeated(10);
        // 12 are listed but only 2 rules are sent, so 10 records decode as an empty name and an
        // empty value.
        QTest::newRow("lying rules count")
            << broken << 27017 << QueryKind::Rules
            << "12: mp_timelimit=30, sv_gravity=800" + QStringLiteral(", =").repeated(10);
    }

    void malformedRepliesDecodeSafely() {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QueryKind, kind);
        QFETCH(QString, expected);
        const Exchange reply = query(host.toStdString(), port, kind);
        // Even a malformed reply arrives as a datagram of positive size. Only the decoding is
        // under test here.
        QVERIFY(reply.size > 0);
        QCOMPARE(decode(kind, reply.area), expected);
    }

    // The one test that waits out the whole receive window.
    void silentServerLetsTheWindowEnd() {
        // The emulator must log the request but send nothing, so its reply count has to stay the
        // same.
        const qsizetype repliesBefore = server.replies().size();
        const Exchange reply = query("127.0.71.3", 27018, QueryKind::Details);
        // waited is 0 when the window closed with nothing to read, and then size keeps -2.
        QCOMPARE(reply.waited, 0);
        // The wait runs out the full receive window, which is at least 3 s and under 4.5 s.
        QVERIFY2(reply.elapsedMs >= 3000 && reply.elapsedMs < 4500,
                 qPrintable(QString::number(reply.elapsedMs)));
        // The request reached the emulator, so the silence comes from the server and not from a
        // lost datagram.
        QCOMPARE(server.received().last().local, QStringLiteral("127.0.71.3:27018"));
        QCOMPARE(server.replies().size(), repliesBefore);
    }
};

QTEST_GUILESS_MAIN(TestServerRoundTrip)
#include "tst_testserverroundtrip.moc"

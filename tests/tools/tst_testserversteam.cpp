// The emulator's Steam dialect on the wire: the request forms it answers, the reply
// layouts, challenges, split replies and the rate limit. The expected bytes are written
// out here by hand, apart from the emulator's encoder.

#include "core/tickcount.h"
#include "core/udpsocket.h"
#include "testserverprocess.h"

#include <QtTest>

#include <map>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;
using orvane::test::TestServerProcess;

namespace {

const std::string HOST = "127.0.76.1";

// The _ba literals keep embedded zero bytes and count them in the size. The header and the text
// are written as separate literals where a hex escape would otherwise swallow the hex-digit
// letters after it.
const QByteArray INFO = "\xff\xff\xff\xffTSource Engine Query\0"_ba;
const QByteArray PLAYERS = "\xff\xff\xff\xffU"_ba; // + challenge
const QByteArray RULES = "\xff\xff\xff\xffV"_ba;   // + challenge
const QByteArray NO_CHALLENGE = "\xff\xff\xff\xff"_ba;
// "details" begins with two hex-digit letters, so joined to the last \xff it would become one
// escape. The split literal prevents that.
const QByteArray LEGACY_DETAILS = "\xff\xff\xff\xff"
                                  "details \n\n "_ba;

// Each of the nine servers, on ports 27015 to 27023, serves the slot that names its port.
// Challenges, splitting and the rate limit are switched on per server.
const QByteArray SCENARIO = R"(
[server]
bind = 127.0.76.1:27015
dialect = steam
name = Steam Open
map = de_nuke
max = 24
protocol = 48
player = Ann,5,61.5
player = Bob,-2,7.25

[server]
bind = 127.0.76.1:27016
dialect = steam
challenge = 1
name = Steam Guarded
map = cs_italy
game = valve
description = Half-Life
appid = 70
bots = 3
vac = 1
version = 2.0
type = l
os = w
password = 1
player = Cy,1,2
rule = mp_fraglimit,30

[server]
bind = 127.0.76.1:27017
dialect = steam
steaminfo = m
name = Old Steam
map = de_aztec

[server]
bind = 127.0.76.1:27018
dialect = both
name = Bilingual

[server]
bind = 127.0.76.1:27019
name = Legacy Only

[server]
bind = 127.0.76.1:27020
dialect = steam
challengeloop = 1

[server]
bind = 127.0.76.1:27021
dialect = steam
challenge = 1
rule = mp_timelimit,20
rulefill = 60
splitsize = 400

[server]
bind = 127.0.76.1:27022
dialect = steam
challenge = 1
rule = mp_timelimit,20
rulefill = 60
splitsize = 50

[server]
bind = 127.0.76.1:27023
dialect = steam
ratelimit = 3
)";

std::span<const std::uint8_t> bytesOf(const QByteArray& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.constData()),
            static_cast<std::size_t>(data.size())};
}

// The next datagram on `socket`, or an empty one when none came in the receive window
// that opened at `start`.
QByteArray next(UdpSocket& socket, std::uint32_t start) {
    // waitReadable measures the window from start, not from this call. Successive calls with one
    // start therefore share a single window.
    if (waitReadable(socket, start) <= 0)
        return {};
    // receiveDatagram returns the datagram at its own length, unlike receive, so split pieces and
    // short replies compare byte for byte.
    const Datagram datagram = socket.receiveDatagram();
    return QByteArray(reinterpret_cast<const char*>(datagram.bytes.data()),
                      qsizetype(datagram.bytes.size()));
}

QByteArray exchange(UdpSocket& socket, int port, const QByteArray& request) {
    const std::uint32_t start = tickCount();
    // A send shorter than the request counts as failed, so the caller gets an empty reply instead
    // of one to a partial request.
    if (socket.sendTo(bytesOf(request), HOST, port) != request.size())
        return {};
    return next(socket, start);
}

// The 4 bytes of a challenge reply, or nothing when the reply is something else.
QByteArray challengeIn(const QByteArray& reply) {
    // A challenge reply is 9 bytes: the 4-byte header, the type byte 'A' and the 4-byte challenge,
    // which mid(5) returns.
    return reply.size() == 9 && reply.startsWith("\xff\xff\xff\xff"
                                                 "A")
               ? reply.mid(5)
               : QByteArray();
}

// The rules reply of the 27021 and 27022 servers, whole.
QByteArray filledRules() {
    // The whole reply is 1,463 bytes. That is 7 bytes of header, type and count, then 13 + 3 for
    // the first rule, then 60 fill rules of 14 + 10 bytes each.
    QByteArray reply = "\xff\xff\xff\xff"
                       "E"
                       "\x3d\x00"
                       "mp_timelimit\0"
                       "20\0"_ba;
    for (int i = 1; i <= 60; ++i) {
        // rightJustified pads to three digits, so the names run fill_rule_001 to fill_rule_060 and
        // all have the same length.
        const QByteArray number = QByteArray::number(i).rightJustified(3, '0');
        reply += "fill_rule_" + number + '\0' + "value_" + number + '\0';
    }
    return reply;
}

} // namespace

class TestServerSteam : public QObject {
    Q_OBJECT

    TestServerProcess server;

private slots:
    void initTestCase() { QVERIFY2(server.start(SCENARIO), qPrintable(server.errorString())); }

    // `challenge` is what follows the request: nothing, "none" (FF FF FF FF), the
    // "right" challenge of this client or a "wrong" one. A reply of "challenge" is the
    // 'A' reply with the right one.
    void replyShapes_data() {
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("challenge");
        QTest::addColumn<QByteArray>("reply");
        // This sentinel in the reply column means "the 'A' reply with this client's right
        // challenge". replyShapes builds the real bytes once it knows the challenge.
        const QByteArray challenge = "challenge"_ba;

        QTest::newRow("info, no challenge needed")
            << 27015 << INFO << ""
            << "\xff\xff\xff\xff"
               "I0Steam Open\0de_nuke\0cstrike\0Counter-Strike\0"
               "\x0a\x00"
               "\x02\x18\x00"
               "dl"
               "\x00\x00"
               "1.1.2.7/Stdio\0"
               "\x80\x87\x69"_ba;
        QTest::newRow("players, no challenge needed") << 27015 << PLAYERS << "none"
                                                      << "\xff\xff\xff\xff"
                                                         "D\x02"
                                                         "\x01"
                                                         "Ann\0"
                                                         "\x05\x00\x00\x00"
                                                         "\x00\x00\x76\x42"
                                                         "\x02"
                                                         "Bob\0"
                                                         "\xfe\xff\xff\xff"
                                                         "\x00\x00\xe8\x40"_ba;
        QTest::newRow("info without challenge") << 27016 << INFO << "" << challenge;
        QTest::newRow("info, wrong challenge") << 27016 << INFO << "wrong" << challenge;
        QTest::newRow("info, right challenge") << 27016 << INFO << "right"
                                               << "\xff\xff\xff\xff"
                                                  "I0Steam Guarded\0cs_italy\0valve\0Half-Life\0"
                                                  "\x46\x00"
                                                  "\x01\x10\x03"
                                                  "lw"
                                                  "\x01\x01"
                                                  "2.0\0"
                                                  "\x80\x88\x69"_ba;
        QTest::newRow("players, asking for a challenge") << 27016 << PLAYERS << "none" << challenge;
        QTest::newRow("players, wrong challenge") << 27016 << PLAYERS << "wrong" << challenge;
        QTest::newRow("players, right challenge") << 27016 << PLAYERS << "right"
                                                  << "\xff\xff\xff\xff"
                                                     "D\x01"
                                                     "\x01"
                                                     "Cy\0"
                                                     "\x01\x00\x00\x00"
                                                     "\x00\x00\x00\x40"_ba;
        QTest::newRow("rules, asking for a challenge") << 27016 << RULES << "none" << challenge;
        QTest::newRow("rules, right challenge") << 27016 << RULES << "right"
                                                << "\xff\xff\xff\xff"
                                                   "E\x01\x00"
                                                   "mp_fraglimit\0"
                                                   "30\0"_ba;
        QTest::newRow("info answered in the details layout")
            << 27017 << INFO << ""
            << "\xff\xff\xff\xff"
               "m127.0.76.1:27017\0Old Steam\0de_aztec\0cstrike\0"
               "Counter-Strike\0"
               "\x00\x10"
               "0dl\x00"_ba;
        QTest::newRow("both dialects: Steam info")
            << 27018 << INFO << ""
            << "\xff\xff\xff\xff"
               "I0Bilingual\0de_dust2\0cstrike\0Counter-Strike\0"
               "\x0a\x00"
               "\x00\x10\x00"
               "dl"
               "\x00\x00"
               "1.1.2.7/Stdio\0"
               "\x80\x8a\x69"_ba;
        QTest::newRow("both dialects: legacy details")
            << 27018 << LEGACY_DETAILS << ""
            << "\xff\xff\xff\xff"
               "m127.0.76.1:27018\0Bilingual\0de_dust2\0cstrike\0"
               "Counter-Strike\0"
               "\x00\x10"
               "0dl\x00"_ba;
    }

    void replyShapes() {
        QFETCH(int, port);
        QFETCH(QByteArray, request);
        QFETCH(QString, challenge);
        QFETCH(QByteArray, reply);
        UdpSocket socket;
        QByteArray right;
        // The right challenge is fetched on the same socket that sends the request, because the
        // server ties a challenge to the client's address and port.
        if (challenge == "right" || reply == "challenge") {
            right = challengeIn(exchange(socket, port, PLAYERS + NO_CHALLENGE));
            QCOMPARE(right.size(), 4);
            QVERIFY(right != NO_CHALLENGE);
        }
        if (challenge == "none")
            request += NO_CHALLENGE;
        else if (challenge == "right")
            request += right;
        else if (challenge == "wrong")
            request += QByteArray(right).replace(0, 1, QByteArray(1, char(right[0] ^ 1)));
        if (reply == "challenge")
            reply = "\xff\xff\xff\xff"
                    "A"_ba +
                    right;

        // Comparing in hex makes a failing comparison print both byte sequences readably, zero
        // bytes included.
        QCOMPARE(exchange(socket, port, request).toHex(), reply.toHex());
        const auto log = server.received();
        QCOMPARE(log.last().local, QStringLiteral("127.0.76.1:%1").arg(port));
        QCOMPARE(log.last().peer, QStringLiteral("127.0.0.1:%1").arg(socket.localPort()));
        // The logged request must be the one actually sent, with its challenge bytes appended.
        QCOMPARE(log.last().bytes, request);
    }

    // The challenge belongs to the client: another port gets another one, the same port
    // the same one however often it asks.
    void challengeIsPerClient() {
        UdpSocket first;
        UdpSocket second;
        const QByteArray ask = RULES + NO_CHALLENGE;
        const QByteArray challenge = challengeIn(exchange(first, 27016, ask));
        QCOMPARE(challenge.size(), 4);
        // An info request sent without a challenge draws the same challenge again, showing it
        // stays fixed for this client.
        QCOMPARE(challengeIn(exchange(first, 27016, INFO)), challenge);
        const QByteArray other = challengeIn(exchange(second, 27016, ask));
        QCOMPARE(other.size(), 4);
        QVERIFY(other != challenge);
        // The first client's challenge sent from the second socket does not count for it, so it
        // only draws another challenge.
        QVERIFY(exchange(second, 27016, RULES + challenge)
                    .startsWith("\xff\xff\xff\xff"
                                "A"));
    }

    // A server that speaks one dialect takes the other's requests for unknown datagrams:
    // the ignored request goes first, so the first reply to arrive is the answer to the
    // one sent after it.
    void otherDialectIsIgnored_data() {
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("ignored");
        QTest::addColumn<QByteArray>("answered");
        QTest::addColumn<char>("type");
        QTest::newRow("legacy server, Steam info") << 27019 << INFO << LEGACY_DETAILS << 'm';
        QTest::newRow("legacy server, Steam players")
            << 27019 << PLAYERS + NO_CHALLENGE << LEGACY_DETAILS << 'm';
        QTest::newRow("Steam server, legacy details") << 27015 << LEGACY_DETAILS << INFO << 'I';
        QTest::newRow("Steam server, legacy rules")
            << 27015 << "\xff\xff\xff\xffrules"_ba << INFO << 'I';
    }

    void otherDialectIsIgnored() {
        QFETCH(int, port);
        QFETCH(QByteArray, ignored);
        QFETCH(QByteArray, answered);
        QFETCH(char, type);
        const qsizetype before = server.received().size();
        UdpSocket socket;
        const std::uint32_t start = tickCount();
        // The ignored request goes first and the answered one second. If the ignored one had an
        // answer, it would arrive first and fail the type check.
        QVERIFY(socket.sendTo(bytesOf(ignored), HOST, port) > 0);
        QVERIFY(socket.sendTo(bytesOf(answered), HOST, port) > 0);
        const QByteArray reply = next(socket, start);
        QVERIFY(reply.size() > 5);
        QCOMPARE(reply[4], type);
        // The log can trail the reply. This waits for both entries and then checks that the
        // ignored datagram did reach the emulator.
        QVERIFY(server.waitForReceived(before + 2));
        QCOMPARE(server.received().at(before).bytes, ignored);
    }

    // Reassembled by id and piece number, the pieces give the whole reply: four pieces of
    // at most 400 bytes, or for 50-byte pieces the limit of 15 larger ones.
    void splitRepliesReassemble_data() {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("pieceSize");
        QTest::addColumn<int>("pieces");
        // With whole = 1,463, 400-byte pieces need (1463 + 399) / 400 = 4 pieces. Fifty-byte
        // pieces would need 30, more than 15, so the pieces grow to (1463 + 14) / 15 = 98 bytes.
        const int whole = int(filledRules().size());
        QTest::newRow("pieces of 400 bytes") << 27021 << 400 << (whole + 399) / 400;
        QTest::newRow("more than 15 needed") << 27022 << (whole + 14) / 15 << 15;
    }

    void splitRepliesReassemble() {
        QFETCH(int, port);
        QFETCH(int, pieceSize);
        QFETCH(int, pieces);
        UdpSocket socket;
        const QByteArray challenge = challengeIn(exchange(socket, port, RULES + NO_CHALLENGE));
        QCOMPARE(challenge.size(), 4);
        const QByteArray request = RULES + challenge;

        std::map<int, QByteArray> received; // by piece number
        QByteArray id;
        const std::uint32_t start = tickCount();
        QVERIFY(socket.sendTo(bytesOf(request), HOST, port) > 0);
        // count starts at 1 and is replaced by the total each piece announces. The loop ends once
        // that many different pieces are in, and every next call shares one window.
        for (int count = 1; int(received.size()) < count;) {
            const QByteArray piece = next(socket, start);
            // A split piece starts with a header of its own. The 4 bytes after it are the reply
            // id, and byte 8 holds the piece number and count.
            QVERIFY2(piece.startsWith("\xfe\xff\xff\xff"), piece.left(16).toHex().constData());
            QVERIFY(piece.size() > 9 && piece.size() <= 9 + pieceSize);
            if (id.isEmpty())
                id = piece.mid(4, 4);
            QCOMPARE(piece.mid(4, 4), id);
            // The low four bits give the number of pieces, which caps a reply at 15 pieces.
            count = piece[8] & 0x0F;
            QCOMPARE(count, pieces);
            // The high four bits give the piece number. A piece that arrives twice fails here
            // because emplace keeps the first.
            QVERIFY(received.emplace(quint8(piece[8]) >> 4, piece.mid(9)).second);
        }
        QByteArray whole;
        // Pieces can arrive in any order, so they are joined by piece number. A missing number
        // fails.
        for (int number = 0; number < pieces; ++number) {
            QVERIFY(received.count(number));
            whole += received[number];
        }
        QCOMPARE(whole.toHex(), filledRules().toHex());

        // The next reply has an id of its own.
        QVERIFY(socket.sendTo(bytesOf(request), HOST, port) > 0);
        // A fresh window starts for this reply, and its id must differ from the one just
        // reassembled.
        QVERIFY(next(socket, tickCount()).mid(4, 4) != id);
    }

    // Three requests a second per client address: the fourth within the second is dropped
    // and logged as such, and so is one from another port of the same address; another
    // address is still answered, and the next second answers again.
    void rateLimitDropsTheFourth() {
        const qsizetype before = server.received().size();
        UdpSocket socket;
        const std::uint32_t start = tickCount();
        // All four requests go out at once, so they fall inside the same second.
        for (int i = 0; i < 4; ++i)
            QVERIFY(socket.sendTo(bytesOf(INFO), HOST, 27023) > 0);
        // Only three replies are read. The fourth request gets no reply, only a drop line in the
        // log.
        for (int i = 0; i < 3; ++i)
            QVERIFY(next(socket, start)
                        .startsWith("\xff\xff\xff\xff"
                                    "I"));
        QVERIFY(server.waitForReceived(before + 4));
        // A drop line names the server socket and the client's address and port. The trailing
        // field is matched exactly as the emulator writes it.
        const QString dropped =
            QStringLiteral(" drop 127.0.76.1:27023 127.0.0.1:%1 25").arg(socket.localPort());
        // The lambda rereads the whole log on every call, so each QTRY_VERIFY poll sees lines
        // written since the last one.
        const auto log = [this] {
            QFile file(server.logPath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY(log().contains(dropped.toLatin1()));

        UdpSocket otherPort;
        // A new port on the same address is dropped too, which shows that the limit counts per
        // address.
        QVERIFY(otherPort.sendTo(bytesOf(INFO), HOST, 27023) > 0);
        QTRY_VERIFY(log().contains(QStringLiteral(" drop 127.0.76.1:27023 127.0.0.1:%1 25")
                                       .arg(otherPort.localPort())
                                       .toLatin1()));
        UdpSocket otherAddress;
        // Binding to another loopback address gives a client with a fresh allowance, so it must
        // still be answered.
        QVERIFY(otherAddress.bind("127.0.76.200", 0));
        QVERIFY(exchange(otherAddress, 27023, INFO)
                    .startsWith("\xff\xff\xff\xff"
                                "I"));
        // Everything so far has to fall in the first second. Otherwise the drops could come from a
        // later second, and the sleep below would be given a negative span.
        QVERIFY(tickCount() - start < 1000); // else the test proves nothing
        // The sleep lasts until 1,100 ms after start, so the next request falls in a new second
        // and must be answered again.
        QTest::qSleep(int(1100 - (tickCount() - start)));
        QVERIFY(exchange(socket, 27023, INFO)
                    .startsWith("\xff\xff\xff\xff"
                                "I"));
    }

    // A hostile server: every request, the right challenge included, gets a new challenge.
    void challengeLoopNeverAnswers() {
        UdpSocket socket;
        // An info request without a challenge draws the first challenge, which the loop then sends
        // back.
        QByteArray challenge = challengeIn(exchange(socket, 27020, INFO));
        QCOMPARE(challenge.size(), 4);
        // Each request kind carries the latest challenge. Each one must draw a 4-byte challenge
        // that differs from the one just sent, never a real answer.
        for (const QByteArray& request : {INFO, PLAYERS, RULES}) {
            const QByteArray again = challengeIn(exchange(socket, 27020, request + challenge));
            QCOMPARE(again.size(), 4);
            QVERIFY(again != challenge);
            challenge = again;
        }
    }
};

QTEST_GUILESS_MAIN(TestServerSteam)
#include "tst_testserversteam.moc"

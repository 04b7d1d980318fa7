/*
 * Checks the two query dialects byte for byte. It covers the request datagrams each dialect
 * builds, and how each one classifies a reply by its four-byte prefix and the type byte after it.
 * Rows hold the expected wire bytes as hex. The Steam dialect also accepts the legacy replies and
 * the challenge reply.
 */
#include "core/querydialect.h"

#include <QTest>

#include <vector>

using namespace orvane;

// Declared so these enums can be table columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(orvane::QueryKind)
Q_DECLARE_METATYPE(orvane::ReplyKind)

namespace {

// Copies the bytes into a QByteArray so that QCOMPARE can compare them against the hex rows and
// print them on failure.
QByteArray asBytes(std::span<const std::uint8_t> s) {
    return QByteArray(reinterpret_cast<const char*>(s.data()), qsizetype(s.size()));
}

// A view, not a copy, so it is valid only while the QByteArray lives; the test slots keep theirs
// alive across each call.
std::span<const std::uint8_t> asSpan(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

} // namespace

class QueryDialectTest : public QObject {
    Q_OBJECT
private slots:
    void legacyRequests_data() {
        QTest::addColumn<QueryKind>("kind");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("details") << QueryKind::Details
                                 << QByteArray::fromHex("FFFFFFFF64657461696C73200A0A20");
        QTest::newRow("players") << QueryKind::Players
                                 << QByteArray::fromHex("FFFFFFFF706C6179657273");
        QTest::newRow("rules") << QueryKind::Rules << QByteArray::fromHex("FFFFFFFF72756C6573");
    }
    void legacyRequests() {
        QFETCH(QueryKind, kind);
        QFETCH(QByteArray, wire);
        QCOMPARE(asBytes(legacyDialect().request(kind)), wire);
        // queryDatagram, with no dialect named, must give the same bytes as the legacy dialect.
        QCOMPARE(asBytes(queryDatagram(kind)), wire);
    }

    void legacyClassify_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<ReplyKind>("kind");
        const QByteArray prefix = QByteArray::fromHex("FFFFFFFF");
        QTest::newRow("details") << prefix + "m" << ReplyKind::Details;
        QTest::newRow("players") << prefix + "D\x01" << ReplyKind::Players;
        QTest::newRow("rules") << prefix + "E" << ReplyKind::Rules;
        QTest::newRow("banned") << prefix + "l" << ReplyKind::Banned;
        // Without the four 0xFF bytes a datagram is no reply, whatever its fifth byte.
        QTest::newRow("other prefix") << QByteArray("abcdm") << ReplyKind::Unknown;
        QTest::newRow("FE first") << QByteArray::fromHex("FEFFFFFF") + "m" << ReplyKind::Unknown;
        QTest::newRow("FE last, ban")
            << QByteArray::fromHex("FFFFFFFE") + "l" << ReplyKind::Unknown;
        QTest::newRow("capital M") << prefix + "M" << ReplyKind::Unknown;
        QTest::newRow("Steam info reply: not legacy") << prefix + "I" << ReplyKind::Unknown;
        // Built with QByteArray(1, '\0') because appending a string literal stops at its zero and
        // would add nothing.
        QTest::newRow("type 0") << prefix + QByteArray(1, '\0') << ReplyKind::Unknown;
        QTest::newRow("no type byte") << prefix << ReplyKind::Unknown;
        QTest::newRow("empty") << QByteArray() << ReplyKind::Unknown;
    }
    void legacyClassify() {
        QFETCH(QByteArray, datagram);
        QFETCH(ReplyKind, kind);
        QCOMPARE(legacyDialect().classify(asSpan(datagram)), kind);
    }

    void steamRequests_data() {
        QTest::addColumn<QueryKind>("kind");
        QTest::addColumn<bool>("withChallenge");
        QTest::addColumn<QByteArray>("wire");
        // The length 20 takes the 19 characters and the closing zero, so with the five-byte header
        // the request is 25 bytes, as checked below.
        const QByteArray info =
            QByteArray::fromHex("FFFFFFFF54") + QByteArray("Source Engine Query", 20);
        QTest::newRow("info") << QueryKind::Details << false << info;
        // The challenge 0x12345678 is appended low byte first, as 78 56 34 12.
        QTest::newRow("info, challenge")
            << QueryKind::Details << true << info + QByteArray::fromHex("78563412");
        // With no challenge yet, the four challenge bytes are all FF.
        QTest::newRow("players, none yet")
            << QueryKind::Players << false << QByteArray::fromHex("FFFFFFFF55FFFFFFFF");
        QTest::newRow("players, challenge")
            << QueryKind::Players << true << QByteArray::fromHex("FFFFFFFF5578563412");
        QTest::newRow("rules, none yet")
            << QueryKind::Rules << false << QByteArray::fromHex("FFFFFFFF56FFFFFFFF");
    }
    void steamRequests() {
        QFETCH(QueryKind, kind);
        QFETCH(bool, withChallenge);
        QFETCH(QByteArray, wire);
        const std::optional<std::uint32_t> challenge =
            withChallenge ? std::optional<std::uint32_t>(0x12345678) : std::nullopt;
        QCOMPARE(asBytes(steamQueryDatagram(kind, challenge)), wire);
        // request() takes no challenge, so only the challenge-free info row can be checked against
        // it.
        if (kind == QueryKind::Details && !withChallenge) {
            QCOMPARE(wire.size(), 25);
            QCOMPARE(asBytes(steamDialect().request(kind)), wire);
        }
    }

    // The Steam dialect reads both forms' replies, and challenges.
    void steamClassify_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<ReplyKind>("kind");
        const QByteArray prefix = QByteArray::fromHex("FFFFFFFF");
        QTest::newRow("info") << prefix + "I" << ReplyKind::Details;
        QTest::newRow("legacy details") << prefix + "m" << ReplyKind::Details;
        QTest::newRow("players") << prefix + "D\x01" << ReplyKind::Players;
        QTest::newRow("rules") << prefix + "E" << ReplyKind::Rules;
        QTest::newRow("banned") << prefix + "l" << ReplyKind::Banned;
        QTest::newRow("challenge")
            << prefix + "A" + QByteArray::fromHex("01020304") << ReplyKind::Challenge;
        // A challenge needs all four of its bytes after the type byte; two are not enough.
        QTest::newRow("challenge cut short")
            << prefix + "A" + QByteArray::fromHex("0102") << ReplyKind::Unknown;
        // A prefix ending in FE marks a split piece, which classify leaves as Unknown even when an
        // info type byte follows.
        QTest::newRow("split piece") << QByteArray::fromHex("FFFFFFFE") + "I" << ReplyKind::Unknown;
    }
    void steamClassify() {
        QFETCH(QByteArray, datagram);
        QTEST(steamDialect().classify(asSpan(datagram)), "kind");
    }
};

QTEST_APPLESS_MAIN(QueryDialectTest)
#include "tst_querydialect.moc"

// Joining the pieces of split replies, in both header layouts and compressed, and what
// the joiner refuses.
#include "core/splitreplies.h"

#include <QTest>

#include <bzlib.h>

#include <array>
#include <vector>

using namespace orvane;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Mark = std::array<std::uint8_t, 4>;
// The same value as the mark below with its bytes in the other order; piece() uses it unless told
// otherwise, while split() always writes the low-byte-first form.
constexpr Mark HIGH_BYTE_FIRST = {0xFF, 0xFF, 0xFF, 0xFE};
// -2 as servers write it, low byte first.
constexpr Mark AS_SERVERS_SEND_IT = {0xFE, 0xFF, 0xFF, 0xFF};

// HalfLife packs number and count into one byte; Source writes count then number as two bytes
// followed by a two-byte size; SourceWithoutSize drops that size.
enum class Layout { HalfLife, Source, SourceWithoutSize };

// Appends four bytes, lowest first: 0x80000123 becomes 23 01 00 80.
void putLittleEndian32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(value >> shift));
}

// A piece in the Half-Life layout: number and count in one byte.
Bytes piece(std::uint32_t id, int number, int count, const std::string& bytes,
            const Mark& mark = HIGH_BYTE_FIRST) {
    Bytes out(mark.begin(), mark.end());
    putLittleEndian32(out, id);
    // Number goes in the high nibble and count in the low one, so number 2 of 3 is 0x23; four bits
    // hold at most 15, the largest Half-Life count used below.
    out.push_back(std::uint8_t(number << 4 | count));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// `body` cut into `count` pieces of the layout.
std::vector<Bytes> split(Layout layout, std::uint32_t id, const Bytes& body, int count) {
    std::vector<Bytes> pieces;
    // Rounds up so every byte lands somewhere: a 10-byte body in 3 pieces gives 4, 4 and 2 bytes.
    const std::size_t each = (body.size() + count - 1) / count;
    for (int number = 0; number < count; ++number) {
        Bytes out(AS_SERVERS_SEND_IT.begin(), AS_SERVERS_SEND_IT.end());
        putLittleEndian32(out, id);
        if (layout == Layout::HalfLife) {
            out.push_back(std::uint8_t(number << 4 | count));
        } else {
            // Count comes before number here, so a Source piece 1 of 2 starts with byte 0x02,
            // which the Half-Life reading takes as number 0, count 2.
            out.push_back(std::uint8_t(count));
            out.push_back(std::uint8_t(number));
            if (layout == Layout::Source) {
                out.push_back(0xE0); // 1248, the size Source servers send
                out.push_back(0x04);
            }
        }
        // Both ends are clamped so a short body split many ways yields empty tail pieces rather
        // than running past the end: 5 bytes in 4 pieces of 2 leaves piece 3 with from = to = 5.
        const std::size_t from = std::min(body.size(), number * each);
        const std::size_t to = std::min(body.size(), from + each);
        out.insert(out.end(), body.begin() + from, body.begin() + to);
        pieces.push_back(std::move(out));
    }
    return pieces;
}

// What a compressing server joins: the size and CRC32 it states, then the bzip2 stream.
Bytes compressedBody(const Bytes& reply, std::uint32_t statedSize, std::uint32_t statedCrc) {
    // bzip2's worst-case output bound: one percent over the input plus 600 bytes.
    Bytes stream(reply.size() + reply.size() / 100 + 600);
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    unsigned int length = static_cast<unsigned int>(stream.size());
    // A copy, because the bzip2 call takes a non-const pointer.
    Bytes input = reply;
    // Block size 9, no verbosity, default work factor; on failure the body is empty.
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(stream.data()), &length,
                                 reinterpret_cast<char*>(input.data()),
                                 static_cast<unsigned int>(input.size()), 9, 0, 0) != BZ_OK)
        return {};
    Bytes body;
    // Size and CRC are passed apart from the stream so callers can state wrong values, as refusal
    // cases 6 and 7 do.
    putLittleEndian32(body, statedSize);
    putLittleEndian32(body, statedCrc);
    body.insert(body.end(), stream.begin(), stream.begin() + length);
    return body;
}

// A rules reply of about 4 kB, compressing well but not to nothing.
Bytes rulesReply(int rules = 150) {
    // Four 0xFF bytes, the type byte 'E', then the rule count as a byte followed by 0; 150 fits in
    // the byte.
    Bytes reply = {0xFF, 0xFF, 0xFF, 0xFF, 'E', std::uint8_t(rules), 0};
    for (int i = 0; i < rules; ++i) {
        const std::string rule =
            "rule_" + std::to_string(i * 7919) + '\0' + std::to_string(i * i) + '\0';
        reply.insert(reply.end(), rule.begin(), rule.end());
    }
    return reply;
}

std::string text(const std::optional<Bytes>& whole) {
    return whole ? std::string(whole->begin(), whole->end()) : std::string("<none>");
}

} // namespace

// Lets QTest data columns hold Layout values.
Q_DECLARE_METATYPE(Layout)

class SplitRepliesTest : public QObject {
    Q_OBJECT
private slots:
    // Pieces in any order make the reply; senders and ids do not mix.
    void joinsByAndOnlyBySenderAndId() {
        SplitReassembler joiner;
        // Piece 1 of id 7 from a:1 is held; nothing is complete yet.
        QCOMPARE(text(joiner.take("a:1", piece(7, 1, 3, "BBB"), 0)), std::string("<none>"));
        // Same id from another sender starts a separate reply.
        QCOMPARE(text(joiner.take("b:1", piece(7, 0, 3, "xxx"), 0)), std::string("<none>"));
        // Another id from the same sender is separate too.
        QCOMPARE(text(joiner.take("a:1", piece(8, 0, 2, "yyy"), 0)), std::string("<none>"));
        QCOMPARE(text(joiner.take("a:1", piece(7, 2, 3, "CC"), 0)), std::string("<none>"));
        // The last missing piece, at time 10, gives the bytes ordered by piece number, not by
        // arrival.
        QCOMPARE(text(joiner.take("a:1", piece(7, 0, 3, "AAAA"), 10)), std::string("AAAABBBCC"));
        // The finished reply is dropped; b:1's id 7 and a:1's id 8 remain.
        QCOMPARE(joiner.pending(), std::size_t(2));
    }

    void readsBothWaysOfWritingTheMark() {
        SplitReassembler joiner;
        QCOMPARE(text(joiner.take("a:1", piece(3, 1, 2, "BB", AS_SERVERS_SEND_IT), 0)),
                 std::string("<none>"));
        QCOMPARE(text(joiner.take("a:1", piece(3, 0, 2, "AA", AS_SERVERS_SEND_IT), 0)),
                 std::string("AABB"));
        // Four 0xFF bytes mark an unsplit reply, not a piece.
        QVERIFY(!isSplitPiece(piece(3, 0, 2, "AA", {0xFF, 0xFF, 0xFF, 0xFF})));
        // A mixture of the two byte orders is neither.
        QVERIFY(!isSplitPiece(piece(3, 0, 2, "AA", {0xFE, 0xFF, 0xFF, 0xFE})));
    }

    // Every layout, plain and compressed, in order, reversed and with a piece delivered
    // twice: the reply comes whole with its last new piece and not before. A Source
    // piece 1 of 2 reads as a Half-Life piece 0 of 2, and a Source id with its high bit
    // set means compression while a Half-Life one means nothing.
    void joinsEveryLayout_data() {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("order");
        // Seven configurations per order, 21 rows, plus the two single-piece rows below.
        for (const QString order : {"in order", "reversed", "a piece twice"}) {
            const QByteArray o = order.toUtf8();
            QTest::addRow("Half-Life, 3 pieces, %s", o.data())
                << Layout::HalfLife << false << 3 << order;
            QTest::addRow("Half-Life, 15 pieces, %s", o.data())
                << Layout::HalfLife << false << 15 << order;
            QTest::addRow("Source, 2 pieces, %s", o.data())
                << Layout::Source << false << 2 << order;
            QTest::addRow("Source, 40 pieces, %s", o.data())
                << Layout::Source << false << 40 << order;
            QTest::addRow("Source without the size, 3 pieces, %s", o.data())
                << Layout::SourceWithoutSize << false << 3 << order;
            QTest::addRow("Source compressed, 2 pieces, %s", o.data())
                << Layout::Source << true << 2 << order;
            QTest::addRow("Source compressed without the size, 3 pieces, %s", o.data())
                << Layout::SourceWithoutSize << true << 3 << order;
        }
        // One piece is its own last piece, so the reply comes at the first take.
        QTest::newRow("Half-Life, 1 piece") << Layout::HalfLife << false << 1 << "in order";
        QTest::newRow("Source, 1 piece") << Layout::Source << false << 1 << "in order";
    }
    void joinsEveryLayout() {
        QFETCH(Layout, layout);
        QFETCH(bool, compressed);
        QFETCH(int, count);
        QFETCH(QString, order);
        const Bytes reply = rulesReply();
        // Half-Life gets the high bit set to show it does not mean compression there; plain Source
        // keeps it clear.
        const std::uint32_t id =
            compressed || layout == Layout::HalfLife ? 0x80000123u : 0x00000456u;
        // The stated size and CRC are the true ones, so the joiner must decompress back to exactly
        // `reply`.
        const Bytes body =
            compressed ? compressedBody(reply, std::uint32_t(reply.size()), crc32Of(reply)) : reply;
        std::vector<Bytes> pieces = split(layout, id, body, count);
        if (order == "reversed")
            std::reverse(pieces.begin(), pieces.end());
        else if (order == "a piece twice")
            pieces.insert(pieces.end() - 1, pieces.front());

        SplitReassembler joiner;
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
            QCOMPARE(text(joiner.take("a:1", pieces[i], 0)), std::string("<none>"));
        QCOMPARE(text(joiner.take("a:1", pieces.back(), 0)), text(reply));
        // The completed entry is dropped.
        QCOMPARE(joiner.pending(), std::size_t(0));
    }

    // The CRC32 of the zip format, as a compressing server computes it.
    void crc32() {
        const std::string check = "123456789";
        // The standard check value of CRC-32 for these nine digits.
        QCOMPARE(crc32Of(Bytes(check.begin(), check.end())), 0xCBF43926u);
        QCOMPARE(crc32Of({}), 0u);
    }

    void refusesWhatDoesNotFit_data() {
        // Picks the branch of the switch below.
        QTest::addColumn<int>("case_");
        QTest::newRow("number beyond the count") << 0;
        QTest::newRow("count 0") << 1;
        QTest::newRow("a piece twice, other bytes") << 2;
        QTest::newRow("count changes") << 3;
        QTest::newRow("too late") << 4;
        QTest::newRow("over 64 KB") << 5;
        QTest::newRow("compressed, wrong CRC") << 6;
        QTest::newRow("compressed, wrong size") << 7;
        QTest::newRow("compressed, size over 64 KB") << 8;
        QTest::newRow("compressed, not bzip2") << 9;
        QTest::newRow("Source, more than 64 pieces") << 10;
    }
    void refusesWhatDoesNotFit() {
        QFETCH(int, case_);
        SplitReassembler joiner;
        std::optional<Bytes> whole;
        // Only the last take's result survives in `whole`.
        const auto takeAll = [&](const std::vector<Bytes>& pieces) {
            for (const Bytes& p : pieces)
                whole = joiner.take("a:1", p, 0);
        };
        const Bytes reply = rulesReply();
        const auto size = std::uint32_t(reply.size());
        switch (case_) {
        case 0:
            // Numbers run from 0 to count - 1, so 3 of 3 is out of range.
            whole = joiner.take("a:1", piece(1, 3, 3, "x"), 0);
            break;
        case 1:
            whole = joiner.take("a:1", piece(1, 0, 0, "x"), 0);
            break;
        case 2:
            joiner.take("a:1", piece(1, 0, 2, "x"), 0);
            // Same number, different bytes: even the completing piece 1 then gives nothing.
            joiner.take("a:1", piece(1, 0, 2, "z"), 0);
            whole = joiner.take("a:1", piece(1, 1, 2, "y"), 0);
            break;
        case 3:
            joiner.take("a:1", piece(1, 0, 2, "x"), 0);
            whole = joiner.take("a:1", piece(1, 1, 3, "y"), 0);
            break;
        case 4:
            joiner.take("a:1", piece(1, 0, 2, "x"), 0);
            // Arrives 1 ms past the window, counted from the first piece at time 0.
            whole =
                joiner.take("a:1", piece(1, 1, 2, "y"), SplitReassembler::COMPLETE_WITHIN_MS + 1);
            break;
        case 5:
            joiner.take("a:1", piece(1, 0, 2, std::string(40000, 'x')), 0);
            // 40,000 + 30,000 = 70,000 bytes, over 65,536.
            whole = joiner.take("a:1", piece(1, 1, 2, std::string(30000, 'y')), 0);
            break;
        case 6:
            takeAll(split(Layout::Source, 0x80000001u,
                          compressedBody(reply, size, crc32Of(reply) ^ 1), 2));
            break;
        case 7:
            takeAll(split(Layout::Source, 0x80000001u,
                          compressedBody(reply, size - 1, crc32Of(reply)), 2));
            break;
        case 8: {
            // 70,000 bytes that compress to almost nothing: the stated size is refused
            // before anything is decompressed.
            Bytes big = reply;
            big.resize(70000, 'x');
            takeAll(split(Layout::Source, 0x80000001u,
                          compressedBody(big, std::uint32_t(big.size()), crc32Of(big)), 2));
            break;
        }
        case 9: {
            Bytes body = compressedBody(reply, size, crc32Of(reply));
            // Byte 8 is the first of the bzip2 stream, after the stated size and CRC, so the
            // stream no longer starts with "BZh".
            body[8] = 'X';
            takeAll(split(Layout::Source, 0x80000001u, body, 2));
            break;
        }
        case 10:
            // 65 pieces of 100 bytes; id 1 has its high bit clear, so this is not compressed.
            takeAll(split(Layout::Source, 1, Bytes(65 * 100, 'x'), 65));
            break;
        }
        // Every case must end with no reply.
        QVERIFY(!whole);
    }

    // A flood of ids that never complete keeps only the newest few.
    void floodStaysBounded() {
        SplitReassembler joiner;
        // 10,000 ids, each holding only piece 0 of 2.
        for (std::uint32_t id = 0; id < 10000; ++id)
            joiner.take("a:1", piece(id, 0, 2, "x"), 0);
        QCOMPARE(joiner.pending(), SplitReassembler::MAX_PENDING);
        // The newest id is among those kept, so its second piece still completes.
        QCOMPARE(text(joiner.take("a:1", piece(9999, 1, 2, "y"), 0)), std::string("xy"));
    }
};

// No application object is created; the code under test needs none.
QTEST_APPLESS_MAIN(SplitRepliesTest)
#include "tst_splitreplies.moc"

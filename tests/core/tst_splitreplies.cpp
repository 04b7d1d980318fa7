// Joining the pieces of split replies, and what the joiner refuses.
#include "core/splitreplies.h"

#include <QTest>

#include <array>
#include <vector>

using namespace orvane;

namespace {

using Mark = std::array<std::uint8_t, 4>;
constexpr Mark HIGH_BYTE_FIRST = {0xFF, 0xFF, 0xFF, 0xFE};
// -2 as servers write it, low byte first.
constexpr Mark AS_SERVERS_SEND_IT = {0xFE, 0xFF, 0xFF, 0xFF};

std::vector<std::uint8_t> piece(std::uint32_t id, int number, int count, const std::string& bytes,
                                const Mark& mark = HIGH_BYTE_FIRST) {
    std::vector<std::uint8_t> out(mark.begin(), mark.end());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(id >> shift));
    out.push_back(std::uint8_t(number << 4 | count));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

std::string text(const std::optional<std::vector<std::uint8_t>>& whole) {
    return whole ? std::string(whole->begin(), whole->end()) : std::string("<none>");
}

} // namespace

class SplitRepliesTest : public QObject {
    Q_OBJECT
private slots:
    // Pieces in any order make the reply; senders and ids do not mix.
    void joinsByAndOnlyBySenderAndId() {
        SplitReassembler joiner;
        QCOMPARE(text(joiner.take("a:1", piece(7, 1, 3, "BBB"), 0)), std::string("<none>"));
        QCOMPARE(text(joiner.take("b:1", piece(7, 0, 3, "xxx"), 0)), std::string("<none>"));
        QCOMPARE(text(joiner.take("a:1", piece(8, 0, 2, "yyy"), 0)), std::string("<none>"));
        QCOMPARE(text(joiner.take("a:1", piece(7, 2, 3, "CC"), 0)), std::string("<none>"));
        QCOMPARE(text(joiner.take("a:1", piece(7, 0, 3, "AAAA"), 10)), std::string("AAAABBBCC"));
        QCOMPARE(joiner.pending(), std::size_t(2));
    }

    void readsBothWaysOfWritingTheMark() {
        SplitReassembler joiner;
        QCOMPARE(text(joiner.take("a:1", piece(3, 1, 2, "BB", AS_SERVERS_SEND_IT), 0)),
                 std::string("<none>"));
        QCOMPARE(text(joiner.take("a:1", piece(3, 0, 2, "AA", AS_SERVERS_SEND_IT), 0)),
                 std::string("AABB"));
        QVERIFY(!isSplitPiece(piece(3, 0, 2, "AA", {0xFF, 0xFF, 0xFF, 0xFF})));
        QVERIFY(!isSplitPiece(piece(3, 0, 2, "AA", {0xFE, 0xFF, 0xFF, 0xFE})));
    }

    void refusesWhatDoesNotFit_data() {
        QTest::addColumn<int>("case_");
        QTest::newRow("number beyond the count") << 0;
        QTest::newRow("count 0") << 1;
        QTest::newRow("a piece twice") << 2;
        QTest::newRow("count changes") << 3;
        QTest::newRow("too late") << 4;
        QTest::newRow("over 64 KB") << 5;
    }
    void refusesWhatDoesNotFit() {
        QFETCH(int, case_);
        SplitReassembler joiner;
        std::optional<std::vector<std::uint8_t>> whole;
        switch (case_) {
        case 0:
            whole = joiner.take("a:1", piece(1, 3, 3, "x"), 0);
            break;
        case 1:
            whole = joiner.take("a:1", piece(1, 0, 0, "x"), 0);
            break;
        case 2:
            joiner.take("a:1", piece(1, 0, 2, "x"), 0);
            joiner.take("a:1", piece(1, 0, 2, "x"), 0);
            whole = joiner.take("a:1", piece(1, 1, 2, "y"), 0);
            break;
        case 3:
            joiner.take("a:1", piece(1, 0, 2, "x"), 0);
            whole = joiner.take("a:1", piece(1, 1, 3, "y"), 0);
            break;
        case 4:
            joiner.take("a:1", piece(1, 0, 2, "x"), 0);
            whole =
                joiner.take("a:1", piece(1, 1, 2, "y"), SplitReassembler::COMPLETE_WITHIN_MS + 1);
            break;
        case 5:
            joiner.take("a:1", piece(1, 0, 2, std::string(40000, 'x')), 0);
            whole = joiner.take("a:1", piece(1, 1, 2, std::string(30000, 'y')), 0);
            break;
        }
        QVERIFY(!whole);
    }

    // A flood of ids that never complete keeps only the newest few.
    void floodStaysBounded() {
        SplitReassembler joiner;
        for (std::uint32_t id = 0; id < 10000; ++id)
            joiner.take("a:1", piece(id, 0, 2, "x"), 0);
        QCOMPARE(joiner.pending(), SplitReassembler::MAX_PENDING);
        QCOMPARE(text(joiner.take("a:1", piece(9999, 1, 2, "y"), 0)), std::string("xy"));
    }
};

QTEST_APPLESS_MAIN(SplitRepliesTest)
#include "tst_splitreplies.moc"

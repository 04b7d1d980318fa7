/*
 * Tests readTextLines, which splits raw file bytes into lines, and toTextModeBytes, which turns
 * line feeds into CRLF for writing. linesOf makes each line a QByteArray so the lists compare
 * directly. The cases expect each CRLF to become an LF that stays at the end of its line. A line
 * is cut into pieces of at most 259 characters, its line feed counted, and each piece's text ends
 * at its first NUL.
 */
#include "store/textlines.h"

#include <QTest>

using namespace orvane;

namespace {

QByteArray bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QList<QByteArray> linesOf(const QByteArray& file) {
    QList<QByteArray> lines;
    for (const std::string& line : readTextLines(std::string_view(file.data(), file.size())))
        lines.append(bytes(line));
    return lines;
}

} // namespace

class TestTextLines : public QObject {
    Q_OBJECT

private slots:
    void readTextLines_data();
    void readTextLines();
    void writtenLineEnds();
};

void TestTextLines::readTextLines_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<QByteArray>>("lines");

    const QByteArray x258(258, 'x');
    const QByteArray x259(259, 'x');

    QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("crlf and lf") << QByteArray("a\r\nb\nc") << QList<QByteArray>{"a\n", "b\n", "c"};
    // Only a CR directly before an LF is dropped; the one inside "a\rb" and a final lone CR stay.
    QTest::newRow("lone cr stays") << QByteArray("a\rb\r\n\r") << QList<QByteArray>{"a\rb\n", "\r"};
    QTest::newRow("cr cr lf keeps one cr") << QByteArray("a\r\r\n") << QList<QByteArray>{"a\r\n"};
    QTest::newRow("empty lines") << QByteArray("\r\n\n") << QList<QByteArray>{"\n", "\n"};
    // The limit counts the line feed; the CR of a CRLF is gone before it is counted.
    QTest::newRow("258 and crlf is one line")
        << x258 + "\r\nz" << QList<QByteArray>{x258 + "\n", "z"};
    // 259 characters fill a piece, so the LF becomes a piece of its own.
    QTest::newRow("259 and lf splits off the lf") << x259 + "\n" << QList<QByteArray>{x259, "\n"};
    // Trace: the CR is dropped, leaving 600 y's and an LF; 259 + 259 takes 518, and the last piece
    // holds the other 82 with the LF.
    QTest::newRow("long line in chunks")
        << QByteArray(600, 'y') + "\r\n"
        << QList<QByteArray>{QByteArray(259, 'y'), QByteArray(259, 'y'),
                             QByteArray(82, 'y') + "\n"};
    // NUL bytes still take room in the buffer, but the text ends at the first one.
    QTest::newRow("nul ends the text")
        << QByteArray("ab\0cd\nef", 8) << QList<QByteArray>{"ab", "ef"};
    // A leading NUL gives one empty line, not no line.
    QTest::newRow("nul first") << QByteArray("\0abc\n", 5) << QList<QByteArray>{""};
    // Trace: p, NUL and 300 q's make 302 bytes; the first 259 read as just "p", and the remaining
    // 302 - 259 = 43 q's form the last piece.
    QTest::newRow("nul inside a long line") << QByteArray("p\0", 2) + QByteArray(300, 'q')
                                            << QList<QByteArray>{"p", QByteArray(43, 'q')};
}

void TestTextLines::readTextLines() {
    QFETCH(QByteArray, file);
    QFETCH(QList<QByteArray>, lines);

    QCOMPARE(linesOf(file), lines);
}

void TestTextLines::writtenLineEnds() {
    // Every LF gains a CR before it, even one already after a CR, so "\r\n" becomes "\r\r\n".
    QCOMPARE(bytes(toTextModeBytes("a\nb\r\n\n")), QByteArray("a\r\nb\r\r\n\r\n"));
}

QTEST_GUILESS_MAIN(TestTextLines)
#include "tst_textlines.moc"

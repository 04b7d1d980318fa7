// Steam's KeyValues text: what the reader makes of each form of key, value, block,
// comment and condition, and what it refuses, with the line it names.

#include "store/keyvalues.h"

#include <QTest>

using namespace orvane;

namespace {

// The tree as one line: "key=value" for a text, "key{...}" for a block, ";" between.
QByteArray dump(const std::vector<KeyValue>& entries) {
    // A ';' goes only between siblings, so an empty block dumps as "a{}" and an empty tree as an
    // empty array, which is what the error rows expect.
    QByteArray out;
    for (const KeyValue& entry : entries) {
        if (!out.isEmpty())
            out += ';';
        out += QByteArray::fromStdString(entry.key);
        out += entry.isBlock ? '{' + dump(entry.children) + '}'
                             : '=' + QByteArray::fromStdString(entry.value);
    }
    return out;
}

QByteArray nested(int depth) {
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += "\"b\" {\n";
    text += "\"k\" \"v\"\n";
    for (int i = 0; i < depth; ++i)
        text += "}\n";
    return text;
}

} // namespace

class TestKeyValues : public QObject {
    Q_OBJECT
private slots:
    void reads_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<QString>("error");

        // Tabs separate the tokens, the empty "label" value reads as an empty text, and keys made
        // of digits stay texts.
        QTest::newRow("Steam's library list")
            << QByteArray(
                   "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/me/.local/"
                   "share/Steam\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"70\""
                   "\t\t\"123\"\n\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games\"\n\t"
                   "}\n}\n")
            << QByteArray("libraryfolders{0{path=/home/me/.local/share/Steam;label=;apps{70=123}};"
                          "1{path=/mnt/games}}")
            << QString();
        QTest::newRow("bare words") << QByteArray("key value sub { a b }") //
                                    << QByteArray("key=value;sub{a=b}") << QString();
        // A quote or a brace ends a bare word without any blank, so a"b"c{d"e"} splits into a, b,
        // c, {, d, e.
        QTest::newRow("words against quotes and braces")
            << QByteArray("a\"b\"c{d\"e\"}") << QByteArray("a=b;c{d=e}") << QString();
        // The escapes \", \\, \n and \t are decoded; an unknown one such as \P keeps both of its
        // characters.
        QTest::newRow("escapes") << QByteArray("\"a\" \"x\\\"y\\\\z\\nq\\t\\P\"")
                                 << QByteArray("a=x\"y\\z\nq\t\\P") << QString();
        QTest::newRow("comments")
            << QByteArray("// top\n\"a\" \"b\" // after\n\"c\" { // in\n \"d\" \"e\" }\n//")
            << QByteArray("a=b;c{d=e}") << QString();
        QTest::newRow("slashes in quotes are no comment")
            << QByteArray("\"url\" \"http://x\"") << QByteArray("url=http://x") << QString();
        // A [$...] condition after a value or before a block is skipped, and the entry is kept
        // whatever the condition names.
        QTest::newRow("conditions") << QByteArray("\"a\" \"b\" [$LINUX]\n\"c\" [$WIN32] { d e }")
                                    << QByteArray("a=b;c{d=e}") << QString();
        QTest::newRow("BOM and CRLF")
            << QByteArray("\xEF\xBB\xBF\"a\"\r\n{\r\n\"b\" \"c\"\r\n}\r\n") << QByteArray("a{b=c}")
            << QString();
        // Repeated keys stay as separate entries, in their order, whether they hold texts or
        // blocks.
        QTest::newRow("repeated keys kept")
            << QByteArray("a 1 a 2 a {}") << QByteArray("a=1;a=2;a{}") << QString();
        // Blanks and a comment alone give no entries and no error.
        QTest::newRow("nothing") << QByteArray(" \n// only a comment") << QByteArray() << QString();
        QTest::newRow("32 deep") << nested(32)
                                 << QByteArray("b{").repeated(32) + "k=v" +
                                        QByteArray("}").repeated(32)
                                 << QString();

        QTest::newRow("quote not closed")
            << QByteArray("\"a\"\n\"b") << QByteArray() << "line 2: a quoted text is not closed";
        QTest::newRow("block not closed") << QByteArray("\"a\"\n{\n\"b\" \"c\"\n") << QByteArray()
                                          << "line 2: a block is not closed";
        QTest::newRow("brace with no block") << QByteArray("a b\n}") << QByteArray()
                                             << "line 2: a closing brace has no block to close";
        QTest::newRow("last key without value")
            << QByteArray("a b\nc") << QByteArray() << "line 2: an entry has no value";
        // Here b is followed by the closing brace instead of a value.
        QTest::newRow("key before a closing brace")
            << QByteArray("a { b }") << QByteArray() << "line 1: an entry has no value";
        QTest::newRow("block without name")
            << QByteArray("{ a b }") << QByteArray() << "line 1: an entry has no name";
        QTest::newRow("condition not closed") << QByteArray("a b [$X") << QByteArray()
                                              << "line 1: a condition in brackets is not closed";
        QTest::newRow("33 deep") << nested(33) << QByteArray()
                                 << "line 33: blocks are nested more than 32 deep";
        // With one entry per line, line KEYVALUES_MAX_ENTRIES + 1 holds the first entry past the
        // limit, and that is the line named.
        QTest::newRow("too many entries")
            << QByteArray("a b\n").repeated(int(KEYVALUES_MAX_ENTRIES) + 1) << QByteArray()
            << QStringLiteral("line %1: the file has more than %2 entries")
                   .arg(KEYVALUES_MAX_ENTRIES + 1)
                   .arg(KEYVALUES_MAX_ENTRIES);
        // The size is checked before reading, so this message names no line and is fixed text,
        // unlike the entry limit's message, which is built from its constant.
        QTest::newRow("too large") << QByteArray(qsizetype(KEYVALUES_MAX_BYTES) + 1, ' ')
                                   << QByteArray() << "the file is larger than 4 MiB";
    }
    void reads() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, tree);
        QFETCH(QString, error);
        const KeyValuesRead read = readKeyValues(text.toStdString());
        // The error is compared first; on every error row the dump must also come out empty.
        QCOMPARE(QString::fromStdString(read.error), error);
        QCOMPARE(dump(read.entries), tree);
    }

    // Keys are found with ASCII capitals folded, the first of repeated ones.
    void findsKeysAsSteamDoes() {
        const KeyValuesRead read = readKeyValues("LibraryFolders { Path one path two }");
        const KeyValue* list = findEntry(read.entries, "libraryfolders");
        QVERIFY(list);
        QVERIFY(list->child("PATH"));
        QCOMPARE(list->child("PATH")->value, std::string("one"));
        QVERIFY(!list->child("paths"));
    }
};

QTEST_MAIN(TestKeyValues)
#include "tst_keyvalues.moc"

/*
 * Checks the options file in both directions. readOptionsFile scans bytes into a Settings passed
 * by reference and returns what is kept beside the settings, the find masks and a window
 * placement; formatOptionsFile renders Settings and masks back into CRLF text. Numbers are read as
 * C's "%i" reads them. An unreadable value leaves most settings as they were, while DEFAULT, SORT
 * and QUERYDIALECT apply rules of their own. The OPTION_KEYS table ties each key to a Settings
 * member, and the tests walk it through pointers to members, so a key added to the table is
 * covered by the round trip.
 */
#include "store/optionsfile.h"

#include <QTest>

#include <climits>

using namespace orvane;

namespace {

// The explicit sizes carry embedded NULs across intact between QByteArray and the library's
// strings, which the rows with a NUL depend on.
std::string_view view(const QByteArray& bytes) {
    return std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

QByteArray bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

struct ReadResult {
    Settings settings;
    OptionsFileContent content;
};

// The settings start at their defaults, so a key the file lacks or rejects shows its default in
// the result.
ReadResult readOptions(const QByteArray& file) {
    ReadResult result;
    result.content = readOptionsFile(view(file), result.settings);
    return result;
}

// The integer setting stored under `key`.
int settingNamed(const Settings& s, const QString& key) {
    // std::get throws std::bad_variant_access when the matching key's field is not an int member,
    // so only integer keys can be named here; an unknown name stops the run through qFatal.
    for (const OptionKey& option : OPTION_KEYS)
        if (key.toStdString() == option.key)
            return s.*std::get<int Settings::*>(option.field);
    qFatal("no setting %s", qPrintable(key));
}

// Starts at 1 because column 0 is not stored, so the list lines up with the values of a COLUMNS
// line.
QList<int> shownColumns(const Settings& s) {
    QList<int> shown;
    for (int k = 1; k < COLUMN_COUNT; ++k)
        shown.append(s.columnTable[k].shown);
    return shown;
}

// Every column, 0 included, matching the one value per column of a COLWIDTH line.
QList<int> columnWidths(const Settings& s) {
    QList<int> widths;
    for (const ColumnState& column : s.columnTable)
        widths.append(column.width);
    return widths;
}

QList<int> listOf(const WindowRect& rect) {
    return {rect[0], rect[1], rect[2], rect[3]};
}

QList<QByteArray> listOf(const std::vector<std::string>& texts) {
    QList<QByteArray> list;
    for (const std::string& text : texts)
        list.append(bytes(text));
    return list;
}

} // namespace

class TestOptionsFile : public QObject {
    Q_OBJECT

private slots:
    void fileFromDefaults();
    void integerSettings_data();
    void integerSettings();
    void listSort_data();
    void listSort();
    void columnLists_data();
    void columnLists();
    void windowPosition_data();
    void windowPosition();
    void textSettings_data();
    void textSettings();
    void defaultWritten_data();
    void defaultWritten();
    void queryDialectWritten_data();
    void queryDialectWritten();
    void writeAndReadBack();
    void everyKeyReadsBackWhatItWrites();
    void writtenTextsAreCut();
};

void TestOptionsFile::fileFromDefaults() {
    // The defaults in exact bytes: CR LF endings, a blank line after HLPATH, DEFAULT as %50 for
    // the stored -50, WNDPOS as zeros, the masks header even with no masks, and no QUERYDIALECT
    // line while it is automatic.
    const QByteArray expected = "HLPATH=C:\\Sierra\\HalfLife\\hl.exe -game cstrike -console\r\n"
                                "\r\n"
                                "ADDTOEND=1\r\n"
                                "COLUMNS=1,1,1,1,1,1,1\r\n"
                                "COLWIDTH=0,0,0,0,0,0,0,0\r\n"
                                "CONFIRM=1\r\n"
                                "DEFAULT=%50\r\n"
                                "SERIALMODE=0\r\n"
                                "REFRESHTIME=10\r\n"
                                "ANIMICONS=1\r\n"
                                "SHOWLOCAL=1\r\n"
                                "QUITONCON=0\r\n"
                                "WNDPOS=0,0,0,0\r\n"
                                "\r\n"
                                "// Find masks\r\n";
    QCOMPARE(bytes(formatOptionsFile(Settings{}, {})), expected);

    // Reading it back, or reading nothing, changes nothing.
    QVERIFY(readOptions(expected).settings == Settings{});
    QVERIFY(readOptions(QByteArray()).settings == Settings{});
}

void TestOptionsFile::integerSettings_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("expected");

    // Numbers as "%i" reads them.
    QTest::newRow("decimal") << QByteArray("REFRESHTIME=30\r\n") << "REFRESHTIME" << 30;
    // A leading 0 means octal: 010 is 8, and in "08" the 0 is read and the 8, which is not octal,
    // stops it, giving 0.
    QTest::newRow("octal") << QByteArray("REFRESHTIME=010\r\n") << "REFRESHTIME" << 8;
    QTest::newRow("octal stops at 8") << QByteArray("REFRESHTIME=08") << "REFRESHTIME" << 0;
    QTest::newRow("hex") << QByteArray("REFRESHTIME=0x1F") << "REFRESHTIME" << 31;
    QTest::newRow("hex capitals") << QByteArray("REFRESHTIME=0XaB") << "REFRESHTIME" << 171;
    // "0x" followed by no hex digit reads as 0.
    QTest::newRow("0x without digits") << QByteArray("REFRESHTIME=0xg") << "REFRESHTIME" << 0;
    QTest::newRow("negative hex") << QByteArray("REFRESHTIME=-0x10") << "REFRESHTIME" << -16;
    QTest::newRow("plus") << QByteArray("REFRESHTIME=+7") << "REFRESHTIME" << 7;
    QTest::newRow("blanks skipped") << QByteArray("REFRESHTIME= \t 12") << "REFRESHTIME" << 12;
    QTest::newRow("trailing text") << QByteArray("REFRESHTIME=12abc") << "REFRESHTIME" << 12;
    QTest::newRow("int max") << QByteArray("REFRESHTIME=2147483647") << "REFRESHTIME" << INT_MAX;
    QTest::newRow("int min") << QByteArray("REFRESHTIME=-2147483648") << "REFRESHTIME" << INT_MIN;
    // Beyond int the long value is narrowed; beyond long it saturates first.
    QTest::newRow("2^31 wraps") << QByteArray("REFRESHTIME=2147483648") << "REFRESHTIME" << INT_MIN;
    // With a 64-bit long, 2147483648 fits and keeps its low 32 bits 0x80000000, which is INT_MIN;
    // 4294967297 keeps only the low bit, giving 1.
    QTest::newRow("2^32+1 wraps") << QByteArray("REFRESHTIME=4294967297") << "REFRESHTIME" << 1;
    QTest::newRow("hex all ones") << QByteArray("REFRESHTIME=0xffffffff") << "REFRESHTIME" << -1;
    // Past the range of long the value saturates to LONG_MAX, whose low 32 bits are all ones,
    // giving -1.
    QTest::newRow("huge saturates")
        << QByteArray("REFRESHTIME=99999999999999999999") << "REFRESHTIME" << -1;
    // LONG_MIN has all of its low 32 bits zero, so the narrowed value is 0.
    QTest::newRow("huge negative saturates")
        << QByteArray("REFRESHTIME=-99999999999999999999") << "REFRESHTIME" << 0;
    // Values that cannot be read leave the setting alone.
    QTest::newRow("word") << QByteArray("CONFIRM=yes\r\n") << "CONFIRM" << 1;
    QTest::newRow("nothing") << QByteArray("CONFIRM=\r\n") << "CONFIRM" << 1;
    QTest::newRow("sign alone") << QByteArray("CONFIRM=-") << "CONFIRM" << 1;
    // A value is read only from its own line; the 0 on the next line is not taken, though "%i"
    // alone would skip the line break.
    QTest::newRow("number on the next line") << QByteArray("CONFIRM=\r\n0\r\n") << "CONFIRM" << 1;
    // CONFIRM has no range check: 7 is stored as it is.
    QTest::newRow("any value is kept") << QByteArray("CONFIRM=7") << "CONFIRM" << 7;
    // Keys count only in capitals, at the very start of a line, outside comments.
    QTest::newRow("small letters") << QByteArray("confirm=0") << "CONFIRM" << 1;
    QTest::newRow("blank before key") << QByteArray(" CONFIRM=0") << "CONFIRM" << 1;
    QTest::newRow("comment") << QByteArray("//CONFIRM=0") << "CONFIRM" << 1;
    // The NUL splits the key, so the line matches no key.
    QTest::newRow("nul in key") << QByteArray("CONF\0IRM=0", 10) << "CONFIRM" << 1;
    // Each matching line applies in turn, the last one winning; the "xx" line between them is
    // ignored.
    QTest::newRow("later line wins")
        << QByteArray("SERIALMODE=1\r\nxx\r\nSERIALMODE=0\r\n") << "SERIALMODE" << 0;
    QTest::newRow("addtoend") << QByteArray("ADDTOEND=0\n") << "ADDTOEND" << 0;
    QTest::newRow("animicons") << QByteArray("ANIMICONS=0\n") << "ANIMICONS" << 0;
    QTest::newRow("showlocal") << QByteArray("SHOWLOCAL=0\n") << "SHOWLOCAL" << 0;
    QTest::newRow("quitoncon") << QByteArray("QUITONCON=1\n") << "QUITONCON" << 1;
    QTest::newRow("serialmode") << QByteArray("SERIALMODE=1\n") << "SERIALMODE" << 1;
    // DEFAULT: %p is p percent for p in 1..100, a plain n counts when not 0 and <= 100.
    QTest::newRow("default %50") << QByteArray("DEFAULT=%50\r\n") << "DEFAULT" << -50;
    // A percentage is stored negated: %100 is -100, and %1 gives -1 even after another key's line.
    QTest::newRow("default %100") << QByteArray("DEFAULT=%100") << "DEFAULT" << -100;
    QTest::newRow("default %1") << QByteArray("CONFIRM=0\nDEFAULT=%1") << "DEFAULT" << -1;
    // Percentages outside 1..100 and non-numbers are rejected, leaving the default -50.
    QTest::newRow("default %0") << QByteArray("DEFAULT=%0") << "DEFAULT" << -50;
    QTest::newRow("default %101") << QByteArray("DEFAULT=%101") << "DEFAULT" << -50;
    QTest::newRow("default %-5") << QByteArray("DEFAULT=%-5") << "DEFAULT" << -50;
    QTest::newRow("default %word") << QByteArray("DEFAULT=%all") << "DEFAULT" << -50;
    // "%i" skips blanks after the %, and "%0x10" reads hex 16, stored as -16.
    QTest::newRow("default % 20") << QByteArray("DEFAULT=% 20") << "DEFAULT" << -20;
    QTest::newRow("default %0x10") << QByteArray("DEFAULT=%0x10") << "DEFAULT" << -16;
    // A plain value from 1 to 100 is stored as given; 0 and 101 are rejected, while negatives are
    // not range-checked, so -30 and -500 are kept.
    QTest::newRow("default 100") << QByteArray("DEFAULT=100") << "DEFAULT" << 100;
    QTest::newRow("default 7") << QByteArray("DEFAULT=7") << "DEFAULT" << 7;
    QTest::newRow("default 0") << QByteArray("DEFAULT=0") << "DEFAULT" << -50;
    QTest::newRow("default 101") << QByteArray("DEFAULT=101") << "DEFAULT" << -50;
    QTest::newRow("default -30") << QByteArray("DEFAULT=-30") << "DEFAULT" << -30;
    QTest::newRow("default -500") << QByteArray("DEFAULT=-500") << "DEFAULT" << -500;
    // The blank is skipped and the % then stops "%i", so the line is unreadable and the default
    // stays.
    QTest::newRow("default blank then %")
        << QByteArray("DEFAULT= %50") << "DEFAULT" << -50; // unreadable: unchanged
    // The rejected %0 does not undo the earlier line: 20 stays.
    QTest::newRow("default after 20") << QByteArray("DEFAULT=20\nDEFAULT=%0") << "DEFAULT" << 20;
    // QUERYDIALECT: 1 and 2 are choices, anything else is automatic (0), even after a
    // line that held a choice.
    QTest::newRow("dialect 1") << QByteArray("QUERYDIALECT=1\r\n") << "QUERYDIALECT" << 1;
    // Unlike other integer keys, a QUERYDIALECT value outside 1 and 2 resets it to automatic, even
    // after an earlier line chose 2.
    QTest::newRow("dialect 2") << QByteArray("QUERYDIALECT=2\r\n") << "QUERYDIALECT" << 2;
    QTest::newRow("dialect 7") << QByteArray("QUERYDIALECT=7\r\n") << "QUERYDIALECT" << 0;
    QTest::newRow("dialect -1") << QByteArray("QUERYDIALECT=-1\r\n") << "QUERYDIALECT" << 0;
    QTest::newRow("dialect word") << QByteArray("QUERYDIALECT=steam\r\n") << "QUERYDIALECT" << 0;
    QTest::newRow("dialect word after 2")
        << QByteArray("QUERYDIALECT=2\r\nQUERYDIALECT=steam\r\n") << "QUERYDIALECT" << 0;
    QTest::newRow("no dialect line") << QByteArray("CONFIRM=0\r\n") << "QUERYDIALECT" << 0;
}

void TestOptionsFile::integerSettings() {
    QFETCH(QByteArray, file);
    QFETCH(QString, setting);
    QFETCH(int, expected);

    QCOMPARE(settingNamed(readOptions(file).settings, setting), expected);
}

// SORT: a column the list has and 0 or 1; anything else is the list's own order.
void TestOptionsFile::listSort_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("ping, descending") << QByteArray("SORT=6,1\r\n") << QList<int>{6, 1};
    QTest::newRow("label") << QByteArray("SORT=0,0\r\n") << QList<int>{0, 0};
    // A bad SORT line, such as a column the list lacks or a direction other than 0 or 1, resets
    // both values to -1, even after a good line.
    QTest::newRow("no such column") << QByteArray("SORT=8,0\r\n") << QList<int>{-1, -1};
    QTest::newRow("no direction") << QByteArray("SORT=2\r\n") << QList<int>{-1, -1};
    QTest::newRow("direction 2") << QByteArray("SORT=2,2\r\n") << QList<int>{-1, -1};
    QTest::newRow("word after a sort")
        << QByteArray("SORT=2,0\r\nSORT=name\r\n") << QList<int>{-1, -1};
    QTest::newRow("no line") << QByteArray("CONFIRM=0\r\n") << QList<int>{-1, -1};
}

void TestOptionsFile::listSort() {
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, expected);
    const ListSort sort = readOptions(file).settings.listSort;
    QCOMPARE((QList<int>{sort[0], sort[1]}), expected);
}

void TestOptionsFile::columnLists_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<QList<int>>("widths");

    const QList<int> allShown{1, 1, 1, 1, 1, 1, 1};
    const QList<int> noWidths{0, 0, 0, 0, 0, 0, 0, 0};

    // Values fill the columns from 1 on in order; columns not given keep their current state.
    QTest::newRow("one hidden") << QByteArray("COLUMNS=1,0\r\n") << QList<int>{1, 0, 1, 1, 1, 1, 1}
                                << noWidths;
    QTest::newRow("all hidden") << QByteArray("COLUMNS=0,0,0,0,0,0,0\r\n")
                                << QList<int>{0, 0, 0, 0, 0, 0, 0} << noWidths;
    // The second line sets the first two columns to 1 and stops at x; the rest keep the 0 from the
    // first line.
    QTest::newRow("stops at the first unreadable value")
        << QByteArray("COLUMNS=0,0,0,0,0,0,0\nCOLUMNS=1,1,x,1,1\n")
        << QList<int>{1, 1, 0, 0, 0, 0, 0} << noWidths;
    // "%i" skips blanks before a number, but the comma must follow the number directly, so reading
    // stops after the first value.
    QTest::newRow("blank before comma stops")
        << QByteArray("COLUMNS=0 ,0") << QList<int>{0, 1, 1, 1, 1, 1, 1} << noWidths;
    QTest::newRow("blank after comma is skipped")
        << QByteArray("COLUMNS=0, 0") << QList<int>{0, 0, 1, 1, 1, 1, 1} << noWidths;
    QTest::newRow("extra values ignored")
        << QByteArray("COLUMNS=0,0,0,0,0,0,0,0,0\n") << QList<int>{0, 0, 0, 0, 0, 0, 0} << noWidths;
    QTest::newRow("empty list") << QByteArray("COLUMNS=\n") << allShown << noWidths;
    // Widths have no bounds: 1601 and -1 are stored, and 0x10 and 010 read as 16 and 8.
    QTest::newRow("widths") << QByteArray("COLWIDTH=100,200,300,4,1601,0x10,-1,010\r\n") << allShown
                            << QList<int>{100, 200, 300, 4, 1601, 16, -1, 8};
    // ';' is no separator: reading stops after two 9s, and the other widths keep the first line's
    // values.
    QTest::newRow("widths partly") << QByteArray("COLWIDTH=1,2,3,4,5,6,7,8\r\nCOLWIDTH=9,9;9\r\n")
                                   << allShown << QList<int>{9, 9, 3, 4, 5, 6, 7, 8};
}

void TestOptionsFile::columnLists() {
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, shown);
    QFETCH(QList<int>, widths);

    const Settings settings = readOptions(file).settings;
    QCOMPARE(shownColumns(settings), shown);
    QCOMPARE(columnWidths(settings), widths);
}

void TestOptionsFile::windowPosition_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<QList<int>>("placement"); // empty: the window is not moved

    // A placement is reported only when right or bottom is non-zero; the stored rectangle always
    // follows the latest line.
    QTest::newRow("no line") << QByteArray("CONFIRM=1\n") << QList<int>{0, 0, 0, 0} << QList<int>{};
    QTest::newRow("zeros") << QByteArray("WNDPOS=0,0,0,0\r\n") << QList<int>{0, 0, 0, 0}
                           << QList<int>{};
    QTest::newRow("place") << QByteArray("WNDPOS=10,20,810,620\r\n") << QList<int>{10, 20, 810, 620}
                           << QList<int>{10, 20, 810, 620};
    QTest::newRow("right alone counts")
        << QByteArray("WNDPOS=0,0,5,0") << QList<int>{0, 0, 5, 0} << QList<int>{0, 0, 5, 0};
    QTest::newRow("bottom alone counts")
        << QByteArray("WNDPOS=0,0,0,5") << QList<int>{0, 0, 0, 5} << QList<int>{0, 0, 0, 5};
    QTest::newRow("position without size")
        << QByteArray("WNDPOS=10,20,0,0") << QList<int>{10, 20, 0, 0} << QList<int>{};
    // The zeros are stored, but the placement keeps the last rectangle that had a size.
    QTest::newRow("later zeros store but do not move back")
        << QByteArray("WNDPOS=1,2,3,4\nWNDPOS=0,0,0,0\n") << QList<int>{0, 0, 0, 0}
        << QList<int>{1, 2, 3, 4};
    QTest::newRow("last placement wins") << QByteArray("WNDPOS=1,2,3,4\nWNDPOS=5,6,7,8\n")
                                         << QList<int>{5, 6, 7, 8} << QList<int>{5, 6, 7, 8};
    // The short line overwrites only left and top, and the placement is the merged rectangle.
    QTest::newRow("partial line keeps the rest")
        << QByteArray("WNDPOS=1,2,300,400\nWNDPOS=50,60\n") << QList<int>{50, 60, 300, 400}
        << QList<int>{50, 60, 300, 400};
}

void TestOptionsFile::windowPosition() {
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, stored);
    QFETCH(QList<int>, placement);

    const ReadResult read = readOptions(file);
    QCOMPARE(listOf(read.settings.windowRect), stored);
    // The placement is optional; an empty list stands for none.
    QCOMPARE(read.content.windowPlacement ? listOf(*read.content.windowPlacement) : QList<int>{},
             placement);
}

void TestOptionsFile::textSettings_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("hlpath");
    QTest::addColumn<QList<QByteArray>>("masks");

    const QByteArray defaultPath = "C:\\Sierra\\HalfLife\\hl.exe -game cstrike -console";

    // HLPATH takes the rest of its line without the CR LF.
    QTest::newRow("path") << QByteArray("HLPATH=/opt/hl/hl_linux -game cstrike\r\n")
                          << QByteArray("/opt/hl/hl_linux -game cstrike") << QList<QByteArray>{};
    QTest::newRow("empty path") << QByteArray("HLPATH=\r\n") << QByteArray() << QList<QByteArray>{};
    // Only the final CR LF is cut, so a lone CR before it stays in the value.
    QTest::newRow("lone cr kept") << QByteArray("HLPATH=hl\r\r\n") << QByteArray("hl\r")
                                  << QList<QByteArray>{};
    // A NUL ends the value; the bytes after it are lost.
    QTest::newRow("path ends at nul")
        << QByteArray("HLPATH=hl\0 -game\r\n", 18) << QByteArray("hl") << QList<QByteArray>{};
    // The first 252 characters of the value fill the line buffer; the rest is read as a
    // line of its own, here an option.
    QTest::newRow("overlong path") << "HLPATH=" + QByteArray(252, 'p') + "FIND=tail\r\n"
                                   << QByteArray(252, 'p') << QList<QByteArray>{"tail"};
    // Masks come in file order; an empty FIND= is kept, a commented line is skipped, a trailing
    // blank stays, and the last line counts without a line break. HLPATH keeps its default.
    QTest::newRow("masks in order, empty kept")
        << QByteArray("FIND=*pro*\r\nFIND=\r\n// FIND=no\r\nFIND=a b \r\nFIND=last") << defaultPath
        << QList<QByteArray>{"*pro*", "", "a b ", "last"};
}

void TestOptionsFile::textSettings() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, hlpath);
    QFETCH(QList<QByteArray>, masks);

    const ReadResult read = readOptions(file);
    QCOMPARE(bytes(read.settings.gamePath), hlpath);
    QCOMPARE(listOf(read.content.masks), masks);
}

void TestOptionsFile::defaultWritten_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("line");

    // A negative value is written as % and its magnitude, zero and positives plainly.
    QTest::newRow("-50") << -50 << QByteArray("DEFAULT=%50\r\n");
    QTest::newRow("-30") << -30 << QByteArray("DEFAULT=%30\r\n");
    // 0 is written plainly, though reading DEFAULT=0 is rejected and gives -50.
    QTest::newRow("0") << 0 << QByteArray("DEFAULT=0\r\n");
    QTest::newRow("100") << 100 << QByteArray("DEFAULT=100\r\n");
    // The magnitude of INT_MIN, 2147483648, does not fit an int, yet it is written in full.
    QTest::newRow("int min") << INT_MIN << QByteArray("DEFAULT=%2147483648\r\n");
}

void TestOptionsFile::defaultWritten() {
    QFETCH(int, value);
    QFETCH(QByteArray, line);

    Settings settings;
    settings.autoConnectDefault = value;
    const QByteArray file = bytes(formatOptionsFile(settings, {}));
    // The line must sit between CONFIRM and SERIALMODE; the file is printed if it does not.
    QVERIFY2(file.contains("\r\nCONFIRM=1\r\n" + line + "SERIALMODE=0\r\n"), file.constData());
}

void TestOptionsFile::queryDialectWritten_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("lastLine"); // empty: the file has no such line

    QTest::newRow("automatic") << int(QUERY_AUTOMATIC) << QByteArray();
    QTest::newRow("legacy only") << int(QUERY_LEGACY_ONLY) << QByteArray("QUERYDIALECT=1\r\n");
    QTest::newRow("steam only") << int(QUERY_STEAM_ONLY) << QByteArray("QUERYDIALECT=2\r\n");
}

// Off its default the choice adds one line after the masks; at its default the file is
// the one written before it existed.
void TestOptionsFile::queryDialectWritten() {
    QFETCH(int, value);
    QFETCH(QByteArray, lastLine);

    Settings settings;
    settings.queryDialect = value;
    const std::vector<std::string> masks{"bob*"};

    const QByteArray file = bytes(formatOptionsFile(settings, masks));
    QVERIFY2(file.endsWith("\r\n// Find masks\r\nFIND=bob*\r\n" + lastLine), file.constData());
    // The whole file must equal the default-settings file plus that one line, so no other line
    // moves or changes.
    QCOMPARE(file, bytes(formatOptionsFile(Settings{}, masks)) + lastLine);
    QCOMPARE(readOptions(file).settings.queryDialect, value);
}

void TestOptionsFile::writeAndReadBack() {
    Settings settings;
    settings.gamePath = "/home/me/hl/hl_linux -game cstrike -console +set x \"y\"";
    settings.addToEnd = 0;
    // Odd columns are shown and even ones hidden.
    for (int k = 1; k < COLUMN_COUNT; ++k)
        settings.columnTable[k].shown = k % 2; // column 0 is always shown: not stored
    for (int k = 0; k < COLUMN_COUNT; ++k)
        settings.columnTable[k].width = 100 + k;
    settings.confirmConnect = 0;
    settings.autoConnectDefault = 12;
    settings.serialRefresh = 1;
    settings.refreshSeconds = 0;
    settings.animatedIcons = 0;
    settings.showLocalServers = 0;
    settings.quitOnConnect = 1;
    settings.windowRect = {-8, 30, 1200, 900};
    settings.queryDialect = QUERY_LEGACY_ONLY;
    // The expected masks lack the empty one, so an empty mask is dropped on writing; "FIND=x"
    // comes back as the text of a mask, since keys count only at the start of a line.
    const std::vector<std::string> masks{"*smith*", "", "[clan]?", "FIND=x"};

    const std::string file = formatOptionsFile(settings, masks);
    Settings read;
    const OptionsFileContent content = readOptionsFile(file, read);

    // Equality covers every setting, including the negative left edge -8 and the zero refresh
    // time.
    QVERIFY(read == settings);
    QCOMPARE(listOf(content.masks), (QList<QByteArray>{"*smith*", "[clan]?", "FIND=x"}));
    // The placement is present because right and bottom are non-zero.
    QCOMPARE(listOf(*content.windowPlacement), (QList<int>{-8, 30, 1200, 900}));
}

// Each key on its own, moved off its default, so a key added to the table is checked too.
void TestOptionsFile::everyKeyReadsBackWhatItWrites() {
    for (const OptionKey& option : OPTION_KEYS) {
        Settings changed;
        if (option.form == OptionForm::Text)
            changed.*std::get<std::string Settings::*>(option.field) = "changed";
        // Each integer gets a different offset, 7, 8 and on, so two values written under swapped
        // keys would read back unequal.
        int next = 7;
        for (int* integer : optionIntegers(option, changed))
            *integer += next++;
        if (option.form == OptionForm::QueryDialect) // it holds only its few choices
            changed.*std::get<int Settings::*>(option.field) = QUERY_STEAM_ONLY;
        if (option.form == OptionForm::ListSort) // a column and a direction
            changed.*std::get<ListSort Settings::*>(option.field) = {COLUMN_PING, 1};
        // Makes sure the change reached some field; a key this loop could not change would
        // otherwise pass without checking anything.
        QVERIFY2(!(changed == Settings{}), option.key.data());

        Settings read;
        readOptionsFile(formatOptionsFile(changed, {}), read);
        QVERIFY2(read == changed, option.key.data());
    }
}

void TestOptionsFile::writtenTextsAreCut() {
    Settings settings;
    // 300 characters, more than the 259 of the path the file keeps.
    settings.gamePath = std::string(300, 'h');
    // A 300-character mask and one starting with NUL; the file is expected to end with the long
    // mask's line, so the NUL mask writes no FIND line at all.
    const std::vector<std::string> masks{std::string(300, 'm'), std::string("\0gone", 5)};

    const QByteArray file = bytes(formatOptionsFile(settings, masks));
    // The path is cut to 259 characters, followed by the usual blank line.
    QVERIFY(file.startsWith("HLPATH=" + QByteArray(259, 'h') + "\r\n\r\n"));
    // The mask is cut to 255 characters.
    QVERIFY(file.endsWith("// Find masks\r\nFIND=" + QByteArray(255, 'm') + "\r\n"));
}

QTEST_GUILESS_MAIN(TestOptionsFile)
#include "tst_optionsfile.moc"

/*
 * Checks the server list file reader and writer with table-driven cases. listOf turns rows into
 * "label|address" strings, so expected and actual lists compare as QStringLists. readRows reads
 * with a fresh Settings and an empty mask list, so only the rows are checked. optionLines looks
 * instead at what option lines do to Settings and the masks. writeRows builds rows from the same
 * "label|address" form, and writtenBackUnchanged chains a read into a write to show what a file
 * becomes after one round trip.
 */
#include "store/serverlistfile.h"

#include <QTest>

using namespace orvane;

namespace {

// Copies by explicit length, so NUL bytes inside the view are kept; building from a bare char
// pointer would stop at the first NUL.
QByteArray bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Rows as "label|address" so a table shows them at a glance.
QStringList listOf(const std::vector<ServerListRow>& rows) {
    QStringList list;
    for (const ServerListRow& row : rows)
        list.append(QString::fromLatin1(bytes(row.label) + '|' + bytes(row.address)));
    return list;
}

// The view spans the file's full size, NULs included; the settings and masks the read fills are
// thrown away.
std::vector<ServerListRow> readRows(const QByteArray& file) {
    Settings settings;
    std::vector<std::string> masks;
    return readServerListFile(std::string_view(file.data(), file.size()), settings, masks);
}

} // namespace

class TestServerListFile : public QObject {
    Q_OBJECT

private slots:
    void readRows_data();
    void readRows();
    void optionLines();
    void writeRows_data();
    void writeRows();
    void writtenBackUnchanged_data();
    void writtenBackUnchanged();
};

// An empty address after the bar means the reader derived no address, as for a host name, which it
// leaves unresolved.
void TestServerListFile::readRows_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("numeric with port")
        << QByteArray("10.1.2.3:999\r\n") << QStringList{"10.1.2.3:999|10.1.2.3:999"};
    QTest::newRow("numeric without port")
        << QByteArray("10.1.2.3\r\n") << QStringList{"10.1.2.3|10.1.2.3:27015"};
    // A port that is not a number gives port 0 in the address but leaves the label untouched.
    QTest::newRow("numeric, bad port")
        << QByteArray("1.2.3.4:abc\n") << QStringList{"1.2.3.4:abc|1.2.3.4:0"};
    QTest::newRow("host name") << QByteArray("cs.example.net:999\r\n")
                               << QStringList{"cs.example.net:999|"};
    QTest::newRow("label and address")
        << QByteArray("home=10.1.2.3\r\n") << QStringList{"home|10.1.2.3:27015"};
    QTest::newRow("label and host address")
        << QByteArray("home=cs.example.net\r\n") << QStringList{"home|"};
    QTest::newRow("split at the first equals")
        << QByteArray("a.b=c=1.2.3.4\n") << QStringList{"a.b|"};
    QTest::newRow("empty label") << QByteArray("=1.2.3.4\n") << QStringList{"|1.2.3.4:27015"};
    // After SERVER= the whole rest is the label and no address is derived, even from a numeric
    // one.
    QTest::newRow("named line is never numeric")
        << QByteArray("SERVER=10.1.2.3:999\r\nSERVER=cs.example.net\r\n")
        << QStringList{"10.1.2.3:999|", "cs.example.net|"};
    QTest::newRow("named line keeps equals")
        << QByteArray("SERVER=a=1.2.3.4\n") << QStringList{"a=1.2.3.4|"};
    QTest::newRow("named line, empty label") << QByteArray("SERVER=\n") << QStringList{"|"};
    // The exact word Local, bare or after SERVER=, gives no row, even on a last line with no line
    // feed.
    QTest::newRow("discovered rows are not loaded")
        << QByteArray("Local\r\nSERVER=Local\r\nLocal") << QStringList{};
    // A trailing space, small letters or an equals part make it a different line, and each of
    // these is loaded.
    QTest::newRow("only the exact word Local")
        << QByteArray("Local \nlocal\nLocal=1.2.3.4\n")
        << QStringList{"Local |", "local|", "Local|1.2.3.4:27015"};
    // Four characters with the line feed are too short; without one five are needed.
    QTest::newRow("short lines") << QByteArray("a.b\r\nab.c") << QStringList{};
    // "abcd\n" is five long counting its line feed and "abcde" five without one, so both pass the
    // length check.
    QTest::newRow("five with line feed")
        << QByteArray("abcd\nabcde") << QStringList{"abcd|", "abcde|"};
    // Line reading drops only the CR just before the LF, leaving "a.b\r\n", which is five long, so
    // it is kept and the stray CR stays in the label.
    QTest::newRow("short line, cr kept") << QByteArray("a.b\r\r\n") << QStringList{"a.b\r|"};
    QTest::newRow("comments") << QByteArray("// my servers\r\n//10.1.2.3\r\n") << QStringList{};
    // The option lines with an equals sign yield no rows; the bare LOWTRAFFIC has none, so it is
    // loaded as a server.
    QTest::newRow("old keys ignored") << QByteArray("LOWTRAFFIC=1\r\nSHOWICONS=1\r\nLOWTRAFFIC\r\n")
                                      << QStringList{"LOWTRAFFIC|"};
    // Option keys are matched case-sensitively.
    QTest::newRow("keys in small letters are servers")
        << QByteArray("server=x.y\n") << QStringList{"server|"};
    QTest::newRow("order kept") << QByteArray("b.example\n10.0.0.1\na.example\n")
                                << QStringList{"b.example|", "10.0.0.1|10.0.0.1:27015",
                                               "a.example|"};
    QTest::newRow("leading zeros stay as written")
        << QByteArray("010.0.0.1\n") << QStringList{"010.0.0.1|010.0.0.1:27015"};
    // An overlong line is read in pieces of 259 characters, each a line of its own.
    QTest::newRow("overlong line")
        << QByteArray(259, 'h') + "10.1.2.3\r\n"
        << QStringList{QString(259, 'h') + '|', "10.1.2.3|10.1.2.3:27015"};
    // The line ends at the NUL, so ":1" is never seen and the label has no port.
    QTest::newRow("label ends at nul")
        << QByteArray("host.example\0:1\n", 16) << QStringList{"host.example|"};
}

void TestServerListFile::readRows() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rows);

    QCOMPARE(listOf(::readRows(file)), rows);
}

void TestServerListFile::optionLines() {
    // This file is read after the options file: its option lines win, FIND= adds to the
    // masks already read, and WNDPOS= stores without placing anything.
    Settings settings;
    settings.refreshSeconds = 60;
    std::vector<std::string> masks{"*from options*"};
    const std::vector<ServerListRow> rows =
        readServerListFile("REFRESHTIME=30\r\nFIND=*x*\r\nWNDPOS=1,2,3,4\r\nDEFAULT=%20\r\n"
                           "1.2.3.4\r\nHLPATH=hl\r\n//CONFIRM=0\r\nCOLUMNS=0,0\r\n",
                           settings, masks);

    QCOMPARE(listOf(rows), QStringList{"1.2.3.4|1.2.3.4:27015"});
    QCOMPARE(settings.refreshSeconds, 30);
    // DEFAULT=%20 ends up as -20 in autoConnectDefault.
    QCOMPARE(settings.autoConnectDefault, -20);
    QCOMPARE(settings.gamePath, std::string("hl"));
    // The commented-out CONFIRM line is ignored, so the fresh default of 1 stays.
    QCOMPARE(settings.confirmConnect, 1);
    QCOMPARE(settings.columnTable[2].shown, 0);
    QCOMPARE(settings.columnTable[3].shown, 1);
    // The extra parentheses keep the commas of the braced initializer from splitting the macro's
    // arguments.
    QVERIFY((settings.windowRect == WindowRect{1, 2, 3, 4}));
    // The mask from the options file stays first and the FIND= mask is appended after it.
    QCOMPARE(masks, (std::vector<std::string>{"*from options*", "*x*"}));
}

void TestServerListFile::writeRows_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("numeric label canonical")
        << QStringList{"10.1.2.3:999|10.1.2.3:999", "10.1.2.3|10.1.2.3:27015"}
        << QByteArray("10.1.2.3:999\r\n10.1.2.3:27015\r\n");
    // The label's own address wins over a stale record.
    QTest::newRow("numeric label ignores address")
        << QStringList{"10.1.2.3|10.9.9.9:1"} << QByteArray("10.1.2.3:27015\r\n");
    // A host label is written as label=address, with nothing after the equals sign when
    // unresolved.
    QTest::newRow("host resolved") << QStringList{"cs.example.net:999|10.1.2.3:999"}
                                   << QByteArray("cs.example.net:999=10.1.2.3:999\r\n");
    QTest::newRow("host unresolved")
        << QStringList{"cs.example.net:999|"} << QByteArray("cs.example.net:999=\r\n");
    // Rows labelled Local and rows with an empty label are not written.
    QTest::newRow("local and empty rows skipped")
        << QStringList{"Local|192.168.0.5:27015", "|1.2.3.4:27015", "a.example|"}
        << QByteArray("a.example=\r\n");
    // A list cell holds 255 characters.
    QTest::newRow("long label cut") << QStringList{QString(300, 'h') + "|1.2.3.4:27015"}
                                    << QByteArray(255, 'h') + "=1.2.3.4:27015\r\n";
    // An empty list gives an empty file.
    QTest::newRow("nothing") << QStringList{} << QByteArray();
}

void TestServerListFile::writeRows() {
    QFETCH(QStringList, rows);
    QFETCH(QByteArray, file);

    std::vector<ServerListRow> list;
    for (const QString& row : rows) {
        // Each test string holds exactly one bar, so parts[1] always exists.
        const QStringList parts = row.split('|');
        list.push_back({parts[0].toStdString(), parts[1].toStdString()});
    }
    QCOMPARE(bytes(formatServerListFile(list)), file);
}

void TestServerListFile::writtenBackUnchanged_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("written");

    // A numeric line comes back as it was; one without a port gains :27015.
    QTest::newRow("numeric") << QByteArray("10.1.2.3:999\r\n") << QByteArray("10.1.2.3:999\r\n");
    QTest::newRow("numeric gets its port")
        << QByteArray("10.1.2.3\n") << QByteArray("10.1.2.3:27015\r\n");
    QTest::newRow("label and address")
        << QByteArray("home=10.1.2.3\r\n") << QByteArray("home=10.1.2.3:27015\r\n");
    // A SERVER= line with no line feed at all is written back as its label followed by an empty
    // equals part.
    QTest::newRow("named line") << QByteArray("SERVER=cs.example.net:999")
                                << QByteArray("cs.example.net:999=\r\n");
    // Option lines, comments and Local lines are all dropped on the way through.
    QTest::newRow("options and comments dropped")
        << QByteArray("// list\r\nCONFIRM=0\r\nx.example\r\nLocal\r\n")
        << QByteArray("x.example=\r\n");
}

void TestServerListFile::writtenBackUnchanged() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, written);

    QCOMPARE(bytes(formatServerListFile(::readRows(file))), written);
}

QTEST_GUILESS_MAIN(TestServerListFile)
#include "tst_serverlistfile.moc"

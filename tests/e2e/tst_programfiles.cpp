// The built program in a folder of its own: what it reads from "options.ini" and
// "serverlist.txt" at start-up, and what its exit sequence writes back when a
// termination signal ends it.

#include "programprocess.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using orvane::test::isolatingCommand;
using orvane::test::ProgramProcess;
using orvane::test::readTestFile;
using orvane::test::writeTestFile;

namespace {

// The table writes the files with plain line feeds; the program writes CR LF.
QByteArray crlf(QByteArray text) {
    return text.replace("\n", "\r\n");
}

// Shows a file's bytes with its line ends made visible, for failure messages.
QString visible(const QByteArray& bytes) {
    QString text = QString::fromLatin1(bytes);
    text.replace(QLatin1String("\r"), QLatin1String("\\r"));
    text.replace(QLatin1String("\n"), QLatin1String("\\n\n    "));
    return QLatin1String("\n    ") + text;
}

// Until a WNDPOS= line places it, where the window opens is the platform's choice; only
// its size is the program's, 692 x 256. An expected "WNDPOS=*" line stands for any
// rectangle of that size.
QByteArray anyPlaceOfStartSize(const QByteArray& written) {
    static const QRegularExpression line(
        QStringLiteral("^WNDPOS=(-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)\r$"),
        QRegularExpression::MultilineOption);
    QString text = QString::fromLatin1(written);
    const QRegularExpressionMatch match = line.match(text);
    if (!match.hasMatch())
        return written;
    const int width = match.captured(3).toInt() - match.captured(1).toInt();
    const int height = match.captured(4).toInt() - match.captured(2).toInt();
    if (width != 692 || height != 256)
        return written;
    text.replace(match.capturedStart(), match.capturedLength(), QStringLiteral("WNDPOS=*\r"));
    return text.toLatin1();
}

} // namespace

class ProgramFilesTest : public QObject {
    Q_OBJECT

    QStringList command_;
    bool isolated_ = false;

    // Starts the program in `folder`, waits until it has started, ends it with `signal`
    // and checks that the exit sequence ended it with status 1.
    void runProgram(const QString& folder, int signal) {
        ProgramProcess program;
        program.start(command_, folder);
        if (QTest::currentTestFailed())
            return;
        program.waitUntilReady(signal);
        if (QTest::currentTestFailed())
            return;
        program.endBySignal(signal);
    }

private slots:
    void initTestCase() {
        // Inside a network namespace of its own nothing the program sends (queries,
        // discovery broadcasts, name look-ups) can leave the machine.
        command_ = isolatingCommand();
        isolated_ = !command_.isEmpty();
        command_ << QStringLiteral(ORVANE_PROGRAM_PATH);
    }

    void writtenFiles_data() {
        QTest::addColumn<QByteArray>("options");    // no file when null
        QTest::addColumn<QByteArray>("serverList"); // no file when null
        QTest::addColumn<int>("signal");
        QTest::addColumn<QByteArray>("writtenOptions");
        QTest::addColumn<QByteArray>("writtenServerList");

        QTest::newRow("no files: the defaults and an empty list")
            << QByteArray() << QByteArray() << int(SIGTERM)
            << crlf("HLPATH=C:\\Sierra\\HalfLife\\hl.exe -game cstrike -console\n"
                    "\n"
                    "ADDTOEND=1\n"
                    "COLUMNS=1,1,1,1,1,1,1\n"
                    "COLWIDTH=120,140,120,80,80,80,60,90\n"
                    "CONFIRM=1\n"
                    "DEFAULT=%50\n"
                    "SERIALMODE=0\n"
                    "REFRESHTIME=10\n"
                    "ANIMICONS=1\n"
                    "SHOWLOCAL=1\n"
                    "QUITONCON=0\n"
                    "WNDPOS=*\n"
                    "\n"
                    "// Find masks\n")
            << QByteArray("");

        // Host names are under .invalid, addresses on loopback.
        QTest::newRow("server line forms")
            << QByteArray("SHOWLOCAL=0\n")
            << QByteArray("// comment\r\n"
                          "127.77.0.1:999\r\n"
                          "127.77.0.2\n"
                          "home=127.77.0.3\n"
                          "cs.orvane.invalid:999\n"
                          "SERVER=named.orvane.invalid:27016\n"
                          "SERVER=127.77.0.4:27017\n"
                          "Local\n"
                          "SERVER=Local\n"
                          "a.b\n"
                          "LOWTRAFFIC=1\n"
                          "SHOWICONS=1\n"
                          "127.77.0.5")
            << int(SIGINT)
            << crlf("HLPATH=C:\\Sierra\\HalfLife\\hl.exe -game cstrike -console\n"
                    "\n"
                    "ADDTOEND=1\n"
                    "COLUMNS=1,1,1,1,1,1,1\n"
                    "COLWIDTH=120,140,120,80,80,80,60,90\n"
                    "CONFIRM=1\n"
                    "DEFAULT=%50\n"
                    "SERIALMODE=0\n"
                    "REFRESHTIME=10\n"
                    "ANIMICONS=1\n"
                    "SHOWLOCAL=0\n"
                    "QUITONCON=0\n"
                    "WNDPOS=*\n"
                    "\n"
                    "// Find masks\n")
            << crlf("127.77.0.1:999\n"
                    "127.77.0.2:27015\n"
                    "home=127.77.0.3:27015\n"
                    "cs.orvane.invalid:999=\n"
                    "named.orvane.invalid:27016=\n"
                    "127.77.0.4:27017\n"
                    "127.77.0.5:27015\n");

        // serverlist.txt is read second: its REFRESHTIME wins and is raised to 5, its
        // masks follow those of options.ini, and its WNDPOS does not move the window.
        QTest::newRow("options in both files")
            << QByteArray("// comment\n"
                          "HLPATH=/opt/hl/hl_linux -game cstrike\r\n"
                          "REFRESHTIME=30\n"
                          "COLUMNS=1,0\n"
                          "DEFAULT=-30\n"
                          "CONFIRM=yes\n"
                          "confirm=0\n"
                          "ADDTOEND=0\n"
                          "SERIALMODE=1\n"
                          "ANIMICONS=0\n"
                          "SHOWLOCAL=0\n"
                          "QUITONCON=1\n"
                          "FIND=*bob*\n"
                          "FIND=\n"
                          "WNDPOS=100,50,900,450\n")
            << QByteArray("REFRESHTIME=2\n"
                          "DEFAULT=%101\n"
                          "FIND=alice\n"
                          "WNDPOS=1,2,3,4\n"
                          "127.77.0.9:27015\n")
            << int(SIGHUP)
            << crlf("HLPATH=/opt/hl/hl_linux -game cstrike\n"
                    "\n"
                    "ADDTOEND=0\n"
                    "COLUMNS=1,0,1,1,1,1,1\n"
                    "COLWIDTH=120,140,120,80,80,80,60,90\n"
                    "CONFIRM=1\n"
                    "DEFAULT=%30\n"
                    "SERIALMODE=1\n"
                    "REFRESHTIME=5\n"
                    "ANIMICONS=0\n"
                    "SHOWLOCAL=0\n"
                    "QUITONCON=1\n"
                    "WNDPOS=100,50,900,450\n"
                    "\n"
                    "// Find masks\n"
                    "FIND=*bob*\n"
                    "FIND=alice\n")
            << crlf("127.77.0.9:27015\n");

        // Widths outside 5..1600 become the column's default; the hidden column 2 keeps
        // its stored width.
        QTest::newRow("column widths, positive default, manual refresh")
            << QByteArray("COLUMNS=1,0\n"
                          "COLWIDTH=50,1600,300,4,1601,5,0,-7\n"
                          "DEFAULT=100\n"
                          "DEFAULT=0\n"
                          "REFRESHTIME=0\n"
                          "SHOWLOCAL=0\n"
                          "WNDPOS=-20,-30,300,200\n")
            << QByteArray() << int(SIGTERM)
            << crlf("HLPATH=C:\\Sierra\\HalfLife\\hl.exe -game cstrike -console\n"
                    "\n"
                    "ADDTOEND=1\n"
                    "COLUMNS=1,0,1,1,1,1,1\n"
                    "COLWIDTH=50,1600,300,80,80,5,60,90\n"
                    "CONFIRM=1\n"
                    "DEFAULT=100\n"
                    "SERIALMODE=0\n"
                    "REFRESHTIME=0\n"
                    "ANIMICONS=1\n"
                    "SHOWLOCAL=0\n"
                    "QUITONCON=0\n"
                    "WNDPOS=-20,-30,300,200\n"
                    "\n"
                    "// Find masks\n")
            << QByteArray("");
    }

    // Each case runs twice in the same folder: the second run reads what the first wrote
    // and must write it back byte for byte, so nothing drifts or is lost on a restart.
    void writtenFiles() {
        QFETCH(QByteArray, options);
        QFETCH(QByteArray, serverList);
        QFETCH(int, signal);
        QFETCH(QByteArray, writtenOptions);
        QFETCH(QByteArray, writtenServerList);
        if (!isolated_ && !options.contains("SHOWLOCAL=0"))
            QSKIP("local discovery would broadcast, and no private network namespace is "
                  "available (unshare -n)");

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString optionsPath = folder.filePath(QStringLiteral("options.ini"));
        const QString serverListPath = folder.filePath(QStringLiteral("serverlist.txt"));
        if (!options.isNull())
            writeTestFile(optionsPath, options);
        if (!serverList.isNull())
            writeTestFile(serverListPath, serverList);
        if (QTest::currentTestFailed())
            return;

        runProgram(folder.path(), signal);
        if (QTest::currentTestFailed())
            return;
        const QByteArray firstOptions = readTestFile(optionsPath);
        const QByteArray firstServerList = readTestFile(serverListPath);
        QVERIFY2(firstServerList == writtenServerList,
                 qPrintable(QLatin1String("serverlist.txt:") + visible(firstServerList) +
                            QLatin1String("\nexpected:") + visible(writtenServerList)));
        const QByteArray comparable = writtenOptions.contains("\nWNDPOS=*\r")
                                          ? anyPlaceOfStartSize(firstOptions)
                                          : firstOptions;
        QVERIFY2(comparable == writtenOptions,
                 qPrintable(QLatin1String("options.ini:") + visible(firstOptions) +
                            QLatin1String("\nexpected:") + visible(writtenOptions)));

        runProgram(folder.path(), signal);
        if (QTest::currentTestFailed())
            return;
        const QByteArray secondOptions = readTestFile(optionsPath);
        const QByteArray secondServerList = readTestFile(serverListPath);
        QVERIFY2(secondServerList == firstServerList,
                 qPrintable(QLatin1String("serverlist.txt after a restart:") +
                            visible(secondServerList)));
        QVERIFY2(secondOptions == firstOptions,
                 qPrintable(QLatin1String("options.ini after a restart:") + visible(secondOptions) +
                            QLatin1String("\nafter the first run:") + visible(firstOptions)));
    }
};

QTEST_GUILESS_MAIN(ProgramFilesTest)
#include "tst_programfiles.moc"

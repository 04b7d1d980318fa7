// The built program in a folder it cannot write at the end: a full disk and a read-only
// one, each a small tmpfs in a mount namespace of its own. Ended by a signal, nobody can
// be asked: the failure goes to standard error, the status is 2, and the files that were
// there stay as they were. The history file cannot be made either: that is told once,
// and the program runs on.

#include "catchessignal.h"
#include "testfiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using orvane::test::readTestFile;
using orvane::test::writeTestFile;

namespace {

constexpr int START_TIMEOUT_MS = 10000;
constexpr int EXIT_TIMEOUT_MS = 10000;
constexpr int HISTORY_TIMEOUT_MS = 30000;

// Mounts a small tmpfs on disk/, puts the files of seed/ in it, makes it full or
// read-only, runs the program there (its pid in ./pid) and, once it has ended, copies
// the files out to after/ before the namespace and its tmpfs go.
const char* const SCRIPT = R"(
set -e
cd "$1"
ip link set lo up 2>/dev/null || true
mount -t tmpfs -o size=256k tmpfs disk
cp seed/* disk/
if [ "$2" = full ]; then
    dd if=/dev/zero of=disk/filler bs=4k 2>/dev/null || true
else
    mount -o remount,ro disk
fi
cd disk
"$3" &
echo $! > ../pid
status=0
wait $! || status=$?
cp serverlist.txt options.ini ../after/
ls -A > ../after/listing
exit $status
)";

const QByteArray OPTIONS = "HLPATH=/opt/hl/hl_linux\r\nSHOWLOCAL=0\r\nFIND=bob*\r\n";
const QByteArray SERVERS = "127.0.90.1:27015\r\nhome=127.0.90.2:27015\r\n";

} // namespace

class FullFolderTest : public QObject {
    Q_OBJECT

    QStringList unshare_;

private slots:
    void initTestCase() {
        for (const QStringList& flags : {QStringList{"-n", "-m", "--propagation", "private"},
                                         QStringList{"-rn", "-m", "--propagation", "private"}})
            if (QProcess::execute(
                    "unshare", flags + QStringList{"sh", "-c", "mount -t tmpfs tmpfs /mnt"}) == 0) {
                unshare_ = flags;
                return;
            }
    }

    void unwritableFolder_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("historyFault");
        QTest::newRow("full disk") << "full"
                                   << "No space left on device"
                                   << "the disk is full";
        QTest::newRow("read-only disk") << "read-only"
                                        << "Read-only file system"
                                        << "cannot be written";
    }
    void unwritableFolder() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(QString, historyFault);
        if (unshare_.isEmpty())
            QSKIP("no mount namespace of our own here (unshare -m with a tmpfs mount is "
                  "refused), so no disk can be made full or read-only");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QDir dir(folder.path());
        for (const char* sub : {"disk", "seed", "after"})
            QVERIFY(dir.mkdir(sub));
        writeTestFile(dir.filePath("seed/options.ini"), OPTIONS);
        writeTestFile(dir.filePath("seed/serverlist.txt"), SERVERS);

        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        shell.setProcessEnvironment(environment);
        shell.start("unshare", unshare_ + QStringList{"sh", "-c", SCRIPT, "sh", folder.path(), kind,
                                                      ORVANE_PROGRAM_PATH});
        QVERIFY(shell.waitForStarted(START_TIMEOUT_MS));
        QString errors;
        const auto output = [&] {
            errors += QString::fromLocal8Bit(shell.readAllStandardError());
            return errors;
        };

        // Once its handlers are in place, the program ends on the signal through its exit
        // sequence.
        qint64 pid = 0;
        const QDeadlineTimer deadline(START_TIMEOUT_MS);
        while (pid == 0 || !orvane::test::catchesSignal(pid, SIGTERM)) {
            QVERIFY2(!shell.waitForFinished(20), qPrintable("ended early:\n" + output()));
            QVERIFY2(!deadline.hasExpired(), qPrintable("not ready in time:\n" + output()));
            pid = readTestFile(dir.filePath("pid")).trimmed().toLongLong();
        }
        // The first cycle ends and its records find no room for the history file.
        const QString historyLine = QStringLiteral("orvane: The history file \"history.sqlite\"");
        const QDeadlineTimer historyDeadline(HISTORY_TIMEOUT_MS);
        while (!output().contains(historyLine)) {
            QVERIFY2(!shell.waitForFinished(20), qPrintable("ended early:\n" + output()));
            QVERIFY2(!historyDeadline.hasExpired(),
                     qPrintable("no history fault told:\n" + output()));
        }
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        QVERIFY2(shell.waitForFinished(EXIT_TIMEOUT_MS), "did not end on the signal");

        output();
        QCOMPARE(errors.count(historyLine), 1);
        QVERIFY2(errors.contains(historyFault), qPrintable(errors));
        QVERIFY2(!readTestFile(dir.filePath("after/listing")).contains("broken"),
                 readTestFile(dir.filePath("after/listing")));
        QVERIFY2(shell.exitCode() == 2,
                 qPrintable(QStringLiteral("status %1:\n").arg(shell.exitCode()) + errors));
        for (const char* file : {"serverlist.txt", "options.ini"})
            QVERIFY2(errors.contains(QStringLiteral("orvane: %1 could not be saved: %2\n")
                                         .arg(QLatin1String(file), reason)),
                     qPrintable(errors));
        QCOMPARE(readTestFile(dir.filePath("after/options.ini")), OPTIONS);
        QCOMPARE(readTestFile(dir.filePath("after/serverlist.txt")), SERVERS);
    }
};

QTEST_GUILESS_MAIN(FullFolderTest)
#include "tst_fullfolder.moc"

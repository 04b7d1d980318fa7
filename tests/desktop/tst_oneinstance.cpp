// One running program per folder, through the built program: a second start in the
// folder hands over to the first and ends without writing, a lock nobody answers for is
// told and kept, a lock left by a run that died is taken over, starts at the same moment
// leave exactly one running, and a lock file that cannot be opened is told as that.

#include "app/folderinstance.h"
#include "programprocess.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using orvane::FolderInstance;
using orvane::test::catchesSignal;
using orvane::test::ProgramProcess;
using orvane::test::readTestFile;
using orvane::test::writeTestFile;

namespace {

// A second start hands over in well under this.
constexpr int HAND_OVER_TIMEOUT_MS = 5000;

const QByteArray OPTIONS = "SHOWLOCAL=0\r\n";
const QByteArray SERVERS = "127.0.90.1:27015\r\n";

// The user a start runs as when the test runs as root, which no permission stops.
constexpr uid_t UNPRIVILEGED = 65534;

} // namespace

class OneInstanceTest : public QObject {
    Q_OBJECT

    QStringList program_;

    void startIn(ProgramProcess& process, const QString& folder) {
        process.start(program_, folder);
    }

    // Two starts in one folder at the same moment: how many of them run and how many
    // handed over and ended, once each has done either or a generous time has passed.
    struct PairOutcome {
        int running = 0;
        int handedOver = 0;
    };
    PairOutcome startTwo(const QString& folder) {
        ProgramProcess starts[2];
        for (ProgramProcess& start : starts) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            start.process.setProcessEnvironment(environment);
            start.process.setWorkingDirectory(folder);
        }
        for (ProgramProcess& start : starts)
            start.process.start(program_.first(), program_.mid(1));
        // Past its claim of the folder, a running program catches SIGTERM; one that
        // handed over ends with status 1.
        const QDeadlineTimer deadline(4 * HAND_OVER_TIMEOUT_MS);
        for (;;) {
            PairOutcome outcome;
            for (ProgramProcess& start : starts) {
                if (start.process.state() == QProcess::NotRunning)
                    outcome.handedOver += start.process.exitCode() == 1 ? 1 : 0;
                else if (catchesSignal(start.process.processId(), SIGTERM))
                    ++outcome.running;
            }
            if (outcome.running + outcome.handedOver == 2 || deadline.hasExpired()) {
                if (outcome.running != 1 || outcome.handedOver != 1)
                    qWarning("%d running, %d handed over in %s:\n%s\n%s", outcome.running,
                             outcome.handedOver, qPrintable(folder), qPrintable(starts[0].output()),
                             qPrintable(starts[1].output()));
                return outcome;
            }
            starts[0].process.waitForFinished(10);
            starts[1].process.waitForFinished(10);
        }
    }

    // Starts the program in `folder` as a user other than the lock file's owner: as an
    // unprivileged user when the test runs as root, whom permissions do not stop.
    void startAsOtherUser(ProgramProcess& process, const QString& folder) {
        QStringList command = program_;
        if (::geteuid() == 0) {
            // The temporary folder is root's own.
            QVERIFY(
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::WriteOther | QFileDevice::ExeOther));
            const QString id = QString::number(UNPRIVILEGED);
            const QString program = command.takeLast();
            command << QStringLiteral("setpriv") << "--reuid=" + id << "--regid=" + id
                    << QStringLiteral("--clear-groups") << program;
        }
        process.start(command, folder);
    }

    // A folder with the options and the list.
    static void fill(const QTemporaryDir& folder) {
        writeTestFile(folder.filePath(QStringLiteral("options.ini")), OPTIONS);
        writeTestFile(folder.filePath(QStringLiteral("serverlist.txt")), SERVERS);
    }

private slots:
    void initTestCase() {
        program_ = orvane::test::isolatingCommand() << QStringLiteral(ORVANE_PROGRAM_PATH);
    }

    // A second start, in the same folder or through a link to it, ends at once with
    // status 1 and writes nothing; the first runs on, and what it writes at its end is
    // its own list.
    void secondStartEnds_data() {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("same folder") << false;
        QTest::newRow("through a link to the folder") << true;
    }
    void secondStartEnds() {
        QFETCH(bool, throughLink);
        QTemporaryDir folder;
        fill(folder);
        ProgramProcess first;
        startIn(first, folder.path());
        first.waitUntilReady();
        if (QTest::currentTestFailed())
            return;

        // What a second run would rewrite at its end: comments go, ports come.
        const QString listPath = folder.filePath(QStringLiteral("serverlist.txt"));
        const QByteArray changed = "// edited meanwhile\n127.0.90.2\n";
        writeTestFile(listPath, changed);

        QTemporaryDir links;
        QString secondFolder = folder.path();
        if (throughLink) {
            secondFolder = links.filePath(QStringLiteral("link"));
            QVERIFY(QFile::link(folder.path(), secondFolder));
        }
        ProgramProcess second;
        startIn(second, secondFolder);
        second.waitForEnd(HAND_OVER_TIMEOUT_MS);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(second.process.exitCode(), 1);
        QVERIFY2(second.output().contains(QLatin1String("already runs")),
                 qPrintable(second.output()));
        QCOMPARE(readTestFile(listPath), changed);
        QVERIFY2(first.process.state() == QProcess::Running, qPrintable(first.output()));

        first.endBySignal();
        QCOMPARE(readTestFile(listPath), SERVERS);
        QVERIFY(!QFile::exists(folder.filePath(QString::fromLatin1(FolderInstance::LOCK_FILE))));
    }

    // The running one is asked to show its window: the request reaches its owner of the
    // folder, here this test.
    void secondStartAsksForTheWindow() {
        QTemporaryDir folder;
        fill(folder);
        FolderInstance owner(folder.path().toStdString());
        QCOMPARE(owner.claim(), FolderInstance::Claim::Owner);
        QSignalSpy shows(&owner, &FolderInstance::showRequested);

        ProgramProcess second;
        startIn(second, folder.path());
        QVERIFY2(QTest::qWaitFor([&] { return second.process.state() == QProcess::NotRunning; },
                                 HAND_OVER_TIMEOUT_MS),
                 qPrintable(second.output()));
        QCOMPARE(second.process.exitCode(), 1);
        QCOMPARE(shows.count(), 1);
        QCOMPARE(readTestFile(folder.filePath(QStringLiteral("serverlist.txt"))), SERVERS);
    }

    // A lock held by a process that does not answer: the start says so in a box, keeps
    // from the files, and the lock stays.
    void unansweredLockIsTold() {
        QTemporaryDir folder;
        QLockFile held(folder.filePath(QString::fromLatin1(FolderInstance::LOCK_FILE)));
        QVERIFY(held.tryLock(0));

        ProgramProcess second;
        startIn(second, folder.path());
        QVERIFY2(
            QTest::qWaitFor([&] { return second.output().contains(QLatin1String("already runs")); },
                            2 * HAND_OVER_TIMEOUT_MS),
            qPrintable(second.output()));
        // The box waits for the user; the program goes no further.
        QVERIFY(!second.process.waitForFinished(500));
        second.process.terminate();
        QVERIFY(second.process.waitForFinished());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QString::fromLatin1(FolderInstance::LOCK_FILE)});
    }

    // Pairs of starts at the same moment in one folder: exactly one runs each time, the
    // other hands over to it.
    void simultaneousStartsRunOne() {
        constexpr int PAIRS = 200;
        int bothRan = 0;
        int otherwise = 0;
        for (int pair = 0; pair < PAIRS; ++pair) {
            QTemporaryDir folder;
            fill(folder);
            const PairOutcome outcome = startTwo(folder.path());
            if (outcome.running == 2)
                ++bothRan;
            else if (outcome.running != 1 || outcome.handedOver != 1)
                ++otherwise;
        }
        QVERIFY2(bothRan == 0 && otherwise == 0,
                 qPrintable(QStringLiteral("of %1 pairs, %2 had both running and %3 did not "
                                           "end with one running and one handed over")
                                .arg(PAIRS)
                                .arg(bothRan)
                                .arg(otherwise)));
    }

    // Something in the lock file's place that this user cannot open is not a running
    // program: the start names the file and says how to clear it, and leaves it be.
    void unusableLockIsNamed_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a folder") << "folder"
                                  << "it is a folder";
        QTest::newRow("another user's unreadable file")
            << "unreadable"
            << "it cannot be opened (Permission denied)";
    }
    void unusableLockIsNamed() {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        QTemporaryDir folder;
        fill(folder);
        const QString lockPath = folder.filePath(QString::fromLatin1(FolderInstance::LOCK_FILE));
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(lockPath + "/inside"));
        } else {
            // Root's, as a run under sudo with a strict umask leaves it; for a test that
            // is not root, its own with no permission at all stops it as well.
            writeTestFile(lockPath, "4242\norvane\nhost\n");
            QCOMPARE(::chmod(lockPath.toUtf8().constData(), ::geteuid() == 0 ? 0600 : 0), 0);
        }

        ProgramProcess start;
        startAsOtherUser(start, folder.path());
        const QString named = "the lock file " + lockPath + " cannot be used: " + problem;
        QVERIFY2(QTest::qWaitFor([&] { return start.output().contains(named); },
                                 2 * HAND_OVER_TIMEOUT_MS),
                 qPrintable(start.output()));
        QVERIFY2(!start.output().contains(QLatin1String("already runs")),
                 qPrintable(start.output()));
        // The box waits for the user; the program goes no further.
        QVERIFY(!start.process.waitForFinished(500));
        QVERIFY(!catchesSignal(start.process.processId(), SIGTERM));
        start.process.terminate();
        QVERIFY(start.process.waitForFinished());
        QVERIFY(QFileInfo(lockPath).isDir() == (kind == "folder"));
        QCOMPARE(readTestFile(folder.filePath(QStringLiteral("serverlist.txt"))), SERVERS);
    }

    // A lock a run under sudo left is root's but readable: nobody holds it, so another
    // user's start takes it over, runs, saves and removes it at its end.
    void othersStaleLockIsTakenOver() {
        if (::geteuid() != 0)
            QSKIP("needs root to leave a lock file of another user");
        QTemporaryDir folder;
        fill(folder);
        const QString lockPath = folder.filePath(QString::fromLatin1(FolderInstance::LOCK_FILE));
        writeTestFile(lockPath, "4242\norvane\nhost\n");
        QCOMPARE(::chmod(lockPath.toUtf8().constData(), 0644), 0);

        ProgramProcess start;
        startAsOtherUser(start, folder.path());
        start.waitUntilReady();
        if (QTest::currentTestFailed())
            return;
        start.endBySignal();
        QVERIFY(!QFile::exists(lockPath));
    }

    // A lock whose run is gone does not keep the next start out: the next start runs
    // and saves as always.
    void staleLockIsTakenOver_data() {
        QTest::addColumn<bool>("killedRun");
        QTest::newRow("left by a killed run") << true;
        QTest::newRow("empty, left by a run that died while making it") << false;
    }
    void staleLockIsTakenOver() {
        QFETCH(bool, killedRun);
        QTemporaryDir folder;
        fill(folder);
        const QString lockPath = folder.filePath(QString::fromLatin1(FolderInstance::LOCK_FILE));
        if (killedRun) {
            ProgramProcess killed;
            startIn(killed, folder.path());
            killed.waitUntilReady();
            if (QTest::currentTestFailed())
                return;
            killed.kill();
        } else {
            writeTestFile(lockPath, QByteArray());
        }
        QVERIFY(QFile::exists(lockPath));
        writeTestFile(folder.filePath(QStringLiteral("serverlist.txt")), "127.0.90.3\n");

        ProgramProcess next;
        startIn(next, folder.path());
        next.waitUntilReady();
        if (QTest::currentTestFailed())
            return;
        next.endBySignal();
        QCOMPARE(readTestFile(folder.filePath(QStringLiteral("serverlist.txt"))),
                 QByteArray("127.0.90.3:27015\r\n"));
        QVERIFY(!QFile::exists(lockPath));
    }
};

QTEST_GUILESS_MAIN(OneInstanceTest)
#include "tst_oneinstance.moc"

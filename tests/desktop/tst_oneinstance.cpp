// One running program per folder, through the built program: a second start in the
// folder hands over to the first and ends without writing, a lock nobody answers for is
// told and kept, and a lock left by a run that died is taken over.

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

using orvane::FolderInstance;
using orvane::test::ProgramProcess;
using orvane::test::readTestFile;
using orvane::test::writeTestFile;

namespace {

// A second start hands over in well under this.
constexpr int HAND_OVER_TIMEOUT_MS = 5000;

const QByteArray OPTIONS = "SHOWLOCAL=0\r\n";
const QByteArray SERVERS = "127.0.90.1:27015\r\n";

} // namespace

class OneInstanceTest : public QObject {
    Q_OBJECT

    QStringList program_;

    void startIn(ProgramProcess& process, const QString& folder) {
        process.start(program_, folder);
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

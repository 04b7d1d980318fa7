/*
 * Checks the whole-file reader, the whole-file writer and the cleanup of leftover temporaries
 * against real files in a fresh QTemporaryDir per test. readWholeFile returns an optional that is
 * empty for a missing or unreadable path and can fill a reason. writeWholeFile returns whether it
 * replaced the file. The tests list the folder before and after each write, so a failed or
 * finished write must leave no temporary file behind. removeStaleTemporaries gets the folder, the
 * target's name and the moment the folder became this process's, and each file's write time is set
 * around that moment.
 */
#include "store/fileio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace orvane;
namespace fs = std::filesystem;

namespace {

// Each test has its own temporary folder, which QTemporaryDir deletes when it goes out of scope,
// so tests never see each other's files.
fs::path pathOf(const QTemporaryDir& dir, const char* name) {
    return fs::path(dir.path().toStdString()) / name;
}

// Writes through QFile rather than writeWholeFile, so the setup of a test does not rely on the
// code under test; the explicit size keeps any NUL bytes.
void put(const fs::path& path, const std::string& bytes) {
    QFile file(QString::fromStdString(path.string()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Hidden entries are listed too, so the comparisons would also catch a leftover whose name begins
// with a dot.
QStringList entries(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestFileIo : public QObject {
    Q_OBJECT

private slots:
    void readMissingOrFolder();
    void writeNewAndReplace();
    void keepsPermissionsAndLinks();
    void failureKeepsTheOldFile_data();
    void failureKeepsTheOldFile();
    void unwritableFolder();
    void linksAndOtherFiles_data();
    void linksAndOtherFiles();
    void staleTemporaries();
};

// A missing file has no reason: it is the empty list. One that is there and cannot be
// read has one, so it can be told and left alone.
void TestFileIo::readMissingOrFolder() {
    QTemporaryDir dir;
    // The reason starts as a non-empty text, so the check below shows that a missing file clears
    // it rather than leaving it as it was.
    std::string reason = "stale";
    QVERIFY(!readWholeFile(pathOf(dir, "serverlist.txt"), &reason));
    QCOMPARE(reason, std::string());
    // The folder itself exists but cannot be read as a file, so the result is empty while a reason
    // is filled in.
    QVERIFY(!readWholeFile(fs::path(dir.path().toStdString()), &reason));
    QCOMPARE(reason, std::string("Is a directory"));
}

void TestFileIo::writeNewAndReplace() {
    QTemporaryDir dir;
    const fs::path target = pathOf(dir, "serverlist.txt");
    // Six bytes holding a CR LF, a NUL and 0xff; the explicit length keeps the byte after the NUL,
    // so the round trip shows nothing is translated or cut.
    const std::string binary("a\r\n\0b\xff", 6);

    QVERIFY(writeWholeFile(target, binary));
    QCOMPARE(readWholeFile(target), std::optional<std::string>(binary));

    // The shorter content must replace the file, not overwrite it in place, or the tail of the old
    // six bytes would still be read back.
    QVERIFY(writeWholeFile(target, "shorter"));
    QCOMPARE(readWholeFile(target), std::optional<std::string>("shorter"));

    // An empty write reads back as an optional holding an empty string, unlike the empty optional
    // of a missing file.
    QVERIFY(writeWholeFile(target, ""));
    QCOMPARE(readWholeFile(target), std::optional<std::string>(""));
    QCOMPARE(entries(dir), QStringList{"serverlist.txt"}); // no temporary files left
}

void TestFileIo::keepsPermissionsAndLinks() {
    QTemporaryDir dir;
    const fs::path real = pathOf(dir, "real.txt");
    const fs::path link = pathOf(dir, "serverlist.txt");
    put(real, "old");
    // Owner read and write only, so a write that left a new file with other permissions in place
    // would show in the check below.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    // The link's target is relative and resolves inside the same folder.
    fs::create_symlink("real.txt", link);

    QVERIFY(writeWholeFile(link, "new"));
    // The write goes through the link to real.txt; the link itself stays a link and is not swapped
    // for a regular file.
    QVERIFY(fs::is_symlink(link));
    QCOMPARE(readWholeFile(real), std::optional<std::string>("new"));
    // Masking with perms::all keeps only the permission bits for the comparison.
    QCOMPARE(fs::status(real).permissions() & fs::perms::all,
             fs::perms::owner_read | fs::perms::owner_write);
}

void TestFileIo::failureKeepsTheOldFile_data() {
    QTest::addColumn<QString>("kind");
    // Each kind makes the target impossible to write in a different way; in every one the test
    // expects false and an unchanged folder.
    QTest::newRow("target is a folder") << "folder";
    QTest::newRow("target is a non-empty folder") << "full folder";
    QTest::newRow("parent is a file") << "file parent";
    QTest::newRow("parent is missing") << "missing parent";
}

void TestFileIo::failureKeepsTheOldFile() {
    QFETCH(QString, kind);

    QTemporaryDir dir;
    fs::path target = pathOf(dir, "serverlist.txt");
    if (kind == "folder") {
        fs::create_directory(target);
    } else if (kind == "full folder") {
        fs::create_directory(target);
        put(target / "keep", "kept");
    } else if (kind == "file parent") {
        put(target, "old list");
        // The target now lies under a regular file, so nothing can be created at it and the file
        // must keep its old text.
        target /= "inner.txt";
    } else {
        target = pathOf(dir, "missing") / "serverlist.txt";
    }
    // Taken after the setup, so the comparison shows that the failed write neither added nor
    // removed anything.
    const QStringList before = entries(dir);

    QVERIFY(!writeWholeFile(target, "10.1.2.3:27015\r\n"));

    QCOMPARE(entries(dir), before); // nothing replaced, no temporary file left behind
    if (kind == "full folder")
        QCOMPARE(readWholeFile(pathOf(dir, "serverlist.txt") / "keep"),
                 std::optional<std::string>("kept"));
    if (kind == "file parent")
        QCOMPARE(readWholeFile(pathOf(dir, "serverlist.txt")),
                 std::optional<std::string>("old list"));
}

void TestFileIo::unwritableFolder() {
#ifdef _WIN32
    QSKIP("folder permissions are POSIX only");
#else
    // Permission bits do not stop root, so the write would succeed and the checks below would not
    // hold.
    if (geteuid() == 0)
        QSKIP("permissions do not stop root");
#endif
    QTemporaryDir dir;
    const fs::path target = pathOf(dir, "options.ini");
    put(target, "CONFIRM=0\r\n");
    const fs::path folder(dir.path().toStdString());
    // The owner may still list and enter the folder but cannot create entries in it; the file
    // itself is not made read-only, yet the test expects the write to fail and the old content to
    // stay.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    const bool written = writeWholeFile(target, "CONFIRM=1\r\n");
    // Permissions are restored before any check, because a failing check returns from the test and
    // QTemporaryDir must still be able to delete the folder.
    fs::permissions(folder, fs::perms::owner_all);

    QVERIFY(!written);
    QCOMPARE(readWholeFile(target), std::optional<std::string>("CONFIRM=0\r\n"));
    QCOMPARE(entries(dir), QStringList{"options.ini"});
}

// Only a regular file, or a link to one, is written. A link to nothing or to anything
// else, and a path that is not a regular file, stay exactly as they were.
void TestFileIo::linksAndOtherFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("reason");
    // The reason stays empty when the write succeeds.
    QTest::newRow("link to a file") << "link to file" << true << "";
    QTest::newRow("link to nothing") << "dangling link" << false << "it is a link to nothing";
    QTest::newRow("link to a folder") << "link to folder" << false << "it is a folder";
    QTest::newRow("link to a pipe") << "link to pipe" << false << "it is not a regular file";
    QTest::newRow("a pipe") << "pipe" << false << "it is not a regular file";
}

void TestFileIo::linksAndOtherFiles() {
#ifdef _WIN32
    QSKIP("links and pipes are POSIX only");
#else
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const fs::path path = pathOf(dir, "serverlist.txt");
    const fs::path other = pathOf(dir, "other");
    // For "pipe" the FIFO is the path itself; for "link to pipe" it is the link's target. For
    // "dangling link" nothing named "other" is ever made.
    if (kind == "link to file")
        put(other, "old");
    else if (kind == "link to folder")
        fs::create_directory(other);
    else if (kind == "link to pipe" || kind == "pipe")
        QCOMPARE(::mkfifo((kind == "pipe" ? path : other).c_str(), 0600), 0);
    // Every kind but the plain pipe makes serverlist.txt a relative link to "other".
    if (kind != "pipe")
        fs::create_symlink("other", path);
    const QStringList before = entries(dir);

    std::string reason;
    QTEST(writeWholeFile(path, "10.1.2.3:27015\r\n", &reason), "written");
    QTEST(QString::fromStdString(reason), "reason");

    QCOMPARE(entries(dir), before);
    // symlink_status looks at the path itself and does not follow it, so this shows the link was
    // left in place.
    QCOMPARE(fs::is_symlink(fs::symlink_status(path)), kind != "pipe");
    if (kind == "link to file")
        QCOMPARE(readWholeFile(other), std::optional<std::string>("10.1.2.3:27015\r\n"));
    // The FIFO must still be a FIFO, not replaced by a regular file holding the text.
    if (kind == "link to pipe" || kind == "pipe")
        QVERIFY(fs::is_fifo(kind == "pipe" ? path : other));
#endif
}

// A save killed halfway leaves its temporary file; the next start removes it, and only
// files named as the program names them, of a process that is gone or from before the
// folder became this process's. A PID no process can have is not a name of ours, and
// reading it must not overflow.
void TestFileIo::staleTemporaries() {
    QTemporaryDir dir;
    // Files stamped before this moment count as older than this process's use of the folder.
    const fs::file_time_type ownerSince = fs::file_time_type::clock::now();
    const std::string live = std::to_string(getpid());
    // Kept: names not of the form serverlist.txt.tmp-PID-n-n (another target, an extra suffix, a
    // field that is not digits), PIDs no process can have (too long, beyond int, zero), and a live
    // process's file written since ownerSince. Removed: well-formed names of a process treated as
    // gone, and those written before ownerSince, even by this very process.
    const struct {
        const char* name;
        fs::file_time_type written;
        bool kept;
    } files[] = {
        {"notes.txt.tmp-4194305-0-0", ownerSince - std::chrono::hours(1), true},
        {"serverlist.txt", ownerSince - std::chrono::hours(1), true},
        {"serverlist.txt.tmp-4194305-0-0-old", ownerSince - std::chrono::hours(1), true},
        {"serverlist.txt.tmp-4194305-x-0", ownerSince - std::chrono::hours(1), true},
        {"serverlist.txt.tmp-99999999999999999999-0-0", ownerSince - std::chrono::hours(1), true},
        {"serverlist.txt.tmp-2147483648-0-0", ownerSince - std::chrono::hours(1), true},
        {"serverlist.txt.tmp-0-0-0", ownerSince - std::chrono::hours(1), true},
        // A live process's, written since: a save under way.
        {"serverlist.txt.tmp-LIVE-0-0", ownerSince + std::chrono::minutes(1), true},
        {"serverlist.txt.tmp-4194305-0-0", ownerSince + std::chrono::minutes(1), false},
        {"serverlist.txt.tmp-4194306-12-3", ownerSince - std::chrono::hours(1), false},
        // The PID is in use again, by this very process.
        {"serverlist.txt.tmp-LIVE-1-0", ownerSince - std::chrono::hours(1), false},
    };
    QStringList expected;
    for (const auto& file : files) {
        std::string name = file.name;
        // LIVE becomes this process's own PID, so those two rows name a process that surely
        // exists.
        if (const std::size_t at = name.find("LIVE"); at != std::string::npos)
            name.replace(at, 4, live);
        const fs::path path = pathOf(dir, name.c_str());
        put(path, "half a list");
        // The write time is set after writing, since put stamps the file with the current time.
        fs::last_write_time(path, file.written);
        if (file.kept)
            expected << QString::fromStdString(name);
    }

    removeStaleTemporaries(fs::path(dir.path().toStdString()), "serverlist.txt", ownerSince);

    // Sorted so it lines up with the folder listing, which comes out in name order.
    expected.sort();
    QCOMPARE(entries(dir), expected);
}

QTEST_GUILESS_MAIN(TestFileIo)
#include "tst_fileio.moc"

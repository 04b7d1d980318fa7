#include "store/fileio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace orvane;
namespace fs = std::filesystem;

namespace {

fs::path pathOf(const QTemporaryDir& dir, const char* name) {
    return fs::path(dir.path().toStdString()) / name;
}

void put(const fs::path& path, const std::string& bytes) {
    QFile file(QString::fromStdString(path.string()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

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
};

void TestFileIo::readMissingOrFolder() {
    QTemporaryDir dir;
    QVERIFY(!readWholeFile(pathOf(dir, "serverlist.txt")));
    QVERIFY(!readWholeFile(fs::path(dir.path().toStdString())));
}

void TestFileIo::writeNewAndReplace() {
    QTemporaryDir dir;
    const fs::path target = pathOf(dir, "serverlist.txt");
    const std::string binary("a\r\n\0b\xff", 6);

    QVERIFY(writeWholeFile(target, binary));
    QCOMPARE(readWholeFile(target), std::optional<std::string>(binary));

    QVERIFY(writeWholeFile(target, "shorter"));
    QCOMPARE(readWholeFile(target), std::optional<std::string>("shorter"));

    QVERIFY(writeWholeFile(target, ""));
    QCOMPARE(readWholeFile(target), std::optional<std::string>(""));
    QCOMPARE(entries(dir), QStringList{"serverlist.txt"}); // no temporary files left
}

void TestFileIo::keepsPermissionsAndLinks() {
    QTemporaryDir dir;
    const fs::path real = pathOf(dir, "real.txt");
    const fs::path link = pathOf(dir, "serverlist.txt");
    put(real, "old");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real.txt", link);

    QVERIFY(writeWholeFile(link, "new"));
    QVERIFY(fs::is_symlink(link));
    QCOMPARE(readWholeFile(real), std::optional<std::string>("new"));
    QCOMPARE(fs::status(real).permissions() & fs::perms::all,
             fs::perms::owner_read | fs::perms::owner_write);
}

void TestFileIo::failureKeepsTheOldFile_data() {
    QTest::addColumn<QString>("kind");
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
        target /= "inner.txt";
    } else {
        target = pathOf(dir, "missing") / "serverlist.txt";
    }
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
    if (geteuid() == 0)
        QSKIP("permissions do not stop root");
#endif
    QTemporaryDir dir;
    const fs::path target = pathOf(dir, "options.ini");
    put(target, "CONFIRM=0\r\n");
    const fs::path folder(dir.path().toStdString());
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    const bool written = writeWholeFile(target, "CONFIRM=1\r\n");
    fs::permissions(folder, fs::perms::owner_all);

    QVERIFY(!written);
    QCOMPARE(readWholeFile(target), std::optional<std::string>("CONFIRM=0\r\n"));
    QCOMPARE(entries(dir), QStringList{"options.ini"});
}

QTEST_GUILESS_MAIN(TestFileIo)
#include "tst_fileio.moc"

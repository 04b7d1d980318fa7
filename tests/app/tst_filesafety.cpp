// The user's files come first: one that is there but cannot be read is told at start-up
// and never written over; a save that fails is told, with the choice to try again, and
// the end status says so.

#include "startedprogram.h"

#include "app/actions.h"

#include <QAction>
#include <QTest>

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace orvane;
using namespace orvane::test;
namespace fs = std::filesystem;

namespace {

fs::path pathIn(const QString& folder, const char* name) {
    return fs::path(folder.toStdString()) / name;
}

} // namespace

class FileSafetyTest : public QObject {
    Q_OBJECT
private slots:
    // The file is there but cannot be read: the user hears which and why, the program
    // runs on defaults, and at the end that file is exactly as it was while the other
    // one is written.
    void unreadableFileIsLeftAlone_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("how");
        QTest::newRow("server list is a folder") << "serverlist.txt"
                                                 << "folder";
        QTest::newRow("options are a folder") << "options.ini"
                                              << "folder";
        QTest::newRow("server list without permission") << "serverlist.txt"
                                                        << "mode 000";
        QTest::newRow("options without permission") << "options.ini"
                                                    << "mode 000";
    }
    void unreadableFileIsLeftAlone() {
        QFETCH(QString, file);
        QFETCH(QString, how);
#ifndef _WIN32
        if (how == "mode 000" && geteuid() == 0)
            QSKIP("permissions do not stop root");
#endif
        const QByteArray options = "HLPATH=/opt/hl/hl_linux\r\nFIND=bob*\r\n";
        const QByteArray servers = "127.0.90.1\r\nhome=127.0.90.2\r\n";
        const bool listUnreadable = file == "serverlist.txt";
        MessageBoxWatcher boxes;
        StartedProgram started(listUnreadable ? options : QByteArray(),
                               listUnreadable ? QByteArray() : servers, [&](const QString& folder) {
                                   const fs::path path = pathIn(folder, file.toLatin1());
                                   if (how == "folder") {
                                       fs::create_directory(path);
                                       QFile keep(QString::fromStdString((path / "keep").string()));
                                       QVERIFY(keep.open(QIODevice::WriteOnly));
                                       keep.write("kept");
                                   } else {
                                       QFile unreadable(QString::fromStdString(path.string()));
                                       QVERIFY(unreadable.open(QIODevice::WriteOnly));
                                       unreadable.write(listUnreadable ? servers : options);
                                       unreadable.close();
                                       fs::permissions(path, fs::perms::none);
                                   }
                               });
        QCOMPARE(boxes.texts.size(), 1);
        const QString reason = how == "folder" ? "Is a directory" : "Permission denied";
        QVERIFY2(boxes.texts.first().contains(
                     QStringLiteral("The file \"%1\" could not be read: %2.").arg(file, reason)),
                 qPrintable(boxes.texts.first()));
        QCOMPARE(started.servers().count(), listUnreadable ? 0 : 2);

        started.program->actions().exit->trigger();

        QCOMPARE(started.endStatus, 1);
        const fs::path path = pathIn(started.folder.path(), file.toLatin1());
        if (how == "folder") {
            QVERIFY(fs::is_directory(path));
            QCOMPARE(started.read((file + "/keep").toLatin1()), QByteArray("kept"));
        } else {
            fs::permissions(path, fs::perms::owner_read);
            QCOMPARE(started.read(file.toLatin1()), listUnreadable ? servers : options);
        }
        if (listUnreadable)
            QVERIFY(started.read("options.ini").startsWith("HLPATH=/opt/hl/hl_linux\r\n"));
        else
            QCOMPARE(started.read("serverlist.txt"),
                     QByteArray("127.0.90.1:27015\r\nhome=127.0.90.2:27015\r\n"));
    }

    // A save that fails names the file and the reason and offers to try again: a retry
    // after the cause is gone saves and ends as always; giving up ends with status 2 and
    // leaves what was there. Ended by a signal, nobody is asked.
    void failedSave_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("status");
        QTest::newRow("retry after the cause is gone") << "retry" << 1;
        QTest::newRow("discard") << "discard" << 2;
        QTest::newRow("signal") << "signal" << 2;
    }
    void failedSave() {
        QFETCH(QString, answer);
        StartedProgram started({}, {}, [](const QString& folder) {
            fs::create_symlink("lists/servers.txt", pathIn(folder, "serverlist.txt"));
        });
        started.servers().append("127.0.90.7", nullptr);
        QStringList asked;
        started.program->askToRetrySave = [&](const QString& text) {
            asked << text;
            if (answer != "retry" || asked.size() > 1)
                return false;
            fs::create_directory(pathIn(started.folder.path(), "lists"));
            started.write("lists/servers.txt", "old list\r\n");
            return true;
        };

        if (answer == "signal")
            started.program->exitAfterSignal();
        else
            started.program->actions().exit->trigger();

        QTEST(started.endStatus, "status");
        QCOMPARE(asked.size(), answer == "signal" ? 0 : 1);
        if (!asked.isEmpty())
            QVERIFY2(asked.first().startsWith("The file \"serverlist.txt\" could not be saved: "
                                              "it is a link to nothing.\n"),
                     qPrintable(asked.first()));
        const fs::path link = pathIn(started.folder.path(), "serverlist.txt");
        QVERIFY(fs::is_symlink(fs::symlink_status(link)));
        if (answer == "retry")
            QCOMPARE(started.read("lists/servers.txt"), QByteArray("127.0.90.7:27015\r\n"));
        else
            QVERIFY(!fs::exists(link));
        QVERIFY(started.read("options.ini").contains("CONFIRM=1\r\n")); // written all the same
    }

    // A temporary file that a killed save left beside the list goes at the next start,
    // also when its PID is in use again (PID 1 always is); a name with a PID no process
    // can have is not the program's, stays, and does not upset the start.
    void leftoverTemporaryFilesGo() {
        const char* const gone[] = {"serverlist.txt.tmp-4194305-0-0", "options.ini.tmp-1-0-0"};
        const char* const huge = "serverlist.txt.tmp-184467440737095516150-0-0";
        StartedProgram started({}, "127.0.90.1\r\n", [&](const QString& folder) {
            for (const char* name : {gone[0], gone[1], huge}) {
                QFile leftover(QString::fromStdString(pathIn(folder, name).string()));
                QVERIFY(leftover.open(QIODevice::WriteOnly));
                leftover.write("127.0.9");
            }
        });
        for (const char* name : gone)
            QVERIFY2(!started.exists(name), name);
        QVERIFY(started.exists(huge));
        QCOMPARE(started.servers().count(), 1);
    }
};

QTEST_MAIN(FileSafetyTest)
#include "tst_filesafety.moc"

// The desktop session ending: the program writes both files as Exit does and runs on,
// since the logout may be cancelled; a file it cannot write is asked about only when
// the session allows it.

#include "startedprogram.h"

#include <QTest>

#include <filesystem>

using orvane::test::StartedProgram;

// savesAndRunsOn checks both files in one call: the appended server comes back with the default
// port 27015 in serverlist.txt, and the refresh time set to 30 shows as REFRESHTIME=30 in
// options.ini.
class SessionEndTest : public QObject {
    Q_OBJECT

private slots:
    void savesAndRunsOn() {
        StartedProgram started("SHOWLOCAL=0\r\n", "127.0.90.1\r\n");
        started.servers().append("127.0.90.2", nullptr);
        started.program->settings.refreshSeconds = 30;
        int askedToAsk = 0;
        // The callback counts how often the program asks whether it may ask the user; with every
        // write succeeding it is never called, so the count stays 0.
        started.program->saveForSessionEnd([&] {
            ++askedToAsk;
            return true;
        });
        QCOMPARE(started.read("serverlist.txt"),
                 QByteArray("127.0.90.1:27015\r\n127.0.90.2:27015\r\n"));
        QVERIFY(started.read("options.ini").contains("REFRESHTIME=30\r\n"));
        QCOMPARE(askedToAsk, 0);
        QCOMPARE(started.endStatus, -1);
    }

    void failedSaveIsAskedWhenAllowed_data() {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("the session lets the program ask") << true;
        QTest::newRow("the session does not") << false;
    }
    void failedSaveIsAskedWhenAllowed() {
        QFETCH(bool, allowed);
        // serverlist.txt is made a link into a folder that does not exist, so the list cannot be
        // written while options.ini still can.
        StartedProgram started("SHOWLOCAL=0\r\n", {}, [](const QString& folder) {
            std::filesystem::create_symlink("nowhere/servers.txt",
                                            folder.toStdString() + "/serverlist.txt");
        });
        QStringList asked;
        // Each question is recorded and answered no, so the failed save is not tried again.
        started.program->askToRetrySave = [&](const QString& text) {
            asked << text;
            return false;
        };
        started.program->saveForSessionEnd([&] { return allowed; });
        // One question when the session-end callback returns true, none when it returns false.
        QCOMPARE(asked.size(), allowed ? 1 : 0);
        QVERIFY(started.read("options.ini").contains("SHOWLOCAL=0\r\n"));
        QCOMPARE(started.endStatus, -1);
    }
};

QTEST_MAIN(SessionEndTest)
#include "tst_sessionend.moc"

// The history in the whole program against the emulator: each cycle's servers go into
// "history.sqlite" beside the program's two files and the info window's pane draws them;
// Keep History off writes nothing; Clear History asks first; a fault is told once and
// the program goes on.

#include "startedprogram.h"
#include "testserverprocess.h"

#include "history/historychart.h"
#include "history/historypane.h"
#include "history/historyrecorder.h"
#include "history/historystore.h"
#include "history/historywriter.h"
#include "info/infowindow.h"

#include <QComboBox>
#include <QTest>

#include <filesystem>

using namespace orvane;
using namespace orvane::test;
namespace fs = std::filesystem;

namespace {

const QByteArray SCENARIO = R"(
[server]
bind = 127.0.95.1:27015
map = de_aztec
players = 5
max = 12
player = Alice,1,10
)";
// The second server is served by nobody.
const QByteArray SERVERS = "127.0.95.1:27015\r\n127.0.95.2:27015\r\n";
const QByteArray OPTIONS = "SHOWLOCAL=0\r\n";

// Monday 2026-01-05 12:00 UTC.
constexpr std::int64_t NOW = 1767571200 + 12 * 3600;

fs::path pathOf(const StartedProgram& started, const char* name) {
    return fs::path(started.folder.path().toStdString()) / name;
}

// The start-up's cycles are over; one more is asked for and waited out.
bool runCycle(StartedProgram& started) {
    RefreshController& controller = started.program->refreshController();
    if (!QTest::qWaitFor([&] { return controller.idle(); }, 15000))
        return false;
    started.program->actions().refresh->trigger();
    return QTest::qWaitFor([&] { return controller.idle(); }, 15000);
}

void finishHistory(Program& program) {
    if (HistoryWriter* writer = program.history().writer())
        writer->finish();
}

std::string bytesOf(const fs::path& file) {
    QFile in(QString::fromStdString(file.string()));
    return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string("<missing>");
}

} // namespace

class HistoryProgramTest : public QObject {
    Q_OBJECT

    TestServerProcess emulator_;

private slots:
    void initTestCase() {
        qputenv("TZ", "UTC");
        QVERIFY2(emulator_.start(SCENARIO), qPrintable(emulator_.errorString()));
    }

    // A cycle puts both servers in, the silent one as a gap; the pane draws the one the
    // info window shows, and its hover tells the value.
    void recordsCyclesAndDrawsThem() {
        StartedProgram started(OPTIONS, SERVERS);
        Program& program = *started.program;
        program.history().clock = [] { return NOW; };
        QVERIFY(runCycle(started));
        finishHistory(program);
        QVERIFY(fs::exists(pathOf(started, "history.sqlite")));

        {
            HistoryStore store(pathOf(started, "history.sqlite"), NOW);
            const HistorySeries served = store.read("127.0.95.1:27015", HistoryRange::Day, NOW);
            QCOMPARE(served.points.size(), std::size_t(1));
            QCOMPARE(served.points[0].answered, 1);
            QCOMPARE(served.points[0].maxPlayers, 5);
            QCOMPARE(served.points[0].maxSlots, 12);
            QCOMPARE(served.maps.at(0).second, std::string("de_aztec"));
            const HistorySeries silent = store.read("127.0.95.2:27015", HistoryRange::Day, NOW);
            QCOMPARE(silent.points.size(), std::size_t(1));
            QCOMPARE(silent.points[0].answered, 0);
        }

        program.mainList().setRowSelected(0, true);
        program.actions().serverInfo->trigger();
        InfoWindow& window = program.infoWindow();
        const int height = window.height();
        QTest::mouseClick(&window.historyButton(), Qt::LeftButton);
        QVERIFY(window.historyShown());
        QVERIFY(window.height() > height);
        HistoryChart& chart = window.historyPane().chart();
        QVERIFY(QTest::qWaitFor([&] { return !chart.series().points.empty(); }));
        QCOMPARE(chart.series().step, 60);
        // The minute's point sits at the right end of the day.
        QString text;
        for (int x = chart.width(); x > 0 && text.isEmpty(); --x)
            text = chart.hoverText(x);
        QVERIFY2(text.contains("5 of 12 players") && text.contains("de_aztec"), qPrintable(text));

        // Another span asks again; hours are summed up.
        window.historyPane().rangeChoice().setCurrentIndex(1);
        QVERIFY(QTest::qWaitFor([&] { return chart.series().step == 3600; }));
        QCOMPARE(chart.series().points.at(0).answered, 1);

        // The silent server's pane shows its gap.
        program.infoServerList().clearSelection();
        program.state.infoServerIndex = 1;
        program.infoServerList().setRowSelected(1, true);
        QVERIFY(QTest::qWaitFor([&] {
            return !chart.series().points.empty() && chart.series().points[0].answered == 0;
        }));
    }

    // Off, nothing is written: no file is made, one that is there keeps its bytes, and the
    // pane says why it is empty. The option is stored only while off.
    void nothingWrittenWhileOff_data() {
        QTest::addColumn<bool>("fileThere");
        QTest::newRow("no file") << false;
        QTest::newRow("a file from before") << true;
    }
    void nothingWrittenWhileOff() {
        QFETCH(bool, fileThere);
        StartedProgram started(OPTIONS + "KEEPHISTORY=0\r\n", SERVERS, [&](const QString& folder) {
            if (fileThere) {
                HistoryStore store(fs::path(folder.toStdString()) / "history.sqlite", NOW - 3600);
                store.record(NOW - 3600, {{"127.0.95.1:27015", true, 3, 12, 40, "de_dust"}});
                store.checkpoint();
            }
        });
        Program& program = *started.program;
        program.history().clock = [] { return NOW; };
        QVERIFY(!program.actions().keepHistory->isChecked());
        const fs::path file = pathOf(started, "history.sqlite");
        const std::string before = bytesOf(file);
        QVERIFY(runCycle(started));
        program.mainList().setRowSelected(0, true);
        program.actions().serverInfo->trigger();
        program.infoWindow().toggleHistoryPane();
        QTest::qWait(300);
        finishHistory(program);
        QCOMPARE(bytesOf(file), before);
        QVERIFY(!fs::exists(file.string() + "-wal"));
        QCOMPARE(program.history().writer(), nullptr);

        QVERIFY(program.saveFiles().empty());
        QVERIFY(started.read("options.ini").contains("KEEPHISTORY=0\r\n"));
        program.actions().keepHistory->trigger();
        QVERIFY(program.saveFiles().empty());
        QVERIFY(!started.read("options.ini").contains("KEEPHISTORY"));
    }

    // Clear History deletes the file only once the user says yes.
    void clearAsksFirst() {
        StartedProgram started(OPTIONS, SERVERS);
        Program& program = *started.program;
        QVERIFY(runCycle(started));
        finishHistory(program);
        const fs::path file = pathOf(started, "history.sqlite");
        QVERIFY(fs::exists(file));
        int asked = 0;
        bool yes = false;
        program.askToClearHistory = [&] {
            ++asked;
            return yes;
        };
        program.actions().clearHistory->trigger();
        finishHistory(program);
        QCOMPARE(asked, 1);
        QVERIFY(fs::exists(file));
        yes = true;
        program.actions().clearHistory->trigger();
        finishHistory(program);
        QVERIFY(!fs::exists(file));
        QVERIFY(!fs::exists(file.string() + "-wal"));
    }

    // A folder in the file's place: told once, however many cycles come, and the program
    // and its two files go on as before.
    void faultToldOnce() {
        MessageBoxWatcher boxes;
        StartedProgram started(OPTIONS, SERVERS,
                               [](const QString& folder) { QDir(folder).mkdir("history.sqlite"); });
        QVERIFY(runCycle(started));
        QVERIFY(runCycle(started));
        finishHistory(*started.program);
        QVERIFY(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }));
        QTest::qWait(200);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains("history.sqlite") &&
                     boxes.texts[0].contains("History is off"),
                 qPrintable(boxes.texts[0]));
        QVERIFY(started.program->saveFiles().empty());
        QCOMPARE(started.read("serverlist.txt"), SERVERS);
        QVERIFY(fs::is_empty(pathOf(started, "history.sqlite")));
    }
};

QTEST_MAIN(HistoryProgramTest)
#include "tst_historyprogram.moc"

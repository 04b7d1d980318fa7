// The history's costs:
//  - recording 10,000 servers a cycle: the UI thread's copy of the records and the
//    writer's time a cycle, steady and at the change of the hour (the fold);
//  - the file after a simulated 90 days of 1,000 servers;
//  - the chart of a server with 90 days of data: from the question to the pane drawn.
//
//   QT_QPA_PLATFORM=offscreen ./bench/orvane-history-bench [--days N] [--keep DIR]
//       [--servers N] [--chart-only]
// --keep DIR keeps the long file in DIR and reuses it; --chart-only leaves out the
// recording of 10,000 servers.
#include "core/serverentry.h"
#include "history/historypane.h"
#include "history/historyrecorder.h"
#include "history/historystore.h"
#include "history/historywriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace orvane;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t START = 1767571200; // a Monday, 00:00 UTC

std::string addressOf(int i) {
    return "10." + std::to_string(i / 62500) + "." + std::to_string(i / 250 % 250) + "." +
           std::to_string(i % 250) + ":27015";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double ms(std::chrono::nanoseconds time) {
    return double(time.count()) / 1e6;
}

// The process's CPU time so far: while the UI thread waits for the writer, the writer's.
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void recordTenThousand(const fs::path& folder) {
    constexpr int SERVERS = 10000;
    std::vector<std::shared_ptr<ServerEntry>> asked;
    for (int i = 0; i < SERVERS; ++i) {
        auto entry = std::make_shared<ServerEntry>();
        entry->address = addressOf(i);
        entry->answered = i % 10 != 0;
        entry->players = i % 32;
        entry->maxPlayers = 32;
        entry->ping = 20 + i % 200;
        entry->map = "de_dust2";
        asked.push_back(entry);
    }
    HistoryRecorder recorder(folder / "history.sqlite");
    recorder.setEnabled(true);
    std::int64_t now = START + 10 * 3600;
    recorder.clock = [&now] { return now; };

    std::vector<double> uiTimes, writerTimes, writerCpu;
    double firstCycle = 0, foldCycle = 0, foldCpu = 0;
    for (int cycle = 0; cycle < 62; ++cycle) {
        for (int i = 0; i < SERVERS; ++i)
            asked[std::size_t(i)]->players = (i + cycle) % 32;
        QElapsedTimer ui;
        ui.start();
        recorder.recordCycle(asked);
        const double uiMs = double(ui.nsecsElapsed()) / 1e6;
        const double cpuBefore = cpuMs();
        recorder.writer()->finish();
        const double cpu = cpuMs() - cpuBefore;
        const double writer = ms(recorder.writer()->lastRecordTime());
        if (cycle == 0)
            firstCycle = writer;
        else if (cycle == 60) {
            foldCycle = writer;
            foldCpu = cpu;
        } else {
            writerTimes.push_back(writer);
            writerCpu.push_back(cpu);
            uiTimes.push_back(uiMs);
        }
        now += 60;
    }
    std::printf(
        "recording 10,000 servers a cycle:\n"
        "  UI thread (copying the records, handing them over): median %.2f ms, max %.2f ms\n"
        "  writer thread: median %.1f ms wall, %.1f ms CPU, max %.1f ms wall a cycle "
        "(first cycle, servers new: %.1f ms; the hour's fold: %.1f ms wall, %.1f ms CPU)\n",
        median(uiTimes), *std::max_element(uiTimes.begin(), uiTimes.end()), median(writerTimes),
        median(writerCpu), *std::max_element(writerTimes.begin(), writerTimes.end()), firstCycle,
        foldCycle, foldCpu);
}

fs::path ninetyDays(const fs::path& folder, int days, int SERVERS) {
    const fs::path file = folder / "history.sqlite";
    if (fs::exists(file)) {
        std::printf("%d servers over %d days, kept from before: %.1f MB\n", SERVERS, days,
                    double(fs::file_size(file)) / 1e6);
        return file;
    }
    std::vector<HistorySample> samples;
    for (int i = 0; i < SERVERS; ++i)
        samples.push_back({addressOf(i), true, 0, 32, 50, {}});
    QElapsedTimer timer;
    timer.start();
    HistoryStore store(file, START);
    // Rows are of a fixed size: a cycle every quarter hour fills the file as a cycle every
    // ten seconds would. Busy evenings, a map change every cycle, one server in ten silent.
    constexpr std::int64_t STEP = 15 * 60;
    for (std::int64_t time = START; time < START + days * SECONDS_PER_DAY; time += STEP) {
        const int hour = int(time / 3600 % 24);
        for (int i = 0; i < SERVERS; ++i) {
            HistorySample& sample = samples[std::size_t(i)];
            sample.answered = (time / STEP + i) % 10 != 0;
            sample.players = std::min(32, (hour > 17 ? 20 : 4) + (i + int(time / STEP)) % 9);
            sample.ping = 20 + (i * 7 + int(time / STEP)) % 150;
            sample.map = "map" + std::to_string(time / STEP % 7);
        }
        store.record(time, samples);
    }
    store.checkpoint();
    std::printf("%d servers over %d days (a cycle every 15 minutes, written in %.0f s): "
                "%.1f MB\n",
                SERVERS, days, double(timer.elapsed()) / 1000, double(fs::file_size(file)) / 1e6);
    return file;
}

void chartOpenTime(const fs::path& file, int days) {
    HistoryRecorder recorder(file);
    recorder.setEnabled(true);
    const std::int64_t now = START + days * SECONDS_PER_DAY - 60;
    recorder.clock = [now] { return now; };
    HistoryPane pane;
    pane.resize(460, 330);
    pane.show();
    QObject::connect(&recorder, &HistoryRecorder::seriesReady, &pane,
                     [&pane](const std::string&, HistoryRange, const HistorySeries& series) {
                         pane.showSeries(series);
                     });

    double drawn = 0;
    const auto open = [&](HistoryRange range) {
        // The repaint the previous run left pending is not this run's.
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        QEventLoop loop;
        const auto connection =
            QObject::connect(&recorder, &HistoryRecorder::seriesReady, &loop, &QEventLoop::quit);
        recorder.requestSeries(addressOf(500), range);
        loop.exec();
        QObject::disconnect(connection);
        QElapsedTimer draw;
        draw.start();
        pane.grab(); // drawn
        drawn = double(draw.nsecsElapsed()) / 1e6;
        return double(timer.nsecsElapsed()) / 1e6;
    };
    QElapsedTimer first;
    first.start();
    open(HistoryRange::Day);
    std::printf("the writer's first open of that file (with its check): %.0f ms\n",
                double(first.elapsed()));
    for (const auto& [range, name] :
         {std::pair{HistoryRange::Day, "24 hours"}, std::pair{HistoryRange::Week, "7 days"},
          std::pair{HistoryRange::Month, "30 days"}}) {
        std::vector<double> times, draws;
        for (int run = 0; run < 20; ++run) {
            times.push_back(open(range));
            draws.push_back(drawn);
        }
        std::printf("chart of %s (busiest hours over 90 days), question to drawn pane: median "
                    "%.1f ms (drawing %.1f ms), max %.1f ms\n",
                    name, median(times), median(draws),
                    *std::max_element(times.begin(), times.end()));
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int days = 91;
    int servers = 1000;
    QString keep;
    bool skipRecording = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--days") == 0 && i + 1 < argc)
            days = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--servers") == 0 && i + 1 < argc)
            servers = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--chart-only") == 0)
            skipRecording = true;
    }
    QTemporaryDir folder;
    if (!skipRecording)
        recordTenThousand(fs::path(folder.path().toStdString()) / "");
    // --keep DIR writes the long file there once and reuses it on later runs.
    QTemporaryDir bigFolder;
    const QString big = keep.isEmpty() ? bigFolder.path() : keep;
    const fs::path file = ninetyDays(big.toStdString(), days, servers);
    chartOpenTime(file, days);
    return 0;
}

// orvane-internet-bench: the Internet servers window fetching the emulator master's list
// of 20,000 servers (at most 231 a page, as the real master sends) and asking each one as
// its page comes. It reports the wall time from Fetch to the last row filled, the replies
// lost (servers that never answered, and datagrams the kernel dropped for a full buffer),
// the longest event the UI thread handled from Fetch on (in wall time, with its CPU time,
// and the most CPU time any event took), how long the UI thread waited for a core in all,
// and the growth of the resident set. With ORVANE_BENCH_EVENTS=1 it also prints each event
// of more than 3 ms, with the time it waited for a core.
//
// Run it in a private network namespace, e.g.
//   unshare -n sh -c 'ip link set lo up && QT_QPA_PLATFORM=offscreen ./bench/orvane-internet-bench'

#include "processfigures.h"
#include "testserverprocess.h"
#include "timedapplication.h"

#include "core/serverentry.h"
#include "internet/internetsearch.h"
#include "internet/internetwindow.h"
#include "internet/progresspacer.h"
#include "listview/pictureset.h"
#include "listview/serverlistmodel.h"
#include "servers/serverlist.h"
#include "store/settings.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

using namespace orvane;

namespace {

constexpr int MAX_SERVERS = 60000;
const QString MASTER = QStringLiteral("127.5.0.1:27011"); // away from the tests' addresses

// The master lists `--master-servers` made-up addresses, 250 to a block from 127.1.0.1
// on; the servers on blocks `first` to `last` (from 0) answer there. One emulator cannot
// hold 20,000 sockets under the usual open-file limit of 20,000, so two share them.
constexpr int BLOCK = 250;

QByteArray scenario(int servers, int firstBlock, int lastBlock) {
    QByteArray text("[defaults]\n"
                    "name = Internet {n} at {addr}\n"
                    "map = de_dust2\n"
                    "max = 20\n"
                    "players = 7\n");
    for (int block = firstBlock; block <= lastBlock; ++block) {
        const int inBlock = std::min(BLOCK, servers - block * BLOCK);
        if (inBlock <= 0)
            break;
        text += "[server]\nbind = 127.1." + QByteArray::number(block) + ".1-127.1." +
                QByteArray::number(block) + "." + QByteArray::number(inBlock) + ":27015\n";
    }
    return text;
}

constexpr int PHASE_FILL = 1;

// The events from Fetch on, also in the UI thread's own CPU time: on a loaded machine an
// event's wall time includes the time the thread waited for a core. With
// ORVANE_BENCH_EVENTS set, each event of more than 3 ms is printed with that wait.
class FillTimedApplication : public TimedApplication {
public:
    using TimedApplication::TimedApplication;

    void startFill() {
        resetLongestEvent();
        setPhase(PHASE_FILL);
        over16_ = 0;
        waitedAtStart_ = coreWaitNs();
        fill_.start();
    }
    int eventsOver16MsOfCpu() const { return over16_; }
    // The time the UI thread was ready to run and waited for a core since Fetch.
    double waitedForCoreMs() const { return double(coreWaitNs() - waitedAtStart_) / 1e6; }

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0 || QThread::currentThread() != thread() || !fill_.isValid())
            return TimedApplication::notify(receiver, event);
        ++depth_;
        // Taken now: the event may delete its receiver.
        const char* const receiverClass = receiver->metaObject()->className();
        const int type = int(event->type());
        const long long waitedBefore = logEvents_ ? coreWaitNs() : 0;
        const qint64 startMs = fill_.elapsed();
        const bool result = TimedApplication::notify(receiver, event);
        over16_ += lastEventCpuMs() > 16 ? 1 : 0;
        if (logEvents_ && lastEventMs() > 3)
            std::printf("  event at %5lld ms: %5.1f ms wall, %5.1f ms of CPU, %5.1f ms waiting "
                        "for a core (%s/%d)\n",
                        static_cast<long long>(startMs), lastEventMs(), lastEventCpuMs(),
                        double(coreWaitNs() - waitedBefore) / 1e6, receiverClass, type);
        --depth_;
        return result;
    }

private:
    // The time this thread has spent runnable, waiting for a core (the scheduler's own
    // figure; 0 where it does not give it).
    static long long coreWaitNs() {
        long long ran = 0;
        long long waited = 0;
        if (FILE* stats = std::fopen("/proc/thread-self/schedstat", "r")) {
            if (std::fscanf(stats, "%lld %lld", &ran, &waited) != 2)
                waited = 0;
            std::fclose(stats);
        }
        return waited;
    }

    const bool logEvents_ = std::getenv("ORVANE_BENCH_EVENTS") != nullptr;
    int depth_ = 0;
    int over16_ = 0;
    long long waitedAtStart_ = 0;
    QElapsedTimer fill_;
};

} // namespace

int main(int argc, char** argv) {
    FillTimedApplication app(argc, argv);
    int servers = 20000;
    bool legacyOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--legacy-only") {
            legacyOnly = true;
        } else if (const int n = std::atoi(arg.c_str()); n > 0 && n <= MAX_SERVERS) {
            servers = n;
        } else {
            std::fprintf(stderr, "usage: %s [--legacy-only] [SERVERS] (SERVERS <= %d)\n", argv[0],
                         MAX_SERVERS);
            return 2;
        }
    }

    const int blocks = (servers + BLOCK - 1) / BLOCK;
    const int half = blocks / 2;
    test::TestServerProcess master;
    test::TestServerProcess others;
    if (!master.start(scenario(servers, 0, std::max(0, half - 1)), 120000,
                      {QStringLiteral("--master"), MASTER, QStringLiteral("--master-servers"),
                       QString::number(servers)}) ||
        (half < blocks && !others.start(scenario(servers, half, blocks - 1), 120000))) {
        std::fprintf(stderr, "the emulator did not start: %s%s\n", qPrintable(master.errorString()),
                     qPrintable(others.errorString()));
        return 1;
    }

    Settings settings;
    settings.masterServer = MASTER.toStdString();
    settings.queryDialect = legacyOnly ? QUERY_LEGACY_ONLY : QUERY_AUTOMATIC;
    InternetSearch search(settings);
    ServerListModel model(search.servers());
    InternetWindow window(model, settings);
    window.show();
    // Paced as the program paces it.
    ProgressPacer pacer;
    QObject::connect(&pacer, &ProgressPacer::due, &window, [&] {
        window.showProgress(search.progress(), searchStatusText(search.progress(), search.cap()));
    });
    QObject::connect(&search, &InternetSearch::progressChanged, &pacer,
                     [&] { pacer.changed(search.progress()); });
    // The row pictures are drawn from their SVGs at first use, as the main window's list
    // does at start-up, before any Internet server shows.
    for (int image = IMAGE_NONE; image <= IMAGE_AUTO_FREE; ++image)
        rowImageIcon(RowImage(image)).pixmap(16);
    app.processEvents();

    const long long rssBefore = residentKilobytes();
    const long long dropsBefore = receiveBufferErrors();
    MasterFetchSetup setup;
    setup.master = MASTER.toStdString();
    setup.filterText = masterFilterText(window.filter());
    setup.cap = std::size_t(servers) + 1000;
    QElapsedTimer wall;
    qint64 lastFilledMs = -1;
    qint64 fetchedMs = -1;
    QObject::connect(&search, &InternetSearch::progressChanged, [&] {
        const SearchProgress& progress = search.progress();
        if (fetchedMs < 0 && !progress.fetching)
            fetchedMs = wall.elapsed();
        if (lastFilledMs < 0 && progress.answered == servers)
            lastFilledMs = wall.elapsed();
    });
    app.startFill();
    wall.start();
    search.start(setup);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!search.running() || wall.elapsed() > 300000)
            app.quit();
    });
    poll.start(50);
    app.exec();
    const qint64 endedMs = wall.elapsed();
    const double waitedMs = app.waitedForCoreMs();

    const SearchProgress& progress = search.progress();
    std::printf("%d servers, %s, pages of at most 231\n", servers,
                legacyOnly ? "Legacy only" : "Automatic (both forms until a server answers)");
    std::printf("  addresses received        %d (fetch ended after %lld ms: %s)\n",
                progress.received, static_cast<long long>(fetchedMs),
                qPrintable(searchStatusText(progress, search.cap())));
    std::printf("  last row filled           %lld ms after Fetch\n",
                static_cast<long long>(lastFilledMs));
    std::printf("  search over               %lld ms after Fetch; the UI thread waited %.0f ms "
                "in all for a core\n",
                static_cast<long long>(endedMs), waitedMs);
    std::printf("  replies lost              %d (servers silent), %lld datagrams dropped by "
                "full buffers\n",
                progress.received - progress.answered, receiveBufferErrors() - dropsBefore);
    std::printf("  longest UI event          %.1f ms wall (%.0f ms after Fetch, %s), %.1f ms of "
                "CPU; the most CPU an event took %.1f ms; %d events over 16 ms of CPU\n",
                app.longestEventMs(), app.longestEventAtMs(), app.longestEventWhat().constData(),
                app.longestEventCpuMs(), app.longestCpuInPhaseMs(PHASE_FILL),
                app.eventsOver16MsOfCpu());
    std::printf("  RSS growth                %.1f MB (%lld kB -> %lld kB)\n",
                double(residentKilobytes() - rssBefore) / 1024.0, rssBefore, residentKilobytes());
    return progress.answered == servers ? 0 : 1;
}

// One full refresh cycle of the main list against the emulator on loopback, with every row
// in view. For each list size it prints the replies the servers sent and the replies the
// client stored (rows whose `answered` is 1), the client's CPU time per stored reply, the
// cycle's wall time and how long the UI thread was kept from its events.
//
// Each size runs three cycles:
//   fresh   on newly filled rows, every cell still to be written;
//   steady  again over the same rows, whose cells change only in the Ping column;
//   ui      on newly filled rows, watched by a 1 ms timer on the UI thread (its wake-ups
//           would otherwise be charged to the cycle's CPU).
// An "idle" line first shows the timer alone: what the machine itself does to it.
//
// Loopback only: run it in a private network namespace,
//   unshare -n sh -c 'ip link set lo up && QT_QPA_PLATFORM=offscreen ./orvane-refresh-bench'
// Options: ROWS... list sizes (default 1000 10000); --runs N repeats them; --paint shows
// the list on the platform, so its tall viewport is painted too; --rcvbuf BYTES sets the
// refresh socket's receive buffer as a system's net.core.rmem_max would cap it (212992 is
// a common default; the kernel doubles it); --stall MS holds the UI thread that long once
// the requests start leaving; --select-all selects every row of the list (as Ctrl+A does)
// after each fill, since a row's update asks whether it is selected.
//
// Memory: the resident set right after each fill (VmRSS) and, at the end, the process's
// peak (ru_maxrss), both of the client alone: the emulator is another process.

#include "testserverprocess.h"
#include "timedapplication.h"

#include "core/programinfo.h"
#include "core/querydialect.h"
#include "core/serverentry.h"
#include "listview/columns.h"
#include "listview/listview.h"
#include "listview/serverlistmodel.h"
#include "listview/trayicon.h"
#include "refresh/refreshcontroller.h"
#include "refresh/refreshengine.h"
#include "refresh/replydispatch.h"
#include "refresh/rowupdate.h"
#include "servers/serverlist.h"
#include "store/settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QThread>
#include <QTimer>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

using namespace orvane;

namespace {

constexpr int MAX_ROWS = 10000;
constexpr int BENCH_PORT = 27015;

// 10,000 servers on 127.2.0.1 .. 127.2.39.16, away from the addresses the tests use.
std::string serverAddress(int index) {
    const int host = index + 1;
    return "127.2." + std::to_string(host / 256) + "." + std::to_string(host % 256) + ":" +
           std::to_string(BENCH_PORT);
}

QByteArray scenario() {
    return QByteArrayLiteral("[server]\n"
                             "bind = 127.2.0.1-127.2.39.16:27015\n"
                             "name = Bench {n} at {addr}\n"
                             "map = de_dust2\n"
                             "max = 20\n"
                             "player = Alice,12,345.5\n"
                             "player = Bob,3,12\n");
}

// The client's own use of the machine: its CPU time, precise, and from getrusage the
// split into user and system time (sampled by the kernel) and the context switches.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Usage {
    double userSeconds = 0;
    double systemSeconds = 0;
    long long switches = 0; // voluntary and involuntary

    static Usage now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) {
            return double(t.tv_sec) + double(t.tv_usec) / 1e6;
        };
        return {seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
    }
    Usage operator-(const Usage& other) const {
        return {userSeconds - other.userSeconds, systemSeconds - other.systemSeconds,
                switches - other.switches};
    }
};

// The resident set now, in kB (VmRSS in /proc/self/status), or -1.
long long residentKilobytes() {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toLongLong();
    return -1;
}

// Datagrams dropped for a full receive buffer (RcvbufErrors in /proc/net/snmp), counted
// per network namespace: in a private one, they are this benchmark's.
long long receiveBufferErrors() {
    QFile file(QStringLiteral("/proc/net/snmp"));
    long long errors = 0;
    if (!file.open(QIODevice::ReadOnly))
        return errors;
    QList<QByteArray> names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith("Udp: "))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (names.isEmpty()) {
            names = fields;
            continue;
        }
        for (qsizetype i = 1; i < fields.size() && i < names.size(); ++i)
            if (names[i] == "RcvbufErrors")
                errors = fields[i].toLongLong();
        break;
    }
    return errors;
}

// What the emulator's log says about the datagrams exchanged with one client port.
struct ServerSide {
    long long requests = 0;
    long long replies = 0; // sent, refused sends taken off
    long long firstReplyMs = -1;
    long long lastReplyMs = -1;
    long long firstRequestMs = -1;
    long long lastRequestMs = -1;
};

class EmulatorLog {
public:
    explicit EmulatorLog(QString path) : path_(std::move(path)) {}

    // The lines written since the last call, for the client on `clientPort`.
    ServerSide take(int clientPort) {
        ServerSide side;
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(offset_))
            return side;
        const QByteArray text = file.readAll();
        const qsizetype end = text.lastIndexOf('\n') + 1;
        offset_ += end;
        const QByteArray peerEnd = ":" + QByteArray::number(clientPort);
        for (const QByteArray& line : text.left(end).split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() != 5 || !fields[3].endsWith(peerEnd))
                continue;
            if (fields[1] == "recv") {
                ++side.requests;
                const long long ms = fields[0].toLongLong();
                if (side.firstRequestMs < 0)
                    side.firstRequestMs = ms;
                side.lastRequestMs = ms;
            } else if (fields[1] == "send") {
                ++side.replies;
                const long long ms = fields[0].toLongLong();
                if (side.firstReplyMs < 0)
                    side.firstReplyMs = ms;
                side.lastReplyMs = ms;
            } else if (fields[1] == "fail")
                --side.replies;
        }
        return side;
    }

private:
    QString path_;
    qint64 offset_ = 0;
};

struct CycleFigures {
    int rows = 0;
    int countPerPage = 0;
    ServerSide server;
    int stored = 0;
    double cpuSeconds = 0;
    Usage usage;
    double wallSeconds = 0;
    double maxGapMs = -1;        // -1: not watched
    double maxGapAtMs = 0;       // when the longest gap ended, from the start of the cycle
    double longestEventMs = 0;   // the longest event handled on the UI thread
    double longestEventAtMs = 0; // when it ended, from the start of the cycle
    long long dropped = 0;       // for a full receive buffer
};

// A 1 ms timer on the UI thread: the longest gap between its ticks is the longest time
// the thread could not serve its events.
class UiProbe {
public:
    UiProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        maxGapNs_ = 0;
        maxGapAtNs_ = 0;
        since_.start();
        sinceTick_.start();
        timer_.start();
    }
    void stop() {
        tick();
        timer_.stop();
    }
    double maxGapMs() const { return double(maxGapNs_) / 1e6; }
    double maxGapAtMs() const { return double(maxGapAtNs_) / 1e6; }

private:
    void tick() {
        if (const qint64 gap = sinceTick_.nsecsElapsed(); gap > maxGapNs_) {
            maxGapNs_ = gap;
            maxGapAtNs_ = since_.nsecsElapsed();
        }
        sinceTick_.start();
    }

    QTimer timer_;
    QElapsedTimer since_;
    QElapsedTimer sinceTick_;
    qint64 maxGapNs_ = 0;
    qint64 maxGapAtNs_ = 0;
};

TimedApplication* timedApp() {
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

class Bench {
public:
    explicit Bench(bool paint) {
        for (int logical = COLUMN_ADDRESS; logical < COLUMN_COUNT; ++logical)
            setColumnShown(list_, settings_.columnTable, logical,
                           settings_.columnTable[std::size_t(logical)].shown != 0);
        // The server info window's list: a second view on the same rows.
        for (int logical = COLUMN_IP_PORT; logical < COLUMN_COUNT; ++logical)
            infoList_.setColumnHidden(logical, true);
        list_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A list this tall fits no screen: unless asked, it is laid out as shown but never
        // painted, so the figures are the engine's and the model's, not the raster engine's.
        list_.setAttribute(Qt::WA_DontShowOnScreen, !paint);
        list_.setUpdatesEnabled(paint);
        list_.show();

        // As the program does: the tray follows the first selected row as it changes.
        QObject::connect(&servers_, &ServerList::rowChanged, [this](int row) {
            if (row == list_.firstSelectedRow())
                tooltip_ = trayTooltip(servers_.label(row), servers_.entry(row));
        });
        controller_.visibleRows = [this] {
            return VisibleRows{list_.topIndex(), list_.countPerPage()};
        };
        QObject::connect(&controller_, &RefreshController::trafficChanged,
                         [this](bool active, int, int) {
                             if (!active) {
                                 titleBackToPlain_ = true;
                             } else if (stallPending_) {
                                 // The first traffic shown: the requests are leaving.
                                 stallPending_ = false;
                                 QThread::msleep(static_cast<unsigned long>(stallMs));
                             }
                         });
        // Nothing of this program may leave loopback: no broadcast, no DNS.
        controller_.discoveryTarget = QueryTarget{"127.0.0.1", 9};
        engine_.resolveHost = [](const std::string&) -> std::optional<std::string> {
            return std::nullopt;
        };
    }

    // Fills the list with `count` fresh rows and makes the viewport tall enough for them.
    void fill(int count) {
        std::vector<ServerRow> rows;
        for (int i = 0; i < count; ++i) {
            const std::string address = serverAddress(i);
            auto entry = std::make_shared<ServerEntry>();
            entry->address = address;
            rows.push_back({address, std::move(entry)});
        }
        servers_.reset(std::move(rows));
        const int rowHeight = list_.verticalHeader()->defaultSectionSize();
        int height = count * rowHeight + list_.horizontalHeader()->height() + 8;
        for (int attempt = 0; attempt < 4; ++attempt) {
            list_.resize(list_.horizontalHeader()->length() + 8, height);
            QApplication::processEvents();
            const int missing = count - list_.countPerPage();
            if (missing <= 0)
                break;
            height += missing * rowHeight;
        }
        if (selectAll) {
            list_.selectAllRows();
            QApplication::processEvents();
        }
    }

    // Selects every row after each fill, as the program's Select All does.
    bool selectAll = false;

    // Holds the UI thread this long once the requests start leaving, as a slow paint or a
    // busy window would: the replies then wait in the socket's receive buffer.
    int stallMs = 0;

    CycleFigures cycle(bool watchUi) {
        CycleFigures figures;
        figures.rows = servers_.count();
        figures.countPerPage = list_.countPerPage();
        QApplication::processEvents();

        UiProbe probe;
        const long long droppedBefore = receiveBufferErrors();
        titleBackToPlain_ = false;
        stallPending_ = stallMs > 0;
        if (watchUi)
            probe.start();
        timedApp()->resetLongestEvent();
        QElapsedTimer wall;
        wall.start();
        const Usage usageStart = Usage::now();
        const double cpuStart = processCpuSeconds();
        controller_.startCycle(-1);
        // The title returns to plain at the end of the cycle; the worker ends just before.
        // Waiting must not spin: the client's CPU time is what is measured.
        while (!titleBackToPlain_)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        while (!controller_.idle()) {
            QApplication::processEvents();
            QThread::usleep(100);
        }
        figures.cpuSeconds = processCpuSeconds() - cpuStart;
        figures.usage = Usage::now() - usageStart;
        figures.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        figures.longestEventMs = timedApp()->longestEventMs();
        figures.longestEventAtMs = timedApp()->longestEventAtMs();
        if (watchUi) {
            probe.stop();
            figures.maxGapMs = probe.maxGapMs();
            figures.maxGapAtMs = probe.maxGapAtMs();
        }
        figures.dropped = receiveBufferErrors() - droppedBefore;

        for (int r = 0; r < servers_.count(); ++r)
            if (servers_.entry(r).answered)
                ++figures.stored;
        return figures;
    }

    int clientPort() const { return engine_.refreshPort(); }

private:
    Settings settings_;
    ServerList servers_;
    ServerListModel model_{servers_};
    ListView list_{&model_};
    ListView infoList_{&model_};
    RowUpdater rows_{servers_};
    ReplyDispatcher dispatcher_{servers_, rows_};
    RefreshEngine engine_;
    RefreshController controller_{servers_, engine_, rows_, dispatcher_, settings_};
    std::string tooltip_;
    bool titleBackToPlain_ = false;
    bool stallPending_ = false;
};

// The probe alone on an idle client: how long the machine itself keeps the UI thread
// waiting, and what the probe costs.
CycleFigures idleBaseline(double seconds) {
    CycleFigures figures;
    UiProbe probe;
    timedApp()->resetLongestEvent();
    QElapsedTimer wall;
    wall.start();
    const Usage usageStart = Usage::now();
    const double cpuStart = processCpuSeconds();
    probe.start();
    while (wall.elapsed() < qint64(seconds * 1000))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    probe.stop();
    figures.cpuSeconds = processCpuSeconds() - cpuStart;
    figures.usage = Usage::now() - usageStart;
    figures.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    figures.maxGapMs = probe.maxGapMs();
    figures.maxGapAtMs = probe.maxGapAtMs();
    figures.longestEventMs = timedApp()->longestEventMs();
    figures.longestEventAtMs = timedApp()->longestEventAtMs();
    return figures;
}

// The descriptor of this process's UDP socket bound to `port`, or -1.
int udpSocketOnPort(int port) {
    for (int fd = 3; fd < 4096; ++fd) {
        int type = 0;
        socklen_t typeLength = sizeof type;
        sockaddr_in local{};
        socklen_t localLength = sizeof local;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_DGRAM &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
            local.sin_family == AF_INET && ntohs(local.sin_port) == port)
            return fd;
    }
    return -1;
}

int receiveBufferOf(int fd) {
    int size = 0;
    socklen_t length = sizeof size;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length);
    return size;
}

void printHeader() {
    std::printf("%6s %6s %-6s %8s %6s %6s %5s %5s %6s %8s %8s %8s %7s %6s %6s %15s %14s %6s\n",
                "rows", "perPg", "kind", "requests", "sent", "stored", "lost", "reqs", "burst",
                "cpu ms", "user ms", "sys ms", "us/rpl", "sw/rpl", "wall s", "max gap ms (at)",
                "event ms (at)", "rcvbuf");
}

void printFigures(const char* kind, const CycleFigures& f) {
    const long long lost = f.server.replies - f.stored;
    const double cpuSeconds = f.cpuSeconds;
    const double perReply = f.stored > 0 ? 1.0 / f.stored : 0;
    char gap[32] = "-";
    if (f.maxGapMs >= 0)
        std::snprintf(gap, sizeof gap, "%.1f (%.0f)", f.maxGapMs, f.maxGapAtMs);
    char event[32];
    std::snprintf(event, sizeof event, "%.2f (%.0f)", f.longestEventMs, f.longestEventAtMs);
    const long long burst = f.server.replies > 0 ? f.server.lastReplyMs - f.server.firstReplyMs : 0;
    const long long sending =
        f.server.requests > 0 ? f.server.lastRequestMs - f.server.firstRequestMs : 0;
    std::printf(
        "%6d %6d %-6s %8lld %6lld %6d %5lld %5lld %6lld %8.1f %8.1f %8.1f %7.1f %6.1f %6.3f %15s "
        "%14s %6lld\n",
        f.rows, f.countPerPage, kind, f.server.requests, f.server.replies, f.stored, lost, sending,
        burst, cpuSeconds * 1e3, f.usage.userSeconds * 1e3, f.usage.systemSeconds * 1e3,
        cpuSeconds * 1e6 * perReply, double(f.usage.switches) * perReply, f.wallSeconds, gap, event,
        f.dropped);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    bool paint = false;
    bool selectAll = false;
    int runs = 1;
    int stallMs = 0;
    int receiveBuffer = 0;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--paint")
            paint = true;
        else if (arg == "--select-all")
            selectAll = true;
        else if (arg == "--rcvbuf" && i + 1 < argc)
            receiveBuffer = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--stall" && i + 1 < argc)
            stallMs = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (const int size = std::atoi(arg.c_str()); size > 0 && size <= MAX_ROWS)
            sizes.push_back(size);
        else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--paint] [--select-all] [--stall MS] "
                         "[--rcvbuf BYTES] [ROWS...] (ROWS <= %d)\n",
                         argv[0], MAX_ROWS);
            return 2;
        }
    }
    if (sizes.empty())
        sizes = {1000, 10000};

    test::TestServerProcess emulator;
    if (!emulator.start(scenario(), 60000)) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(emulator.errorString()));
        return 1;
    }
    EmulatorLog log(emulator.logPath());

    std::printf(
        "perPg: the list's countPerPage; sent: replies the servers sent; lost: sent - stored\n"
        "reqs, burst: ms from the first request the servers got to the last, and the same "
        "for their replies\n"
        "cpu: the client process's CPU during the cycle; us/rpl and sw/rpl: CPU and context "
        "switches per stored reply\n"
        "max gap: the longest time between two ticks of the 1 ms timer (ui and idle only), "
        "and when it ended in the cycle\n"
        "event: the longest single event the UI thread handled, and when it ended\n"
        "rcvbuf: datagrams dropped for a full receive buffer\n");
    Bench bench(paint);
    bench.stallMs = stallMs;
    bench.selectAll = selectAll;
    // The first cycle also pays for what is made once (socket, thread start-up, caches).
    bench.fill(10);
    bench.cycle(false);
    log.take(bench.clientPort());
    const int refreshFd = udpSocketOnPort(bench.clientPort());
    if (receiveBuffer > 0 && refreshFd >= 0)
        setsockopt(refreshFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    std::printf("refresh socket's receive buffer: %d bytes; list %s; %s; UI held %d ms as the "
                "requests leave\n",
                refreshFd >= 0 ? receiveBufferOf(refreshFd) : -1, paint ? "painted" : "not painted",
                selectAll ? "every row selected" : "no row selected", stallMs);

    printHeader();
    printFigures("idle", idleBaseline(3.0));
    for (int run = 0; run < runs; ++run) {
        for (int size : sizes) {
            const auto measure = [&](const char* kind, bool watchUi) {
                CycleFigures figures = bench.cycle(watchUi);
                figures.server = log.take(bench.clientPort());
                printFigures(kind, figures);
            };
            // Read after the fill, before its cycle, so the rows' own share shows.
            bench.fill(size);
            std::printf("%6d rows filled: VmRSS %lld kB\n", size, residentKilobytes());
            measure("fresh", false);
            measure("steady", false);
            bench.fill(size);
            measure("ui", true);
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS (ru_maxrss): %ld kB\n", usage.ru_maxrss);
    std::fflush(stdout);
    emulator.stop();
    return 0;
}

// One full refresh cycle of the main list against the emulator on loopback, with every row
// in view. For each list size it prints the replies the servers sent and the replies the
// client stored (rows whose `answered` is 1), the client's CPU time per stored reply, the
// cycle's wall time and how long the UI thread was kept from its events.
//
// Two runs, each on its own rows:
//   legacy  every server answers the legacy form only, and the query setting is Legacy
//           only: one request and one reply a row, as in every figure taken before the
//           Steam form came;
//   mixed   every other row is a server that answers the Steam form only and gives a
//           challenge (`dialect = steam`, `challenge = 1`), the rest answer the legacy form
//           only; the setting is Automatic.
// Each run has three cycles for each size:
//   fresh   on newly filled rows, every cell still to be written; in the mixed run every
//           server is asked in both forms, and a Steam server answers its first request
//           with a challenge and the request goes again with it;
//   steady  again over the same rows, whose cells change only in the Ping column; in the
//           mixed run each server is asked once, in the form it answered, with its kept
//           challenge;
//   ui      on newly filled rows, watched by a 1 ms timer on the UI thread (its wake-ups
//           would otherwise be charged to the cycle's CPU).
// An "idle" line first shows the timer alone: what the machine itself does to it. With
// --runs N, a summary of the medians follows, with the mixed run's CPU per reply over the
// legacy run's.
//
// The servers' side comes from the emulator's log, for both refresh sockets: the requests
// received (resends included) and the replies sent, of which the challenges are counted
// apart; "lost" is what was sent less the challenges and the rows stored, 0 when every
// answer reached its row. The CPU is also split into the UI thread's share and the rest
// (the workers' sending and receiving).
//
// Loopback only: run it in a private network namespace,
//   unshare -n sh -c 'ip link set lo up && QT_QPA_PLATFORM=offscreen ./orvane-refresh-bench'
// Options: ROWS... list sizes (default 1000 10000); --runs N repeats them; --only legacy or
// --only mixed leaves the other run out; --paint shows the list on the platform, so its
// tall viewport is painted too; --rcvbuf BYTES sets the refresh sockets' receive buffers as
// a system's net.core.rmem_max would cap them (212992 is a common default; the kernel
// doubles it); --stall MS holds the UI thread that long once the requests start leaving;
// --select-all selects every row of the list (as Ctrl+A does) after each fill, since a
// row's update asks whether it is selected; --arranged shows the list sorted by ping and
// filtered: every tenth row's label lacks the filter's text, so the filter hides it (and
// the cycle still asks it), and the others are re-sorted as their pings come in.
//
// Memory: the resident set right after each fill (VmRSS) and, at the end, the process's
// peak (ru_maxrss), both of the client alone: the emulator is another process.

#include "testserverprocess.h"
#include "timedapplication.h"

#include "arrange/arrangedmodel.h"
#include "arrange/rowstoask.h"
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

enum class Run { Legacy, Mixed };

const char* runName(Run run) {
    return run == Run::Mixed ? "mixed" : "legacy";
}

// Server `index` (from 0) of a block of 127.X.0.1 .. : 10,000 legacy servers on
// 127.2.0.1 .. 127.2.39.16 and 5,000 Steam servers on 127.3.0.1 .. 127.3.19.136, away from
// the addresses the tests use.
std::string blockAddress(int block, int index) {
    const int host = index + 1;
    return "127." + std::to_string(block) + "." + std::to_string(host / 256) + "." +
           std::to_string(host % 256) + ":" + std::to_string(BENCH_PORT);
}

// The server of a row: in the mixed run, even rows are legacy servers and odd rows Steam
// servers, so both kinds are spread over the whole list and over its sending.
std::string rowAddress(Run run, int row) {
    if (run == Run::Legacy)
        return blockAddress(2, row);
    return row % 2 == 0 ? blockAddress(2, row / 2) : blockAddress(3, row / 2);
}

// The Steam servers are bound only when the mixed run is made.
QByteArray scenario(bool steamServers) {
    QByteArray text = QByteArrayLiteral("[defaults]\n"
                                        "name = Bench {n} at {addr}\n"
                                        "map = de_dust2\n"
                                        "max = 20\n"
                                        "player = Alice,12,345.5\n"
                                        "player = Bob,3,12\n"
                                        "[server]\n"
                                        "bind = 127.2.0.1-127.2.39.16:27015\n");
    if (steamServers)
        text += QByteArrayLiteral("[server]\n"
                                  "bind = 127.3.0.1-127.3.19.136:27015\n"
                                  "dialect = steam\n"
                                  "challenge = 1\n");
    return text;
}

// The client's own use of the machine: its CPU time, precise, and from getrusage the
// split into user and system time (sampled by the kernel) and the context switches.
double clockSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double processCpuSeconds() {
    return clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// The calling thread's alone: on the UI thread, what is left of the process's is the
// workers' (the sending and receiving).
double threadCpuSeconds() {
    return clockSeconds(CLOCK_THREAD_CPUTIME_ID);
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

// A challenge reply, FF FF FF FF 'A' and four bytes: no other reply of the scenario is
// this short.
constexpr int CHALLENGE_SIZE = 9;

// What the emulator's log says about the datagrams exchanged with the client's ports.
struct ServerSide {
    long long requests = 0;
    long long replies = 0;    // sent, refused sends taken off
    long long challenges = 0; // of the replies, those that asked for the request again
    long long firstReplyMs = -1;
    long long lastReplyMs = -1;
    long long firstRequestMs = -1;
    long long lastRequestMs = -1;
};

class EmulatorLog {
public:
    explicit EmulatorLog(QString path) : path_(std::move(path)) {}

    // The lines written since the last call, for the client's legacy and Steam ports.
    ServerSide take(int legacyPort, int steamPort) {
        ServerSide side;
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(offset_))
            return side;
        const QByteArray text = file.readAll();
        const qsizetype end = text.lastIndexOf('\n') + 1;
        offset_ += end;
        const QByteArray legacyEnd = ":" + QByteArray::number(legacyPort);
        const QByteArray steamEnd = ":" + QByteArray::number(steamPort);
        for (const QByteArray& line : text.left(end).split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() != 5)
                continue;
            const bool steam = steamPort > 0 && fields[3].endsWith(steamEnd);
            if (!steam && !fields[3].endsWith(legacyEnd))
                continue;
            const bool challenge = steam && fields[4].toInt() == CHALLENGE_SIZE;
            if (fields[1] == "recv") {
                ++side.requests;
                const long long ms = fields[0].toLongLong();
                if (side.firstRequestMs < 0)
                    side.firstRequestMs = ms;
                side.lastRequestMs = ms;
            } else if (fields[1] == "send") {
                ++side.replies;
                side.challenges += challenge ? 1 : 0;
                const long long ms = fields[0].toLongLong();
                if (side.firstReplyMs < 0)
                    side.firstReplyMs = ms;
                side.lastReplyMs = ms;
            } else if (fields[1] == "fail") {
                --side.replies;
                side.challenges -= challenge ? 1 : 0;
            }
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
    double uiCpuSeconds = 0; // the UI thread's share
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
        controller_.visibleRows = [this] { return rowsToAsk(list_, arranged_); };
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
        controller_.discoveryTarget = QueryTarget{"127.0.0.1", 9, {}, std::nullopt};
        engine_.resolveHost = [](const std::string&) -> std::optional<std::string> {
            return std::nullopt;
        };
    }

    // Fills the list with `count` fresh rows, the servers of `run`, under its query
    // setting, and makes the viewport tall enough for them. The rows are new: no server
    // has answered yet, none has given a challenge.
    void fill(int count, Run run) {
        settings_.queryDialect = run == Run::Mixed ? QUERY_AUTOMATIC : QUERY_LEGACY_ONLY;
        std::vector<ServerRow> rows;
        for (int i = 0; i < count; ++i) {
            const std::string address = rowAddress(run, i);
            auto entry = std::make_shared<ServerEntry>();
            entry->address = address;
            std::string label = arranged && i % 10 != 0 ? "shown " + address : address;
            rows.push_back({std::move(label), std::move(entry)});
        }
        servers_.reset(std::move(rows));
        if (arranged) {
            arranged_.sortBy(COLUMN_PING, Qt::AscendingOrder);
            RowFilter filter;
            filter.text = QStringLiteral("shown");
            arranged_.setFilter(filter);
        }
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
    // Sorts the list by ping and filters a tenth of its rows out.
    bool arranged = false;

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
        const double uiCpuStart = threadCpuSeconds();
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
        figures.uiCpuSeconds = threadCpuSeconds() - uiCpuStart;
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

    int clientPort(QueryForm form) const { return engine_.refreshPort(form); }

private:
    Settings settings_;
    ServerList servers_;
    ServerListModel model_{servers_};
    // Passing every row through unless --arranged, as the program's main list does.
    ArrangedServerModel arranged_{model_};
    ListView list_{&arranged_};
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
    const double uiCpuStart = threadCpuSeconds();
    probe.start();
    while (wall.elapsed() < qint64(seconds * 1000))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    probe.stop();
    figures.cpuSeconds = processCpuSeconds() - cpuStart;
    figures.uiCpuSeconds = threadCpuSeconds() - uiCpuStart;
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
    std::printf(
        "%6s %6s %-6s %-6s %8s %6s %5s %6s %5s %5s %6s %8s %7s %8s %8s %7s %6s %6s %15s %14s %6s\n",
        "rows", "perPg", "run", "kind", "requests", "sent", "chal", "stored", "lost", "reqs",
        "burst", "cpu ms", "ui ms", "user ms", "sys ms", "us/rpl", "sw/rpl", "wall s",
        "max gap ms (at)", "event ms (at)", "rcvbuf");
}

// Replies sent that no row took: a challenge is answered, not stored.
long long lostReplies(const CycleFigures& f) {
    return f.server.replies - f.server.challenges - f.stored;
}

double cpuMicrosPerReply(const CycleFigures& f) {
    return f.stored > 0 ? f.cpuSeconds * 1e6 / f.stored : 0;
}

double uiCpuMicrosPerReply(const CycleFigures& f) {
    return f.stored > 0 ? f.uiCpuSeconds * 1e6 / f.stored : 0;
}

void printFigures(const char* run, const char* kind, const CycleFigures& f) {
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
    std::printf("%6d %6d %-6s %-6s %8lld %6lld %5lld %6d %5lld %5lld %6lld %8.1f %7.1f %8.1f "
                "%8.1f %7.1f %6.1f %6.3f %15s %14s %6lld\n",
                f.rows, f.countPerPage, run, kind, f.server.requests, f.server.replies,
                f.server.challenges, f.stored, lostReplies(f), sending, burst, cpuSeconds * 1e3,
                f.uiCpuSeconds * 1e3, f.usage.userSeconds * 1e3, f.usage.systemSeconds * 1e3,
                cpuMicrosPerReply(f), double(f.usage.switches) * perReply, f.wallSeconds, gap,
                event, f.dropped);
    std::fflush(stdout);
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Every run's figures for one size, run and cycle kind.
struct Series {
    int rows = 0;
    Run run = Run::Legacy;
    std::string kind;
    std::vector<CycleFigures> figures;

    double medianOf(double (*value)(const CycleFigures&)) const {
        std::vector<double> values;
        for (const CycleFigures& f : figures)
            values.push_back(value(f));
        return median(std::move(values));
    }
};

// The medians over the runs, and for each size and cycle the mixed run's CPU per reply
// over the legacy run's.
void printSummary(const std::vector<Series>& all) {
    std::printf("\nmedians of %zu runs; lost: the most in any run; mixed/legacy: CPU per reply\n",
                all.empty() ? std::size_t(0) : all.front().figures.size());
    std::printf("%6s %-6s %-6s %8s %6s %5s %6s %5s %7s %6s %7s %9s %8s %12s\n", "rows", "run",
                "kind", "requests", "sent", "chal", "stored", "lost", "us/rpl", "ui us", "wall s",
                "event ms", "max gap", "mixed/legacy");
    for (const Series& series : all) {
        long long lost = 0;
        for (const CycleFigures& f : series.figures)
            lost = std::max(lost, lostReplies(f));
        const double perReply = series.medianOf(cpuMicrosPerReply);
        char ratio[16] = "";
        if (series.run == Run::Mixed)
            for (const Series& legacy : all)
                if (legacy.run == Run::Legacy && legacy.rows == series.rows &&
                    legacy.kind == series.kind) {
                    const double base = legacy.medianOf(cpuMicrosPerReply);
                    if (base > 0)
                        std::snprintf(ratio, sizeof ratio, "%.2f", perReply / base);
                }
        char gap[16] = "-";
        if (series.kind == "ui")
            std::snprintf(gap, sizeof gap, "%.1f",
                          series.medianOf([](const CycleFigures& f) { return f.maxGapMs; }));
        std::printf(
            "%6d %-6s %-6s %8.0f %6.0f %5.0f %6.0f %5lld %7.1f %6.1f %7.3f %9.2f %8s %12s\n",
            series.rows, runName(series.run), series.kind.c_str(),
            series.medianOf([](const CycleFigures& f) { return double(f.server.requests); }),
            series.medianOf([](const CycleFigures& f) { return double(f.server.replies); }),
            series.medianOf([](const CycleFigures& f) { return double(f.server.challenges); }),
            series.medianOf([](const CycleFigures& f) { return double(f.stored); }), lost, perReply,
            series.medianOf(uiCpuMicrosPerReply),
            series.medianOf([](const CycleFigures& f) { return f.wallSeconds; }),
            series.medianOf([](const CycleFigures& f) { return f.longestEventMs; }), gap, ratio);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    bool paint = false;
    bool selectAll = false;
    bool arranged = false;
    int runs = 1;
    int stallMs = 0;
    int receiveBuffer = 0;
    std::vector<int> sizes;
    std::vector<Run> benchRuns{Run::Legacy, Run::Mixed};
    const auto printUsage = [&] {
        std::fprintf(
            stderr,
            "usage: %s [--runs N] [--only legacy|mixed] [--paint] [--select-all] [--arranged] "
            "[--stall MS] [--rcvbuf BYTES] [ROWS...] (ROWS <= %d)\n",
            argv[0], MAX_ROWS);
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--paint")
            paint = true;
        else if (arg == "--select-all")
            selectAll = true;
        else if (arg == "--arranged")
            arranged = true;
        else if (arg == "--rcvbuf" && i + 1 < argc)
            receiveBuffer = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--stall" && i + 1 < argc)
            stallMs = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc) {
            const std::string run = argv[++i];
            if (run == "legacy")
                benchRuns = {Run::Legacy};
            else if (run == "mixed")
                benchRuns = {Run::Mixed};
            else
                return printUsage();
        } else if (const int size = std::atoi(arg.c_str()); size > 0 && size <= MAX_ROWS)
            sizes.push_back(size);
        else
            return printUsage();
    }
    if (sizes.empty())
        sizes = {1000, 10000};
    const bool mixed = std::find(benchRuns.begin(), benchRuns.end(), Run::Mixed) != benchRuns.end();

    test::TestServerProcess emulator;
    if (!emulator.start(scenario(mixed), 60000)) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(emulator.errorString()));
        return 1;
    }
    EmulatorLog log(emulator.logPath());

    std::printf(
        "perPg: the list's countPerPage; run: legacy (Legacy only, legacy servers) or mixed "
        "(Automatic, half the servers Steam with a challenge)\n"
        "sent: replies the servers sent; chal: of those, challenges; lost: sent - chal - "
        "stored\n"
        "reqs, burst: ms from the first request the servers got to the last, and the same "
        "for their replies\n"
        "cpu: the client process's CPU during the cycle, ui: the UI thread's share (the rest "
        "is the workers'); us/rpl and sw/rpl: CPU and context switches per stored reply\n"
        "max gap: the longest time between two ticks of the 1 ms timer (ui and idle only), "
        "and when it ended in the cycle\n"
        "event: the longest single event the UI thread handled, and when it ended\n"
        "rcvbuf: datagrams dropped for a full receive buffer\n");
    Bench bench(paint);
    bench.stallMs = stallMs;
    bench.selectAll = selectAll;
    bench.arranged = arranged;
    // The first cycle of each run also pays for what is made once (sockets, thread
    // start-up, caches).
    for (Run run : benchRuns) {
        bench.fill(10, run);
        bench.cycle(false);
    }
    const int legacyPort = bench.clientPort(QueryForm::Legacy);
    const int steamPort = bench.clientPort(QueryForm::Steam);
    log.take(legacyPort, steamPort);
    // A socket never sent from has no port yet.
    const int refreshFd = legacyPort > 0 ? udpSocketOnPort(legacyPort) : -1;
    const int steamRefreshFd = steamPort > 0 ? udpSocketOnPort(steamPort) : -1;
    if (receiveBuffer > 0)
        for (int fd : {refreshFd, steamRefreshFd})
            if (fd >= 0)
                setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    std::printf("refresh sockets' receive buffers: %d bytes (legacy), %d bytes (Steam); list "
                "%s%s; %s; UI held %d ms as the requests leave\n",
                refreshFd >= 0 ? receiveBufferOf(refreshFd) : -1,
                steamRefreshFd >= 0 ? receiveBufferOf(steamRefreshFd) : -1,
                paint ? "painted" : "not painted",
                arranged ? ", sorted by ping, a tenth filtered out" : "",
                selectAll ? "every row selected" : "no row selected", stallMs);

    printHeader();
    printFigures("-", "idle", idleBaseline(3.0));
    std::vector<Series> all;
    for (int size : sizes)
        for (Run run : benchRuns)
            for (const char* kind : {"fresh", "steady", "ui"})
                all.push_back({size, run, kind, {}});
    const auto seriesOf = [&all](int size, Run run, const std::string& kind) -> Series& {
        for (Series& series : all)
            if (series.rows == size && series.run == run && series.kind == kind)
                return series;
        return all.front();
    };
    for (int pass = 0; pass < runs; ++pass) {
        for (int size : sizes) {
            for (Run run : benchRuns) {
                const auto measure = [&](const char* kind, bool watchUi) {
                    CycleFigures figures = bench.cycle(watchUi);
                    figures.server = log.take(legacyPort, steamPort);
                    printFigures(runName(run), kind, figures);
                    seriesOf(size, run, kind).figures.push_back(figures);
                };
                // Read after the fill, before its cycle, so the rows' own share shows.
                bench.fill(size, run);
                std::printf("%6d rows filled (%s): VmRSS %lld kB\n", size, runName(run),
                            residentKilobytes());
                measure("fresh", false);
                measure("steady", false);
                bench.fill(size, run);
                measure("ui", true);
            }
        }
    }
    if (runs > 1)
        printSummary(all);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS (ru_maxrss): %ld kB\n", usage.ru_maxrss);
    std::fflush(stdout);
    emulator.stop();
    return 0;
}

// One full refresh cycle of the main list against the emulator on loopback, with every row
// in view. For each list size it prints the replies the servers sent and the replies the
// client stored (rows whose `answered` is 1), the client's CPU time per stored reply, the
// cycle's wall time and how long the UI thread was kept from its events.
//
// Three runs, each on its own rows:
//   legacy  every server answers the legacy form only, and the query setting is Legacy
//           only: one request and one reply a row, as in every figure taken before the
//           Steam form came;
//   steam   every server answers the Steam form only and gives a challenge, and the query
//           setting is Steam only;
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
// --runs N, a summary of the medians follows, with the other runs' CPU per reply over the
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
// Each line also gives the loopback floor, a bare send/receive loop of as many requests to
// the emulator's legacy servers in the same run, and the CPU per reply over it; the
// longest UI event of each phase of the cycle, in wall time and in the UI thread's CPU
// time; and the resident set after the cycle. As many emulators run as the servers need
// under the open-file limit.
//
// Options: ROWS... or --rows ROWS, list sizes up to 60,000 (default 1000 10000); --runs N
// repeats them; --only legacy|steam|mixed runs one of them; --startup starts the built
// program in a folder whose list has 10,000 rows instead, and times its first datagram;
// --paint shows the list on the platform, so its tall viewport is painted too; --rcvbuf
// BYTES sets the refresh sockets' receive buffers as a system's net.core.rmem_max would
// cap them (212992 is a common default; the kernel
// doubles it); --stall MS holds the UI thread that long once the requests start leaving;
// --select-all selects every row of the list (as Ctrl+A does) after each fill, since a
// row's update asks whether it is selected; --arranged shows the list sorted by ping and
// filtered: every tenth row's label lacks the filter's text, so the filter hides it (and
// the cycle still asks it), and the others are re-sorted as their pings come in.
//
// Memory: the resident set right after each fill (VmRSS) and, at the end, the process's
// peak (ru_maxrss), both of the client alone: the emulator is another process.

#include "processfigures.h"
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
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

constexpr int MAX_ROWS = 60000;
constexpr int BENCH_PORT = 27015;

enum class Run { Legacy, Steam, Mixed };

const char* runName(Run run) {
    switch (run) {
    case Run::Legacy:
        return "legacy";
    case Run::Steam:
        return "steam";
    case Run::Mixed:
        break;
    }
    return "mixed";
}

// Host `index` (from 0) of a block 127.X.0.1 ..: legacy servers on 127.2.0.1 .., Steam
// servers on 127.3.0.1 .., away from the addresses the tests use. 60,000 fit in a block.
std::string blockHost(int block, int index) {
    const int host = index + 1;
    return "127." + std::to_string(block) + "." + std::to_string(host / 256) + "." +
           std::to_string(host % 256);
}

std::string blockAddress(int block, int index) {
    return blockHost(block, index) + ":" + std::to_string(BENCH_PORT);
}

// The server of a row: in the mixed run, even rows are legacy servers and odd rows Steam
// servers, so both kinds are spread over the whole list and over its sending.
std::string rowAddress(Run run, int row) {
    switch (run) {
    case Run::Legacy:
        return blockAddress(2, row);
    case Run::Steam:
        return blockAddress(3, row);
    case Run::Mixed:
        break;
    }
    return row % 2 == 0 ? blockAddress(2, row / 2) : blockAddress(3, row / 2);
}

// The servers each block needs for the largest list of the runs asked for.
struct ServerCounts {
    int legacy = 0;
    int steam = 0;
};

ServerCounts serversNeeded(const std::vector<Run>& runs, int rows) {
    ServerCounts counts;
    for (Run run : runs) {
        const int half = (rows + 1) / 2;
        counts.legacy = std::max(counts.legacy, run == Run::Legacy  ? rows
                                                : run == Run::Mixed ? half
                                                                    : 0);
        counts.steam = std::max(counts.steam, run == Run::Steam   ? rows
                                              : run == Run::Mixed ? half
                                                                  : 0);
    }
    return counts;
}

// The servers one emulator serves: it binds a socket a server, and this process's
// open-file limit is what the emulator may raise its own to.
constexpr int SERVERS_PER_EMULATOR = 18000;

// The scenarios of the emulators that serve `counts` servers between them, each a slice of
// the blocks' addresses.
std::vector<QByteArray> scenarios(ServerCounts counts) {
    std::vector<QByteArray> all;
    const auto add = [&](int block, int count, const QByteArray& keys) {
        for (int first = 0; first < count; first += SERVERS_PER_EMULATOR) {
            const int last = std::min(count, first + SERVERS_PER_EMULATOR) - 1;
            all.push_back(QByteArrayLiteral("[defaults]\n"
                                            "name = Bench {n} at {addr}\n"
                                            "map = de_dust2\n"
                                            "max = 20\n"
                                            "player = Alice,12,345.5\n"
                                            "player = Bob,3,12\n"
                                            "[server]\n") +
                          QByteArray::fromStdString("bind = " + blockHost(block, first) + "-" +
                                                    blockHost(block, last) + ":" +
                                                    std::to_string(BENCH_PORT) + "\n") +
                          keys);
        }
    };
    add(2, counts.legacy, {});
    add(3, counts.steam, "dialect = steam\nchallenge = 1\n");
    return all;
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

// The logs of every emulator, summed.
class EmulatorLogs {
public:
    void add(const QString& path) { logs_.emplace_back(path); }
    ServerSide take(int legacyPort, int steamPort) {
        ServerSide all;
        for (EmulatorLog& log : logs_) {
            const ServerSide side = log.take(legacyPort, steamPort);
            all.requests += side.requests;
            all.replies += side.replies;
            all.challenges += side.challenges;
            const auto earliest = [](long long a, long long b) {
                return a < 0 ? b : b < 0 ? a : std::min(a, b);
            };
            all.firstReplyMs = earliest(all.firstReplyMs, side.firstReplyMs);
            all.firstRequestMs = earliest(all.firstRequestMs, side.firstRequestMs);
            all.lastReplyMs = std::max(all.lastReplyMs, side.lastReplyMs);
            all.lastRequestMs = std::max(all.lastRequestMs, side.lastRequestMs);
        }
        return all;
    }

private:
    std::vector<EmulatorLog> logs_;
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
    // The longest event of each phase of the cycle: from the start to the first requests
    // leaving, while the replies come, and the rows' marking after the window closed.
    double openingEventMs = 0;
    double repliesEventMs = 0;
    double markingEventMs = 0;
    // The same in the UI thread's CPU time, without the machine's other processes.
    double openingCpuMs = 0;
    double repliesCpuMs = 0;
    double markingCpuMs = 0;
    long long residentKb = 0; // VmRSS once the cycle is over
    double floorMicros = 0;   // the bare loop's CPU per reply, same count, same run
};

// The phases events are timed in.
enum Phase { PHASE_OTHER, PHASE_OPENING, PHASE_REPLIES, PHASE_MARKING };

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
        QObject::connect(&servers_, &ServerList::rowsChanged, [this](int first, int last) {
            if (const int row = list_.firstSelectedRow(); row >= first && row <= last)
                tooltip_ = trayTooltip(servers_.label(row), servers_.entry(row));
        });
        controller_.visibleRows = [this] { return rowsToAsk(list_, arranged_); };
        QObject::connect(&controller_, &RefreshController::trafficChanged,
                         [this](bool active, int, int) {
                             if (!active) {
                                 titleBackToPlain_ = true;
                                 timedApp()->setPhase(PHASE_OTHER);
                                 return;
                             }
                             timedApp()->setPhase(std::max(phase_, int(PHASE_REPLIES)));
                             phase_ = std::max(phase_, int(PHASE_REPLIES));
                             if (stallPending_) {
                                 // The first traffic shown: the requests are leaving.
                                 stallPending_ = false;
                                 QThread::msleep(static_cast<unsigned long>(stallMs));
                             }
                         });
        QObject::connect(&engine_, &RefreshEngine::cycleWindowClosed, [this] {
            phase_ = PHASE_MARKING;
            timedApp()->setPhase(PHASE_MARKING);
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
        settings_.queryDialect = run == Run::Mixed   ? QUERY_AUTOMATIC
                                 : run == Run::Steam ? QUERY_STEAM_ONLY
                                                     : QUERY_LEGACY_ONLY;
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
        phase_ = PHASE_OPENING;
        timedApp()->setPhase(PHASE_OPENING);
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
        figures.openingEventMs = timedApp()->longestInPhaseMs(PHASE_OPENING);
        figures.repliesEventMs = timedApp()->longestInPhaseMs(PHASE_REPLIES);
        figures.markingEventMs = timedApp()->longestInPhaseMs(PHASE_MARKING);
        figures.openingCpuMs = timedApp()->longestCpuInPhaseMs(PHASE_OPENING);
        figures.repliesCpuMs = timedApp()->longestCpuInPhaseMs(PHASE_REPLIES);
        figures.markingCpuMs = timedApp()->longestCpuInPhaseMs(PHASE_MARKING);
        if (std::getenv("ORVANE_BENCH_EVENTS"))
            std::printf("longest events: opening %s, replies %s, marking %s\n",
                        timedApp()->longestInPhaseWhat(PHASE_OPENING).constData(),
                        timedApp()->longestInPhaseWhat(PHASE_REPLIES).constData(),
                        timedApp()->longestInPhaseWhat(PHASE_MARKING).constData());
        timedApp()->setPhase(PHASE_OTHER);
        figures.residentKb = residentKilobytes();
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
    int phase_ = PHASE_OTHER;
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

// The loopback floor: as many requests and replies as the list has rows, through a bare
// socket with nothing of the program around it: legacy details requests to the
// emulator's legacy servers, 64 at a time, each batch followed by its replies. The CPU
// counted is this thread's alone, as the program's is its process's: the emulator's is
// counted for neither. Microseconds a reply, or 0 when the loop could not run.
double loopbackFloorMicros(int count, int legacyServers) {
    constexpr int BATCH = 64;
    count = std::min(count, legacyServers);
    std::vector<sockaddr_in> servers(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        servers[std::size_t(i)].sin_family = AF_INET;
        servers[std::size_t(i)].sin_port = htons(BENCH_PORT);
        inet_aton(blockHost(2, i).c_str(), &servers[std::size_t(i)].sin_addr);
    }
    const int client = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (client < 0 || count == 0) {
        ::close(client);
        return 0;
    }
    const std::string request = "\xff\xff\xff\xff"
                                "details \n\n ";
    std::array<std::uint8_t, 2048> reply{};
    int answered = 0;
    const double start = threadCpuSeconds();
    for (int sent = 0; sent < count;) {
        const int batch = std::min(BATCH, count - sent);
        for (int i = sent; i < sent + batch; ++i)
            ::sendto(client, request.data(), request.size(), 0,
                     reinterpret_cast<const sockaddr*>(&servers[std::size_t(i)]),
                     sizeof(sockaddr_in));
        sent += batch;
        for (int i = 0; i < batch; ++i) {
            pollfd wanted{client, POLLIN, 0};
            if (::poll(&wanted, 1, 1000) != 1 || ::recv(client, reply.data(), reply.size(), 0) <= 0)
                break;
            ++answered;
        }
    }
    const double used = threadCpuSeconds() - start;
    ::close(client);
    return answered > 0 ? used * 1e6 / answered : 0;
}

void printHeader() {
    std::printf(
        "%6s %6s %-6s %-6s %8s %6s %5s %6s %5s %5s %6s %8s %7s %8s %8s %7s %6s %6s %6s %6s %15s "
        "%14s %31s %6s %6s\n",
        "rows", "perPg", "run", "kind", "requests", "sent", "chal", "stored", "lost", "reqs",
        "burst", "cpu ms", "ui ms", "user ms", "sys ms", "us/rpl", "floor", "xfloor", "sw/rpl",
        "wall s", "max gap ms (at)", "event ms (at)", "open/recv/mark ms (cpu)", "RSS MB",
        "rcvbuf");
}

// Replies sent that no row took: a challenge is answered, not stored.
long long lostReplies(const CycleFigures& f) {
    return f.server.replies - f.server.challenges - f.stored;
}

double cpuMicrosPerReply(const CycleFigures& f) {
    return f.stored > 0 ? f.cpuSeconds * 1e6 / f.stored : 0;
}

double timesFloor(const CycleFigures& f) {
    return f.floorMicros > 0 ? cpuMicrosPerReply(f) / f.floorMicros : 0;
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
    char phases[64];
    std::snprintf(phases, sizeof phases, "%.1f/%.1f/%.1f (%.1f/%.1f/%.1f)", f.openingEventMs,
                  f.repliesEventMs, f.markingEventMs, f.openingCpuMs, f.repliesCpuMs,
                  f.markingCpuMs);
    std::printf("%6d %6d %-6s %-6s %8lld %6lld %5lld %6d %5lld %5lld %6lld %8.1f %7.1f %8.1f "
                "%8.1f %7.1f %6.1f %6.2f %6.1f %6.3f %15s %14s %31s %6.1f %6lld\n",
                f.rows, f.countPerPage, run, kind, f.server.requests, f.server.replies,
                f.server.challenges, f.stored, lostReplies(f), sending, burst, cpuSeconds * 1e3,
                f.uiCpuSeconds * 1e3, f.usage.userSeconds * 1e3, f.usage.systemSeconds * 1e3,
                cpuMicrosPerReply(f), f.floorMicros, timesFloor(f),
                double(f.usage.switches) * perReply, f.wallSeconds, gap, event, phases,
                double(f.residentKb) / 1024, f.dropped);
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
    std::printf("\nmedians of %zu runs; lost: the most in any run; /legacy: CPU per reply over "
                "the legacy run's\n",
                all.empty() ? std::size_t(0) : all.front().figures.size());
    std::printf("%6s %-6s %-6s %8s %6s %5s %6s %5s %7s %6s %6s %6s %7s %9s %31s %8s %6s %12s\n",
                "rows", "run", "kind", "requests", "sent", "chal", "stored", "lost", "us/rpl",
                "floor", "xfloor", "ui us", "wall s", "event ms", "open/recv/mark ms (cpu)",
                "max gap", "RSS MB", "/legacy");
    for (const Series& series : all) {
        long long lost = 0;
        for (const CycleFigures& f : series.figures)
            lost = std::max(lost, lostReplies(f));
        const double perReply = series.medianOf(cpuMicrosPerReply);
        char ratio[16] = "";
        if (series.run != Run::Legacy)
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
        char phases[64];
        std::snprintf(phases, sizeof phases, "%.1f/%.1f/%.1f (%.1f/%.1f/%.1f)",
                      series.medianOf([](const CycleFigures& f) { return f.openingEventMs; }),
                      series.medianOf([](const CycleFigures& f) { return f.repliesEventMs; }),
                      series.medianOf([](const CycleFigures& f) { return f.markingEventMs; }),
                      series.medianOf([](const CycleFigures& f) { return f.openingCpuMs; }),
                      series.medianOf([](const CycleFigures& f) { return f.repliesCpuMs; }),
                      series.medianOf([](const CycleFigures& f) { return f.markingCpuMs; }));
        std::printf(
            "%6d %-6s %-6s %8.0f %6.0f %5.0f %6.0f %5lld %7.1f %6.2f %6.2f %6.1f %7.3f %9.2f "
            "%31s %8s %6.1f %12s\n",
            series.rows, runName(series.run), series.kind.c_str(),
            series.medianOf([](const CycleFigures& f) { return double(f.server.requests); }),
            series.medianOf([](const CycleFigures& f) { return double(f.server.replies); }),
            series.medianOf([](const CycleFigures& f) { return double(f.server.challenges); }),
            series.medianOf([](const CycleFigures& f) { return double(f.stored); }), lost, perReply,
            series.medianOf([](const CycleFigures& f) { return f.floorMicros; }),
            series.medianOf(timesFloor), series.medianOf(uiCpuMicrosPerReply),
            series.medianOf([](const CycleFigures& f) { return f.wallSeconds; }),
            series.medianOf([](const CycleFigures& f) { return f.longestEventMs; }), phases, gap,
            series.medianOf([](const CycleFigures& f) { return double(f.residentKb) / 1024; }),
            ratio);
    }
    std::fflush(stdout);
}

} // namespace

// Start-up to the first datagram: the built program, started in a folder of its own whose
// list has 10,000 rows, until its first request reaches a socket of this bench, bound to
// every local address on a port of its own, so that every row's address leads to it.
int startUpFigures(int runs) {
    constexpr int STARTUP_ROWS = 10000;
    constexpr int STARTUP_PORT = 27115;
    const int catcher = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(STARTUP_PORT);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (catcher < 0 || ::bind(catcher, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        std::fprintf(stderr, "cannot bind port %d\n", STARTUP_PORT);
        return 1;
    }
    QByteArray list;
    for (int i = 0; i < STARTUP_ROWS; ++i)
        list += QByteArray::fromStdString(blockHost(6, i)) + ":" +
                QByteArray::number(STARTUP_PORT) + "\r\n";
    std::vector<double> times;
    for (int run = 0; run < std::max(runs, 5); ++run) {
        QTemporaryDir folder;
        for (const auto& [name, bytes] :
             {std::pair{"serverlist.txt", list}, std::pair{"options.ini", "SHOWLOCAL=0\r\n"_ba}}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return 1;
        }
        std::array<std::uint8_t, 2048> drained{};
        while (::recv(catcher, drained.data(), drained.size(), MSG_DONTWAIT) >= 0) {
        }
        QProcess program;
        program.setWorkingDirectory(folder.path());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer started;
        started.start();
        program.start(QStringLiteral(ORVANE_PROGRAM_PATH), {});
        pollfd wanted{catcher, POLLIN, 0};
        const bool came = ::poll(&wanted, 1, 10000) == 1;
        const double ms = double(started.nsecsElapsed()) / 1e6;
        program.kill();
        program.waitForFinished(5000);
        if (!came) {
            std::fprintf(stderr, "no datagram within 10 s\n");
            return 1;
        }
        times.push_back(ms);
        std::printf("start-up to the first datagram, %d rows: %.1f ms\n", STARTUP_ROWS, ms);
    }
    std::printf("median of %zu: %.1f ms\n", times.size(), median(times));
    ::close(catcher);
    return 0;
}

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    bool paint = false;
    bool selectAll = false;
    bool arranged = false;
    int runs = 1;
    int stallMs = 0;
    int receiveBuffer = 0;
    std::vector<int> sizes;
    bool startup = false;
    std::vector<Run> benchRuns{Run::Legacy, Run::Steam, Run::Mixed};
    const auto printUsage = [&] {
        std::fprintf(stderr,
                     "usage: %s [--runs N] [--only legacy|steam|mixed] [--paint] [--select-all] "
                     "[--arranged] [--stall MS] [--rcvbuf BYTES] [--startup] [--rows ROWS] "
                     "[ROWS...] (ROWS <= %d)\n",
                     argv[0], MAX_ROWS);
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--paint")
            paint = true;
        else if (arg == "--startup")
            startup = true;
        else if (arg == "--rows" && i + 1 < argc && std::atoi(argv[i + 1]) > 0 &&
                 std::atoi(argv[i + 1]) <= MAX_ROWS)
            sizes.push_back(std::atoi(argv[++i]));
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
            else if (run == "steam")
                benchRuns = {Run::Steam};
            else if (run == "mixed")
                benchRuns = {Run::Mixed};
            else
                return printUsage();
        } else if (const int size = std::atoi(arg.c_str()); size > 0 && size <= MAX_ROWS)
            sizes.push_back(size);
        else
            return printUsage();
    }
    if (startup)
        return startUpFigures(runs);
    if (sizes.empty())
        sizes = {1000, 10000};

    const ServerCounts counts =
        serversNeeded(benchRuns, *std::max_element(sizes.begin(), sizes.end()));
    std::vector<std::unique_ptr<test::TestServerProcess>> emulators;
    EmulatorLogs log;
    for (const QByteArray& scenario : scenarios(counts)) {
        emulators.push_back(std::make_unique<test::TestServerProcess>());
        if (!emulators.back()->start(scenario, 60000)) {
            std::fprintf(stderr, "emulator: %s\n", qPrintable(emulators.back()->errorString()));
            return 1;
        }
        log.add(emulators.back()->logPath());
    }

    std::printf(
        "perPg: the list's countPerPage; run: legacy (Legacy only, legacy servers), steam "
        "(Steam only, Steam servers with a challenge) or mixed (Automatic, half the servers "
        "Steam with a challenge)\n"
        "sent: replies the servers sent; chal: of those, challenges; lost: sent - chal - "
        "stored\n"
        "reqs, burst: ms from the first request the servers got to the last, and the same "
        "for their replies\n"
        "cpu: the client process's CPU during the cycle, ui: the UI thread's share (the rest "
        "is the workers'); us/rpl and sw/rpl: CPU and context switches per stored reply\n"
        "max gap: the longest time between two ticks of the 1 ms timer (ui and idle only), "
        "and when it ended in the cycle\n"
        "event: the longest single event the UI thread handled, and when it ended; "
        "open/recv/mark: the longest in each phase: the opening (to the first requests "
        "leaving), the replies, the rows' marking after the window; in brackets the same in the "
        "UI thread's CPU time, without the time other processes had the core\n"
        "floor: a bare send/receive loop's CPU per reply, as many as the list's rows, in "
        "this run; xfloor: us/rpl over it; RSS: VmRSS after the cycle\n"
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
            const double floor = loopbackFloorMicros(size, counts.legacy);
            for (Run run : benchRuns) {
                const auto measure = [&](const char* kind, bool watchUi) {
                    CycleFigures figures = bench.cycle(watchUi);
                    figures.server = log.take(legacyPort, steamPort);
                    figures.floorMicros = floor;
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
    for (const auto& emulator : emulators)
        emulator->stop();
    return 0;
}

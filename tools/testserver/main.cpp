// orvane-testserver: answers the game-server queries, legacy and Steam, on loopback
// addresses, as many servers as a scenario file describes, and logs every datagram it
// receives.

#include "encoder.h"
#include "master.h"
#include "scenario.h"
#include "server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <queue>
#include <string>
#include <vector>

using namespace testserver;

namespace {

// epoll event tags: each server socket is tagged with its index in sockets, and these two top
// values mark the signalfd and the master socket, so one u32 tells the three kinds apart.
constexpr std::uint32_t SIGNAL_TAG = UINT32_MAX;
constexpr std::uint32_t MASTER_TAG = UINT32_MAX - 1;

// A bound descriptor and the emulated server that answers on it; the epoll tag of the descriptor
// is the position of this struct in main's sockets vector.
struct Socket {
    int fd = -1;
    EmulatedServer server;
};

// A reply held back by a server's delay. socket is an index into main's sockets vector, and peer
// is kept so the reply goes to the address it came from.
struct PendingReply {
    std::int64_t dueMs;
    std::uint64_t order; // replies due at the same moment leave in arrival order
    std::size_t socket;
    sockaddr_in peer;
    Datagram bytes;

    // With std::greater this makes a min-heap: the earliest due time comes first, and at equal
    // times the lower order does, so replies due at 500 ms with order 3 and 4 leave as 3 and then
    // 4.
    bool operator>(const PendingReply& other) const {
        return dueMs != other.dueMs ? dueMs > other.dueMs : order > other.order;
    }
};

// Steady-clock milliseconds since start, so log times and delays count from READY and do not jump
// if the wall clock is changed.
std::int64_t nowMs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// Converts from network byte order so the Endpoint matches the host-order addresses that the
// scenario and the master use.
Endpoint peerEndpoint(const sockaddr_in& peer) {
    return {ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port)};
}

std::string peerText(const sockaddr_in& peer) {
    return endpointText(peerEndpoint(peer));
}

// One text line per event: milliseconds, a word (recv, send, fail or drop), the local endpoint,
// the peer, and then either the hex bytes or a size. line_ is reused as the buffer for every line.
class Log {
public:
    explicit Log(FILE* file) : file_(file) {}

    void received(std::int64_t ms, const Endpoint& local, const sockaddr_in& peer,
                  std::span<const std::uint8_t> bytes) {
        // Two lowercase digits a byte, high nibble first, so bytes 0xFF 0x54 log as "ff54"; an
        // empty datagram logs "-" so the field is never blank.
        static constexpr char HEX[] = "0123456789abcdef";
        line_ = std::to_string(ms) + " recv " + endpointText(local) + ' ' + peerText(peer) + ' ';
        if (bytes.empty())
            line_ += '-';
        for (std::uint8_t b : bytes) {
            line_ += HEX[b >> 4];
            line_ += HEX[b & 15];
        }
        write();
    }

    void sent(std::int64_t ms, const Endpoint& local, const sockaddr_in& peer, std::size_t size,
              bool ok) {
        // A failed sendto is logged as a second line, so the log shows a send line followed by a
        // fail line for the same size.
        sized(ms, ok ? "send" : "fail", local, peer, size);
    }

    // A request the rate limit let go unanswered; follows its recv line.
    void dropped(std::int64_t ms, const Endpoint& local, const sockaddr_in& peer,
                 std::size_t size) {
        sized(ms, "drop", local, peer, size);
    }

private:
    // The shared layout of send, fail and drop lines: a size takes the place of the hex bytes.
    void sized(std::int64_t ms, const char* what, const Endpoint& local, const sockaddr_in& peer,
               std::size_t size) {
        line_ = std::to_string(ms) + ' ' + what + ' ' + endpointText(local) + ' ' + peerText(peer) +
                ' ' + std::to_string(size);
        write();
    }

    void write() {
        line_ += '\n';
        std::fwrite(line_.data(), 1, line_.size(), file_);
        // Tests read the log while we run; a line must be complete when the reply leaves.
        std::fflush(file_);
    }

    FILE* file_;
    std::string line_;
};

// Returns 2 so callers can return it straight away as the exit status; --help returns usage(), 0
// to exit with 0 after printing.
int usage() {
    std::fprintf(stderr, "usage: orvane-testserver SCENARIO [--log FILE] [--master ADDRESS:PORT"
                         " [master options]]\n"
                         "       orvane-testserver --check SCENARIO\n");
    return 2;
}

// Raises the soft limit to the hard limit and reads it back to report the value in effect. A
// result of 0 when getrlimit fails makes main's limit check refuse every scenario.
rlim_t raiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

int openSocket(const Endpoint& endpoint, std::string& error) {
    // No SO_REUSEADDR: a second emulator on the same address must fail, not share it.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot open a socket: ") + std::strerror(errno);
        return -1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(endpoint.address);
    local.sin_port = htons(endpoint.port);
    // The endpoint is in host order, hence htonl and htons; on failure the descriptor is closed so
    // nothing leaks on the error path.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = "cannot bind " + endpointText(endpoint) + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

void sendReply(const Socket& socket, const sockaddr_in& peer, const Datagram& bytes, Log& log,
               std::int64_t ms) {
    // Logged first: a client that has the reply may read the log at once.
    log.sent(ms, socket.server.endpoint(), peer, bytes.size(), true);
    // The send line is written before sendto, so a fail line can only ever follow it.
    if (sendto(socket.fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&peer),
               sizeof peer) < 0)
        log.sent(ms, socket.server.endpoint(), peer, bytes.size(), false);
}

// Every master query waiting, each answered with its page (or dropped).
void serveMaster(int fd, MasterServer& master, const Endpoint& local,
                 std::vector<std::uint8_t>& buffer, Log& log, std::int64_t ms) {
    // Reads until recvfrom fails, usually EAGAIN, so one epoll event drains every waiting query.
    // The same ms, taken once by the caller, stamps the whole batch.
    for (;;) {
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const ssize_t size = recvfrom(fd, buffer.data(), buffer.size(), 0,
                                      reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (size < 0)
            return;
        const std::span<const std::uint8_t> request(buffer.data(), static_cast<std::size_t>(size));
        log.received(ms, local, peer, request);
        // The master returns nothing for malformed, rate-limited or deliberately dropped queries;
        // each is logged as a drop line after its recv line.
        const std::optional<Datagram> page = master.replyTo(request, peerEndpoint(peer), ms);
        if (!page) {
            log.dropped(ms, local, peer, request.size());
            continue;
        }
        log.sent(ms, local, peer, page->size(), true);
        if (sendto(fd, page->data(), page->size(), 0, reinterpret_cast<const sockaddr*>(&peer),
                   sizeof peer) < 0)
            log.sent(ms, local, peer, page->size(), false);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string scenarioPath;
    std::string logPath;
    bool checkOnly = false;
    MasterOptions masterOptions;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string optionError;
        // Master options are tried first because takeMasterOption consumes the option's value and
        // advances i. It returns true for any --master argument, so those never reach the
        // scenario-path branch.
        if (takeMasterOption(argc, argv, i, masterOptions, optionError)) {
            if (!optionError.empty()) {
                std::fprintf(stderr, "orvane-testserver: %s\n", optionError.c_str());
                return usage();
            }
        } else if (arg == "--log" && i + 1 < argc)
            logPath = argv[++i];
        else if (arg == "--check")
            checkOnly = true;
        else if (arg == "--help" || arg == "-h")
            return usage(), 0;
        else if (arg.starts_with("-") || !scenarioPath.empty())
            return usage();
        else
            scenarioPath = arg;
    }
    if (scenarioPath.empty())
        return usage();

    std::ifstream file(scenarioPath);
    if (!file) {
        std::fprintf(stderr, "orvane-testserver: cannot read %s\n", scenarioPath.c_str());
        return 1;
    }
    Scenario scenario;
    std::string error;
    if (!parseScenario(file, scenario, error)) {
        std::fprintf(stderr, "orvane-testserver: %s: %s\n", scenarioPath.c_str(), error.c_str());
        return 1;
    }
    // --check parses and counts without opening any socket, so a scenario can be validated while
    // another emulator holds its addresses.
    if (checkOnly) {
        std::printf("%zu servers on %zu sockets\n", scenario.servers.size(),
                    scenario.endpointCount);
        return 0;
    }

    // The log defaults to stdout, the stream READY also goes to; READY is flushed before any log
    // line can be written.
    FILE* logFile = stdout;
    if (!logPath.empty()) {
        logFile = std::fopen(logPath.c_str(), "w");
        if (!logFile) {
            std::fprintf(stderr, "orvane-testserver: cannot write %s: %s\n", logPath.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    Log log(logFile);

    // Benchmarks serve thousands of servers, one descriptor each.
    const rlim_t fileLimit = raiseFileLimit();
    // 16 descriptors are kept spare for the others this process holds: the standard streams,
    // epoll, the signalfd, the master socket and the log file. 5000 endpoints need a limit of at
    // least 5016.
    if (fileLimit != RLIM_INFINITY && scenario.endpointCount + 16 > fileLimit) {
        std::fprintf(stderr,
                     "orvane-testserver: %zu sockets needed, but the open-file limit is %llu\n",
                     scenario.endpointCount, static_cast<unsigned long long>(fileLimit));
        return 1;
    }

    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocking SIGTERM and SIGINT and reading them from a signalfd turns a stop request into an
    // epoll event, so the loop ends normally and the log is flushed and the sockets closed.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signals = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    epoll_event signalEvent{};
    signalEvent.events = EPOLLIN;
    signalEvent.data.u32 = SIGNAL_TAG;
    if (epoll < 0 || signals < 0 || epoll_ctl(epoll, EPOLL_CTL_ADD, signals, &signalEvent) != 0) {
        std::fprintf(stderr, "orvane-testserver: cannot set up the event loop: %s\n",
                     std::strerror(errno));
        return 1;
    }

    std::vector<Socket> sockets;
    // Reserving endpointCount keeps the vector from reallocating while it is filled; the tag is
    // the index each socket takes.
    sockets.reserve(scenario.endpointCount);
    for (const ServerSpec& setup : scenario.servers) {
        // Counts the endpoints of one section from 1 and is passed to the EmulatedServer built for
        // each.
        int index = 0;
        for (const Endpoint& endpoint : setup.endpoints) {
            const int fd = openSocket(endpoint, error);
            if (fd < 0) {
                std::fprintf(stderr, "orvane-testserver: %s (section of line %d)\n", error.c_str(),
                             setup.line);
                return 1;
            }
            epoll_event event{};
            event.events = EPOLLIN;
            // The tag is the index this socket gets from the push_back below.
            event.data.u32 = static_cast<std::uint32_t>(sockets.size());
            epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
            sockets.push_back({fd, EmulatedServer(setup, endpoint, ++index)});
        }
    }

    // The master lists the servers in the order the scenario gives them.
    std::optional<MasterServer> master;
    int masterFd = -1;
    // The listed entries point at ServerSpecs inside scenario.servers, which is neither resized
    // nor destroyed before main returns.
    if (masterOptions.bind) {
        std::vector<ListedServer> listed;
        for (const ServerSpec& setup : scenario.servers)
            for (const Endpoint& endpoint : setup.endpoints)
                listed.push_back({endpoint, &setup});
        master.emplace(masterOptions, std::move(listed));
        masterFd = openSocket(*masterOptions.bind, error);
        if (masterFd < 0) {
            std::fprintf(stderr, "orvane-testserver: %s (the master)\n", error.c_str());
            return 1;
        }
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = MASTER_TAG;
        epoll_ctl(epoll, EPOLL_CTL_ADD, masterFd, &event);
    }

    // The clock starts after setup, so every logged time counts from the moment READY is printed.
    const auto start = std::chrono::steady_clock::now();
    std::printf("READY\n");
    std::fflush(stdout);

    std::priority_queue<PendingReply, std::vector<PendingReply>, std::greater<>> pending;
    std::uint64_t order = 0;
    // Up to 256 ready descriptors a wait, the rest reported by the next wait; 65536 bytes hold any
    // UDP datagram.
    std::vector<epoll_event> events(256);
    std::vector<std::uint8_t> buffer(65536);
    bool running = true;
    while (running) {
        // With nothing pending, -1 blocks until traffic or a signal arrives. Otherwise the wait
        // lasts until the earliest due time, with 0 for an overdue reply: due at 1200 with now
        // 1150 gives 50 ms.
        int timeout = -1;
        if (!pending.empty())
            timeout =
                static_cast<int>(std::max<std::int64_t>(0, pending.top().dueMs - nowMs(start)));
        const int ready =
            epoll_wait(epoll, events.data(), static_cast<int>(events.size()), timeout);
        // EINTR leaves ready at -1, so the event loop is skipped and only the pending queue is
        // checked.
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "orvane-testserver: epoll_wait: %s\n", std::strerror(errno));
            return 1;
        }
        for (int e = 0; e < ready; ++e) {
            // The stop signal ends the handling of the rest of this batch; replies still queued
            // are never sent, since the send loop below also checks running.
            if (events[e].data.u32 == SIGNAL_TAG) {
                running = false;
                break;
            }
            if (events[e].data.u32 == MASTER_TAG) {
                serveMaster(masterFd, *master, *masterOptions.bind, buffer, log, nowMs(start));
                continue;
            }
            Socket& socket = sockets[events[e].data.u32];
            for (;;) {
                sockaddr_in peer{};
                socklen_t peerLength = sizeof peer;
                const ssize_t size = recvfrom(socket.fd, buffer.data(), buffer.size(), 0,
                                              reinterpret_cast<sockaddr*>(&peer), &peerLength);
                if (size < 0)
                    break; // drained (EAGAIN) or a transient error; epoll calls again
                const std::span<const std::uint8_t> request(buffer.data(),
                                                            static_cast<std::size_t>(size));
                // ms is taken for each datagram, so within one drain each request carries its own
                // arrival time for the log and the server.
                const std::int64_t ms = nowMs(start);
                log.received(ms, socket.server.endpoint(), peer, request);
                // A refused request gets a drop line after its recv line and no reply.
                if (!socket.server.admit(peerEndpoint(peer), ms)) {
                    log.dropped(ms, socket.server.endpoint(), peer, request.size());
                    continue;
                }
                // One datagram, or the pieces of a split reply in order.
                for (Datagram& reply :
                     socket.server.replyTo(recognizeRequest(request), peerEndpoint(peer), ms)) {
                    // Each piece of a split reply gets the same due time and a rising order, so
                    // the pieces leave in sequence; the socket's index is recovered from its
                    // address in the vector.
                    if (socket.server.delayMs() > 0)
                        pending.push({ms + socket.server.delayMs(), order++,
                                      static_cast<std::size_t>(&socket - sockets.data()), peer,
                                      std::move(reply)});
                    else
                        sendReply(socket, peer, reply, log, ms);
                }
            }
        }
        // Sends every reply now due; a reply's log time is when it leaves, not when its request
        // arrived.
        while (running && !pending.empty() && pending.top().dueMs <= nowMs(start)) {
            const PendingReply& due = pending.top();
            // The reply is sent from the top of the heap before pop, because pop destroys the
            // element the reference points to.
            sendReply(sockets[due.socket], due.peer, due.bytes, log, nowMs(start));
            pending.pop();
        }
    }

    // The log is flushed before the sockets close, so the last line is written before any client
    // sees the ports go.
    std::fflush(logFile);
    for (const Socket& socket : sockets)
        close(socket.fd);
    if (masterFd >= 0)
        close(masterFd);
    return 0;
}

#include "refreshengine.h"

#include "core/address.h"
#include "core/querydialect.h"
#include "core/tickcount.h"
#include "core/udpsocket.h"

#include <QCoreApplication>

#include <thread>
#include <utility>

namespace orvane {

namespace {

// The bytes counted for a datagram that did not fit the buffer.
constexpr int OVERSIZE_COUNT = 110;

// Steps handled per event on the UI thread: a burst costs one hand-over per batch instead
// of one per datagram, and a batch holds the window up for well under a millisecond.
constexpr std::size_t REPORT_BATCH = 64;

// Room for a burst of replies from every visible row of a tall window.
constexpr int REFRESH_RECEIVE_BUFFER = 16 * 1024 * 1024;

} // namespace

struct RefreshEngine::Traffic {
    int in = 0;
    int out = 0;
};

RefreshEngine::RefreshEngine(const QueryDialect& dialect, QObject* parent)
    : QObject(parent), dialect_(dialect), discoverySocket_(std::make_shared<UdpSocket>()) {}

RefreshEngine::~RefreshEngine() {
    stopping_ = true;
    if (const auto socket = refreshSocket(false))
        socket->shutdownReading();
    discoverySocket_->shutdownReading();
    {
        std::lock_guard lock(socketMutex_);
        for (const auto& socket : querySockets_)
            socket->shutdownReading();
    }
    while (workers_.load() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void RefreshEngine::runWorker(std::function<void()> job) {
    if (stopping_)
        return;
    ++workers_;
    std::thread([this, job = std::move(job)] {
        job();
        --workers_;
    }).detach();
}

bool RefreshEngine::idle() const {
    std::lock_guard lock(reportMutex_);
    return workers_.load() == 0 && reports_.empty() && !reportsScheduled_;
}

void RefreshEngine::report(std::function<void()> step) {
    if (stopping_)
        return;
    std::lock_guard lock(reportMutex_);
    reports_.push_back(std::move(step));
    if (!std::exchange(reportsScheduled_, true))
        QMetaObject::invokeMethod(this, &RefreshEngine::takeReports, Qt::QueuedConnection);
}

// One batch of reports, in order. A slot may open a dialog (a connect's question), whose
// event loop can call this again: that call leaves the queue to the batch under way,
// which goes on when the dialog closes.
void RefreshEngine::takeReports() {
    if (takingReports_)
        return;
    takingReports_ = true;
    for (std::size_t handled = 0; handled < REPORT_BATCH && !stopping_; ++handled) {
        std::function<void()> step;
        {
            std::lock_guard lock(reportMutex_);
            if (reports_.empty())
                break;
            step = std::move(reports_.front());
            reports_.pop_front();
        }
        step();
    }
    takingReports_ = false;
    // The next batch comes as an event of its own, so the window's other events get
    // their turn in between.
    std::lock_guard lock(reportMutex_);
    if (reports_.empty() || stopping_)
        reportsScheduled_ = false;
    else
        QMetaObject::invokeMethod(this, &RefreshEngine::takeReports, Qt::QueuedConnection);
}

void RefreshEngine::reportTraffic(bool active, int in, int out) {
    trafficActive_ = active;
    trafficIn_ = in;
    trafficOut_ = out;
    if (trafficPending_.exchange(true))
        return;
    report([this] {
        trafficPending_ = false;
        emit trafficChanged(trafficActive_.load(), trafficIn_.load(), trafficOut_.load());
    });
}

std::shared_ptr<UdpSocket> RefreshEngine::refreshSocket(bool create) const {
    std::lock_guard lock(socketMutex_);
    if (!refreshSocket_ && create) {
        refreshSocket_ = std::make_shared<UdpSocket>();
        refreshSocket_->setReceiveBufferSize(REFRESH_RECEIVE_BUFFER);
    }
    return refreshSocket_;
}

int RefreshEngine::refreshPort() const {
    const auto socket = refreshSocket(false);
    return socket ? socket->localPort() : 0;
}

bool RefreshEngine::startJob(std::atomic<bool>& busy, std::function<void()> job) {
    if (busy.exchange(true))
        return false;
    runWorker(std::move(job));
    return true;
}

bool RefreshEngine::startCycle(std::vector<std::string> addresses) {
    return startJob(cycleBusy_, [this, addresses = std::move(addresses)]() mutable {
        refreshThread(std::move(addresses));
    });
}

void RefreshEngine::refreshThread(std::vector<std::string> addresses) {
    const std::shared_ptr<UdpSocket> socket = refreshSocket(true);
    const std::vector<std::uint8_t> request = dialect_.request(QueryKind::Details);
    Traffic traffic;
    // Replies to the first requests come while later ones leave. They are read off the
    // socket between the sends, so the replies of a long list do not overflow its buffer,
    // and are taken as received when the window opens. The title follows the sending in
    // steps of a batch: shown per datagram, the UI thread would be woken for each of
    // thousands of requests.
    std::vector<ReceivedDatagram> early;
    for (std::size_t i = 0; i < addresses.size() && !stopping_; ++i) {
        std::string host = addresses[i];
        const int port = splitHostPort(host);
        traffic.out += socket->sendTo(request, host, port);
        if ((i + 1) % REPORT_BATCH != 0 && i + 1 != addresses.size())
            continue;
        reportTraffic(true, 0, traffic.out);
        takeWaiting(*socket,
                    [&](ReceivedDatagram datagram) { early.push_back(std::move(datagram)); });
    }
    receiveWindow(*socket, traffic, std::move(early));
    // Free for the next cycle before the window's end is reported: the one who hears
    // of it may start that cycle at once.
    cycleBusy_ = false;
    report([this] { emit cycleWindowClosed(); });
}

// The datagrams already waiting on the socket, read a batch a system call. An empty
// datagram is passed over.
void RefreshEngine::takeWaiting(UdpSocket& socket,
                                const std::function<void(ReceivedDatagram)>& take) {
    while (!stopping_) {
        std::vector<Datagram> batch = socket.receiveWaitingBatch(REPORT_BATCH);
        for (Datagram& datagram : batch)
            if (datagram.size != 0)
                take(ReceivedDatagram{std::move(datagram)});
        if (batch.size() < REPORT_BATCH)
            return;
    }
}

void RefreshEngine::receiveWindow(UdpSocket& socket, Traffic& traffic,
                                  std::vector<ReceivedDatagram> early) {
    receiveWindow(socket, std::move(early), [&](ReceivedDatagram datagram) {
        traffic.in += datagram.size > 0 ? datagram.size : OVERSIZE_COUNT;
        reportTraffic(true, traffic.in, traffic.out);
        report([this, datagram = std::move(datagram)] { emit datagramReceived(datagram); });
    });
}

void RefreshEngine::receiveWindow(UdpSocket& socket, std::vector<ReceivedDatagram> early,
                                  const std::function<void(ReceivedDatagram)>& deliver) {
    const std::uint32_t start = tickCount();
    const auto take = [&](ReceivedDatagram datagram) {
        datagram.ping = static_cast<int>(tickCount() - start);
        deliver(std::move(datagram));
    };
    // Datagrams that came while the requests were leaving were waiting when the window
    // opened: they are the first taken.
    for (ReceivedDatagram& datagram : early)
        take(std::move(datagram));
    while (!stopping_ && waitReadable(socket, start) > 0) {
        // The wait found a datagram. Those already waiting behind it are taken too, as
        // further waits would find them at once; the receive window's end still holds.
        if (ReceivedDatagram datagram = ReceivedDatagram{socket.receiveDatagram()};
            datagram.size != 0)
            take(std::move(datagram));
        if (!stopping_ && receiveWaitTime(tickCount() - start))
            takeWaiting(socket, take);
    }
}

void RefreshEngine::beginSerialCycle() {
    serialIn_ = 0;
    serialOut_ = 0;
}

bool RefreshEngine::startSerialQuery(QueryTarget target) {
    return startJob(cycleBusy_, [this, target = std::move(target)] { serialThread(target); });
}

void RefreshEngine::serialThread(QueryTarget target) {
    const std::shared_ptr<UdpSocket> socket = refreshSocket(true);
    serialOut_ += socket->sendTo(dialect_.request(QueryKind::Details), target.host, target.port);
    reportTraffic(true, serialIn_, serialOut_);
    const std::uint32_t start = tickCount();
    std::optional<ReceivedDatagram> datagram;
    if (!stopping_ && waitReadable(*socket, start) > 0)
        datagram = ReceivedDatagram{socket->receiveDatagram()};
    const bool got = datagram && datagram->size != 0 && !datagram->sender.empty();
    if (got) {
        serialIn_ += datagram->size > 0 ? datagram->size : OVERSIZE_COUNT;
        reportTraffic(true, serialIn_, serialOut_);
        datagram->ping = static_cast<int>(tickCount() - start);
        report([this, datagram = std::move(*datagram)] { emit datagramReceived(datagram); });
    }
    cycleBusy_ = false;
    report([this, got] { emit serialQueryEnded(got); });
}

bool RefreshEngine::startDiscovery(QueryTarget target) {
    return startJob(discoveryBusy_,
                    [this, target = std::move(target)] { discoveryThread(target); });
}

void RefreshEngine::discoveryThread(QueryTarget target) {
    discoverySocket_->setBroadcast(true);
    discoverySocket_->bind("0.0.0.0", 0); // already bound after the first cycle
    const std::uint32_t sent = tickCount();
    discoverySocket_->sendTo(dialect_.request(QueryKind::Details), target.host, target.port);
    const std::uint32_t windowStart = tickCount();
    while (!stopping_ && waitReadable(*discoverySocket_, windowStart) > 0) {
        ReceivedDatagram datagram = ReceivedDatagram{discoverySocket_->receiveDatagram()};
        if (datagram.size <= 0 || dialect_.classify(datagram.bytes) != ReplyKind::Details)
            continue;
        datagram.ping = static_cast<int>(tickCount() - sent);
        report([this, datagram = std::move(datagram)] { emit localDatagramReceived(datagram); });
    }
    discoveryBusy_ = false;
    report([this] { emit discoveryEnded(); });
}

bool RefreshEngine::startPlayersQuery(QueryTarget target) {
    return startJob(playersBusy_, [this, target = std::move(target)] {
        serverQueryThread(QueryKind::Players, target, playersBusy_);
    });
}

bool RefreshEngine::startRulesQuery(QueryTarget target) {
    return startJob(rulesBusy_, [this, target = std::move(target)] {
        serverQueryThread(QueryKind::Rules, target, rulesBusy_);
    });
}

// A socket of its own: the refresh cycle's replies never come here, nor this one's there.
// Whatever datagram comes first is taken, even one from another server, which then goes
// to that server's rows.
void RefreshEngine::serverQueryThread(QueryKind kind, QueryTarget target, std::atomic<bool>& busy) {
    const auto socket = std::make_shared<UdpSocket>();
    {
        std::lock_guard lock(socketMutex_);
        querySockets_.push_back(socket);
    }
    socket->sendTo(dialect_.request(kind), target.host, target.port);
    const std::uint32_t start = tickCount();
    if (!stopping_ && waitReadable(*socket, start) > 0) {
        ReceivedDatagram datagram{socket->receiveDatagram()};
        datagram.ping = -1;
        if (datagram.size != 0 && !datagram.sender.empty())
            report([this, datagram = std::move(datagram)] { emit datagramReceived(datagram); });
    }
    {
        std::lock_guard lock(socketMutex_);
        std::erase(querySockets_, socket);
    }
    busy = false;
}

std::optional<QueryTarget> targetOfAddress(const std::string& address) {
    if (address.empty() || address.size() > ADDRESS_READ_MAX)
        return std::nullopt;
    QueryTarget target{address, 0};
    target.port = splitHostPort(target.host);
    return target;
}

bool RefreshEngine::startPlayerScan(std::vector<QueryTarget> targets) {
    return startJob(scanBusy_, [this, targets = std::move(targets)]() mutable {
        playerScanThread(std::move(targets));
    });
}

// Every request first, then one receive window for all the replies, as a refresh cycle
// does, on a socket of the scan's own: silent servers cost the one window, not a wait each.
void RefreshEngine::playerScanThread(std::vector<QueryTarget> targets) {
    const auto socket = std::make_shared<UdpSocket>();
    socket->setReceiveBufferSize(REFRESH_RECEIVE_BUFFER);
    {
        std::lock_guard lock(socketMutex_);
        querySockets_.push_back(socket);
    }
    const std::vector<std::uint8_t> request = dialect_.request(QueryKind::Players);
    std::vector<ReceivedDatagram> early;
    for (std::size_t i = 0; i < targets.size() && !stopping_; ++i) {
        socket->sendTo(request, targets[i].host, targets[i].port);
        if ((i + 1) % REPORT_BATCH == 0)
            takeWaiting(*socket,
                        [&](ReceivedDatagram datagram) { early.push_back(std::move(datagram)); });
    }
    receiveWindow(*socket, std::move(early), [this](ReceivedDatagram datagram) {
        datagram.ping = -1;
        if (!datagram.sender.empty())
            report([this, datagram = std::move(datagram)] { emit playerScanReceived(datagram); });
    });
    {
        std::lock_guard lock(socketMutex_);
        std::erase(querySockets_, socket);
    }
    scanBusy_ = false;
    report([this] { emit playerScanEnded(); });
}

std::uint64_t RefreshEngine::startLookup(std::string host) {
    const std::uint64_t lookup = nextLookup_++;
    runWorker([this, lookup, host = std::move(host)] {
        std::optional<std::string> address = resolveHost ? resolveHost(host) : std::nullopt;
        report([this, lookup, host, address = std::move(address)] {
            emit hostLookedUp(lookup, host, address);
        });
    });
    return lookup;
}

void RefreshEngine::sendDetails(const std::string& address) {
    const std::shared_ptr<UdpSocket> socket = refreshSocket(false);
    if (!socket || address.empty())
        return;
    std::string host = address;
    const int port = splitHostPort(host);
    reportTraffic(true, 0, socket->sendTo(dialect_.request(QueryKind::Details), host, port));
}

} // namespace orvane

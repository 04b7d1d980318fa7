#include "refreshengine.h"
#include "freedmemory.h"

#include "core/querydialect.h"
#include "core/tickcount.h"
#include "core/udpsocket.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace orvane {

namespace {

// The bytes counted for a datagram that did not fit the buffer.
constexpr int OVERSIZE_COUNT = 110;

// Requests sent a step while there is room for their replies.
constexpr std::size_t SEND_BATCH = 64;

// Room for a burst of replies from every visible row of a tall window.
constexpr int REFRESH_RECEIVE_BUFFER = 16 * 1024 * 1024;

// Reports the UI thread may have before it while requests still leave: a burst waits on
// the network, not in memory.
constexpr std::size_t REPORT_BACKLOG = 4096;

// How long a sending waits for replies at a time while it cannot send.
constexpr int PACING_WAIT_MS = 5;

// How long a datagram read may wait for others before it is handed to the UI thread.
constexpr std::uint32_t HOLD_MS = 8;

// The datagrams a job has read and not yet handed to the UI thread. Each hand-over wakes
// that thread, and replies that trickle in would wake it for every few of them: a batch
// goes when it is full, or once its oldest datagram has waited HOLD_MS. A datagram's
// ping is taken before it is held, so holding it back delays its row's update, not its
// figure.
class HeldBatch {
public:
    explicit HeldBatch(std::size_t full) : full_(full) {}
    // True when the batch is full.
    bool add(ReceivedDatagram datagram) {
        if (batch_.empty())
            since_ = tickCount();
        batch_.push_back(std::move(datagram));
        return batch_.size() >= full_;
    }
    // In how many milliseconds the batch is due: 0 when it is, -1 when it is empty.
    int dueIn() const {
        if (batch_.empty())
            return -1;
        const std::uint32_t waited = tickCount() - since_;
        return waited >= HOLD_MS ? 0 : int(HOLD_MS - waited);
    }
    // Hands the batch on to `report` when it is due, or at once with `all`; returns as
    // `ReadDone` does.
    int handOver(bool all, const std::function<void(std::vector<ReceivedDatagram>&)>& report) {
        const int due = dueIn();
        if (!all && due != 0)
            return due;
        report(batch_);
        return -1;
    }

private:
    std::size_t full_;
    std::vector<ReceivedDatagram> batch_;
    std::uint32_t since_ = 0;
};

// Once a wait finds a datagram, the reader lets the others of the moment come in before
// it reads: replies that trickle in would otherwise cost a wake-up and a system call
// each. The system stamps each datagram as it comes, so the pings stay true.
void gatherPause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The milliseconds from a request leaving at tick `sent` to its reply coming in: when
// the system stamped it, or now. Never below 0, which the rounding of a stamp to whole
// milliseconds could otherwise give.
int pingOf(const ReceivedDatagram& datagram, std::uint32_t sent) {
    const std::uint32_t arrived = datagram.arrivedAt.value_or(tickCount());
    return std::max(0, static_cast<int>(arrived - sent));
}

// The query workers' niceness, over the UI thread's.
constexpr int WORKER_NICE = 5;

// Servers whose challenge to a broadcast is answered: as many as a discovery adds rows.
constexpr std::size_t LOCAL_SENDERS = 256;

} // namespace

struct RefreshEngine::Traffic {
    int in = 0;
    int out = 0;
};

RefreshEngine::RefreshEngine(QObject* parent)
    : QObject(parent), discoverySocket_(std::make_shared<UdpSocket>()),
      steamDiscoverySocket_(std::make_shared<UdpSocket>()),
      discoveryExchange_(QueryKind::Details, discoverySocket_, steamDiscoverySocket_) {
    tuneMallocForCycles();
}

RefreshEngine::~RefreshEngine() {
    stopping_ = true;
    if (const auto exchange = refreshExchange(false))
        exchange->shutdownReading();
    discoveryExchange_.shutdownReading();
    {
        std::lock_guard lock(socketMutex_);
        for (const auto& exchange : jobExchanges_)
            exchange->shutdownReading();
    }
    while (workers_.load() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void RefreshEngine::runWorker(std::function<void()> job) {
    if (stopping_)
        return;
    ++workers_;
    std::thread([this, job = std::move(job)] {
        // Named, so that a look at the program's threads (top -H, a profiler) tells the
        // query workers from the rest.
        pthread_setname_np(pthread_self(), "orvane-query");
        // Below the UI thread: on a busy machine the window's events go first, and the
        // replies wait in the socket's buffer, which the sending keeps room in.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), WORKER_NICE);
        job();
        --workers_;
    }).detach();
}

bool RefreshEngine::idle() const {
    std::lock_guard lock(reportMutex_);
    return workers_.load() == 0 && reports_.empty() && !reportsScheduled_;
}

void RefreshEngine::report(std::function<void()> step, std::size_t weight) {
    if (stopping_)
        return;
    bool schedule = false;
    {
        std::lock_guard lock(reportMutex_);
        reports_.push_back({std::move(step), weight});
        backlog_ += weight;
        schedule = !std::exchange(reportsScheduled_, true);
    }
    // Posted with the queue free: posting wakes the UI thread, which takes the queue at
    // once, while this worker, below it, may wait a while for a core.
    if (schedule)
        QMetaObject::invokeMethod(this, &RefreshEngine::takeReports, Qt::QueuedConnection);
}

// One batch of reports, in order. A slot may open a dialog (a connect's question), whose
// event loop can call this again: that call leaves the queue to the batch under way,
// which goes on when the dialog closes.
void RefreshEngine::takeReports() {
    if (takingReports_)
        return;
    takingReports_ = true;
    for (std::size_t handled = 0; handled < reportBatch_ && !stopping_;) {
        Report step;
        {
            std::lock_guard lock(reportMutex_);
            if (reports_.empty())
                break;
            step = std::move(reports_.front());
            reports_.pop_front();
            backlog_ -= step.weight;
        }
        step.run();
        handled += step.weight;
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

std::shared_ptr<QueryExchange> RefreshEngine::refreshExchange(bool create) const {
    std::lock_guard lock(socketMutex_);
    if (!refreshExchange_ && create) {
        refreshSocket_ = std::make_shared<UdpSocket>();
        refreshSocket_->setReceiveBufferSize(REFRESH_RECEIVE_BUFFER);
        steamRefreshSocket_ = std::make_shared<UdpSocket>();
        steamRefreshSocket_->setReceiveBufferSize(REFRESH_RECEIVE_BUFFER);
        refreshExchange_ = std::make_shared<QueryExchange>(QueryKind::Details, refreshSocket_,
                                                           steamRefreshSocket_);
    }
    return refreshExchange_;
}

int RefreshEngine::refreshPort(QueryForm form) const {
    std::lock_guard lock(socketMutex_);
    const auto& socket = form == QueryForm::Steam ? steamRefreshSocket_ : refreshSocket_;
    return socket ? socket->localPort() : 0;
}

bool RefreshEngine::startJob(std::atomic<bool>& busy, std::function<void()> job) {
    if (busy.exchange(true))
        return false;
    runWorker(std::move(job));
    return true;
}

bool RefreshEngine::startCycle(std::vector<QueryTarget> targets) {
    return startJob(cycleBusy_, [this, targets = std::move(targets)]() mutable {
        refreshThread(std::move(targets));
    });
}

void RefreshEngine::refreshThread(std::vector<QueryTarget> targets) {
    cycleStarted();
    const std::shared_ptr<QueryExchange> exchange = refreshExchange(true);
    std::size_t requests = 0;
    for (const QueryTarget& target : targets)
        requests += std::size_t(target.forms.legacy) + std::size_t(target.forms.steam);
    exchange->beginRound(requests);
    Traffic traffic;
    // A ping counts from the request its reply answers, or from the resend a challenge
    // asked for; a reply to a request of an earlier cycle from this cycle's start.
    const std::uint32_t began = tickCount();
    HeldBatch held(reportBatch_);
    std::uint32_t trafficTold = began;
    const auto handOver = [&](bool all) {
        const std::uint32_t now = tickCount();
        if (all || held.dueIn() == 0 || now - trafficTold >= HOLD_MS) {
            trafficTold = now;
            reportTraffic(true, traffic.in, traffic.out + exchange->resentBytes());
        }
        return held.handOver(all, [this](std::vector<ReceivedDatagram>& batch) {
            reportDatagrams(batch, [this](const std::vector<ReceivedDatagram>& handed) {
                if (!stopping_)
                    emit datagramsReceived(handed);
            });
        });
    };
    const Take deliver = [&](ReceivedDatagram datagram) {
        datagram.ping =
            pingOf(datagram, datagram.resentAt.value_or(datagram.sentAt.value_or(began)));
        traffic.in += datagram.size > 0 ? datagram.size : OVERSIZE_COUNT;
        if (held.add(std::move(datagram)))
            handOver(true);
    };
    const ReadDone readDone = [&] { return handOver(false); };
    sendPaced(*exchange, targets, deliver, readDone, [&](int sent) { traffic.out = sent; });
    // Freed in one step, before the window: nothing reads them any more.
    std::vector<QueryTarget>().swap(targets);
    receiveWindow(*exchange, deliver, readDone);
    handOver(true);
    exchange->endRound();
    // Free for the next cycle before the window's end is reported: the one who hears
    // of it may start that cycle at once.
    cycleBusy_ = false;
    report([this] { emit cycleWindowClosed(); });
    cycleEnded();
}

std::size_t RefreshEngine::reportBacklog() const {
    std::lock_guard lock(reportMutex_);
    return backlog_;
}

void RefreshEngine::reportDatagrams(std::vector<ReceivedDatagram>& batch, Signal signal) {
    reportDatagrams(batch, [this, signal](const std::vector<ReceivedDatagram>& handed) {
        for (const ReceivedDatagram& datagram : handed) {
            if (stopping_)
                return;
            emit(this->*signal)(datagram);
        }
    });
}

void RefreshEngine::reportDatagrams(
    std::vector<ReceivedDatagram>& batch,
    std::function<void(const std::vector<ReceivedDatagram>&)> tell) {
    if (batch.empty())
        return;
    const std::size_t weight = batch.size();
    std::vector<ReceivedDatagram> handed;
    handed.swap(batch);
    batch.reserve(reportBatch_);
    report([tell = std::move(tell), batch = std::move(handed)] { tell(batch); }, weight);
}

// The replies of a long list come while later requests leave. They are read between the
// sendings, and a sending waits while the requests in flight fill the room the sockets'
// receive buffers have for their replies, or while the UI thread has a long queue of
// reports before it: then it reads, so neither the system's buffers nor the report queue
// grow past their bounds, however long the reader or the UI thread is held up.
int RefreshEngine::sendPaced(QueryExchange& exchange, std::span<const QueryTarget> targets,
                             const Take& take, const ReadDone& readDone,
                             const std::function<void(int sent)>& progress) {
    const std::size_t room = exchange.replyRoom();
    int sent = 0;
    while (!targets.empty() && !stopping_) {
        const std::size_t inFlight = exchange.inFlight();
        const std::size_t free = inFlight < room ? room - inFlight : 0;
        // A server counts once in flight, however many forms it is asked in.
        const std::size_t count = std::min({targets.size(), SEND_BATCH, free});
        // A whole batch at a time (or what is left): sent as room frees up, a request a
        // reply, the sending would cost a system call and a wake-up each.
        const std::size_t least = std::min({targets.size(), SEND_BATCH, room});
        if (count < least || reportBacklog() > REPORT_BACKLOG) {
            if (exchange.waitFor(PACING_WAIT_MS) > 0) {
                gatherPause();
                takeWaiting(exchange, take);
            }
            readDone();
            continue;
        }
        sent += exchange.send(targets.first(count));
        targets = targets.subspan(count);
        progress(sent);
        takeWaiting(exchange, take);
        readDone();
    }
    return sent;
}

// The datagrams already waiting on the sockets, read a batch a system call.
void RefreshEngine::takeWaiting(QueryExchange& exchange, const Take& take) {
    if (!stopping_)
        exchange.takeWaiting(take, [this] { return !stopping_; });
}

// Every datagram of the window that opens now. Those waiting behind the datagram a wait
// found are taken too, as further waits would find them at once; the receive window's
// end still holds. While datagrams are held back, a wait lasts no longer than until they
// are due.
void RefreshEngine::receiveWindow(QueryExchange& exchange, const Take& take,
                                  const ReadDone& readDone,
                                  const std::function<bool()>& awaitsNothing) {
    const std::uint32_t start = tickCount();
    const auto open = [&] { return !stopping_ && !(awaitsNothing && awaitsNothing()); };
    int due = readDone();
    while (open()) {
        const int ready = due < 0 ? exchange.wait(start) : exchange.waitWithin(start, due);
        if (ready > 0) {
            gatherPause();
            exchange.takeWaiting(
                take, [&] { return open() && receiveWaitTime(tickCount() - start).has_value(); });
        } else if (due < 0 || ready < 0)
            break;
        due = readDone();
    }
}

void RefreshEngine::beginSerialCycle() {
    serialIn_ = 0;
    serialOut_ = 0;
}

bool RefreshEngine::startSerialQuery(QueryTarget target) {
    return startJob(cycleBusy_, [this, target = std::move(target)] { serialThread(target); });
}

// The first reply of the window ends the query; the datagrams read with it go to their
// rows as well.
void RefreshEngine::serialThread(QueryTarget target) {
    const std::shared_ptr<QueryExchange> exchange = refreshExchange(true);
    exchange->beginRound();
    serialOut_ += exchange->send(target);
    reportTraffic(true, serialIn_, serialOut_);
    const std::uint32_t start = tickCount();
    bool got = false;
    while (!got && !stopping_ && exchange->wait(start) > 0)
        exchange->takeWaiting(
            [&](ReceivedDatagram datagram) {
                if (!datagram.hasSender())
                    return;
                got = true;
                serialIn_ += datagram.size > 0 ? datagram.size : OVERSIZE_COUNT;
                reportTraffic(true, serialIn_, serialOut_ + exchange->resentBytes());
                datagram.ping = pingOf(datagram, datagram.resentAt.value_or(start));
                report([this, datagram = std::move(datagram)] { emit datagramReceived(datagram); });
            },
            [this] { return !stopping_; });
    cycleBusy_ = false;
    report([this, got] { emit serialQueryEnded(got); });
}

bool RefreshEngine::startDiscovery(QueryTarget target) {
    return startJob(discoveryBusy_,
                    [this, target = std::move(target)] { discoveryThread(target); });
}

// A challenge to the broadcast is answered to its sender, for as many servers as one
// discovery may add rows.
void RefreshEngine::discoveryThread(QueryTarget target) {
    for (UdpSocket* socket : {discoverySocket_.get(), steamDiscoverySocket_.get()}) {
        socket->setBroadcast(true);
        socket->bind("0.0.0.0", 0); // already bound after the first cycle
    }
    discoveryExchange_.beginRound();
    discoveryExchange_.answerUnaskedSenders(LOCAL_SENDERS);
    const std::uint32_t sent = tickCount();
    discoveryExchange_.send(target);
    // The ping counts from before the broadcast left, not from the window's start.
    std::vector<ReceivedDatagram> batch;
    receiveWindow(
        discoveryExchange_,
        [&](ReceivedDatagram datagram) {
            if (datagram.size <= 0 ||
                dialectOf(datagram.form).classify(datagram.bytes) != ReplyKind::Details)
                return;
            datagram.ping = pingOf(datagram, datagram.resentAt.value_or(sent));
            batch.push_back(std::move(datagram));
        },
        [&] {
            reportDatagrams(batch, &RefreshEngine::localDatagramReceived);
            return -1;
        });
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

std::shared_ptr<QueryExchange> RefreshEngine::jobExchange(QueryKind kind, AskedForms forms,
                                                          int bufferSize) {
    const auto socket = [bufferSize](bool wanted) {
        std::shared_ptr<UdpSocket> made;
        if (wanted) {
            made = std::make_shared<UdpSocket>();
            if (bufferSize > 0)
                made->setReceiveBufferSize(bufferSize);
        }
        return made;
    };
    auto exchange =
        std::make_shared<QueryExchange>(kind, socket(forms.legacy), socket(forms.steam));
    std::lock_guard lock(socketMutex_);
    jobExchanges_.push_back(exchange);
    return exchange;
}

void RefreshEngine::forget(const std::shared_ptr<QueryExchange>& exchange) {
    std::lock_guard lock(socketMutex_);
    std::erase(jobExchanges_, exchange);
}

// Sockets of its own: the refresh cycle's replies never come here, nor this one's there.
// Whatever reply comes first is taken, even one from another server, which then goes to
// that server's rows.
void RefreshEngine::serverQueryThread(QueryKind kind, QueryTarget target, std::atomic<bool>& busy) {
    const std::shared_ptr<QueryExchange> exchange = jobExchange(kind, target.forms, 0);
    exchange->send(target);
    const std::uint32_t start = tickCount();
    bool got = false;
    while (!got && !stopping_ && exchange->wait(start) > 0)
        exchange->takeWaiting(
            [&](ReceivedDatagram datagram) {
                if (got || !datagram.hasSender())
                    return;
                got = true;
                datagram.ping = -1;
                report([this, datagram = std::move(datagram)] { emit datagramReceived(datagram); });
            },
            [&] { return !got && !stopping_; });
    forget(exchange);
    busy = false;
}

bool RefreshEngine::startPlayerScan(std::vector<QueryTarget> targets) {
    return startJob(scanBusy_, [this, targets = std::move(targets)]() mutable {
        playerScanThread(std::move(targets));
    });
}

// Every request first, paced as a refresh cycle's, then one receive window for all the
// replies, on a socket of the scan's own: silent servers cost the one window, not a wait
// each. A server's players come in one reply, so the window closes as soon as every
// server asked has sent one (a challenge is answered within the exchange and does not
// count).
void RefreshEngine::playerScanThread(std::vector<QueryTarget> targets) {
    AskedForms forms{false, false};
    // By the six bytes a reply comes from; a target whose host does not read is never sent
    // to, so nothing is awaited from it.
    std::unordered_set<std::uint64_t> silent;
    for (const QueryTarget& target : targets) {
        forms.legacy = forms.legacy || target.forms.legacy;
        forms.steam = forms.steam || target.forms.steam;
        if (const std::optional<Endpoint> to = endpointOf(target.host, target.port))
            silent.insert(to->key());
    }
    const std::shared_ptr<QueryExchange> exchange =
        jobExchange(QueryKind::Players, forms, REFRESH_RECEIVE_BUFFER);
    HeldBatch held(reportBatch_);
    const auto handOver = [&](bool all) {
        return held.handOver(all, [this](std::vector<ReceivedDatagram>& batch) {
            reportDatagrams(batch, &RefreshEngine::playerScanReceived);
        });
    };
    const Take deliver = [&](ReceivedDatagram datagram) {
        datagram.ping = -1;
        if (!datagram.hasSender())
            return;
        silent.erase(datagram.from.key());
        if (held.add(std::move(datagram)))
            handOver(true);
    };
    const ReadDone readDone = [&] { return handOver(false); };
    sendPaced(*exchange, targets, deliver, readDone, [](int) {});
    receiveWindow(*exchange, deliver, readDone, [&] { return silent.empty(); });
    handOver(true);
    forget(exchange);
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

void RefreshEngine::sendDetails(const QueryTarget& target) {
    const std::shared_ptr<QueryExchange> exchange = refreshExchange(false);
    if (!exchange || target.host.empty())
        return;
    reportTraffic(true, 0, exchange->send(target));
}

} // namespace orvane

#include "refreshengine.h"
#include "rowupdate.h"
#include "uithread.h"

#include "core/address.h"
#include "core/programinfo.h"
#include "core/queries.h"
#include "core/serverentry.h"
#include "core/tickcount.h"
#include "core/udpsocket.h"
#include "listview/listview.h"
#include "store/settings.h"

#include <QCoreApplication>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>
#include <utility>

namespace orvane {

namespace {

// The bytes counted for a datagram that did not fit the buffer.
constexpr int OVERSIZE_COUNT = 110;

// Rows marked per call on the UI thread at the end of a cycle, so a long list does not
// hold the window up in one piece.
constexpr int MARK_CHUNK = 256;

// Replies handled per call on the UI thread: a burst costs one hand-over per batch
// instead of one per datagram, and a batch holds the window up for well under a
// millisecond.
constexpr std::size_t REPLY_BATCH = 64;

// Room for a burst of replies from every visible row of a tall window.
constexpr int REFRESH_RECEIVE_BUFFER = 16 * 1024 * 1024;

} // namespace

// A datagram as read from the socket: its bytes (at most REPLY_SIZE), its sender, what
// the receive returned, and its ping once the receive window has taken it.
struct RefreshEngine::ReceivedReply {
    std::vector<std::uint8_t> bytes;
    std::string sender;
    int size = 0;
    int ping = 0;
};

struct RefreshEngine::Traffic {
    int in = 0;
    int out = 0;
};

// The title shows the traffic while a cycle runs. Workers only record the latest counts;
// the UI thread shows them when it gets to it, so a burst of datagrams costs one redraw
// of the title, not one each, and the last state written is the one shown.
class RefreshEngine::TitleState {
public:
    void set(bool active, int in, int out) {
        active_ = active;
        in_ = in;
        out_ = out;
    }
    bool claimUpdate() { return !pending_.exchange(true); }
    QString takeTitle() {
        pending_ = false;
        const QString title = QString::fromLatin1(PROGRAM_TITLE);
        if (!active_)
            return title;
        return QStringLiteral("%1 Refreshing... [out: %2, in: %3 bytes]")
            .arg(title)
            .arg(out_.load())
            .arg(in_.load());
    }

private:
    std::atomic<bool> active_{false};
    std::atomic<int> in_{0};
    std::atomic<int> out_{0};
    std::atomic<bool> pending_{false};
};

// Replies received but not handled yet, oldest first. The worker goes on reading the
// socket while the UI thread works through them, so a burst waits here rather than in the
// socket's receive buffer, which the system keeps small (net.core.rmem_max) and which
// drops what does not fit.
class RefreshEngine::ReplyQueue {
public:
    // Adds replies; true when the UI thread has to be asked to take them.
    bool add(std::vector<ReceivedReply>& replies) {
        std::lock_guard lock(mutex_);
        for (ReceivedReply& reply : replies)
            queue_.push_back(std::move(reply));
        replies.clear();
        return !std::exchange(scheduled_, true);
    }
    // The oldest replies, up to `count`.
    std::vector<ReceivedReply> take(std::size_t count) {
        std::lock_guard lock(mutex_);
        std::vector<ReceivedReply> taken;
        while (taken.size() < count && !queue_.empty()) {
            taken.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
        return taken;
    }
    // After a batch was handled: true when more are waiting; otherwise the queue is
    // drained, and a worker waiting for that goes on.
    bool handled() {
        std::lock_guard lock(mutex_);
        if (!queue_.empty())
            return true;
        scheduled_ = false;
        drained_.notify_all();
        return false;
    }
    // Until every reply added so far has been handled, or the engine stops.
    void waitDrained(const std::atomic<bool>& stopping) {
        std::unique_lock lock(mutex_);
        drained_.wait(lock, [&] { return stopping.load() || (!scheduled_ && queue_.empty()); });
    }
    void wake() {
        std::lock_guard lock(mutex_);
        drained_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable drained_;
    std::deque<ReceivedReply> queue_;
    bool scheduled_ = false; // a takeReplies call is asked for or running
};

RefreshEngine::RefreshEngine(ListView& mainList, ListView& infoList, RowUpdater& rows,
                             const Settings& settings)
    : list_(mainList), infoList_(infoList), rows_(rows), settings_(settings), index_(mainList),
      dispatcher_(mainList, rows, index_), discoverySocket_(std::make_shared<UdpSocket>()),
      title_(std::make_unique<TitleState>()), replies_(std::make_unique<ReplyQueue>()) {}

RefreshEngine::~RefreshEngine() {
    stopping_ = true;
    replies_->wake();
    if (const auto socket = refreshSocket(false))
        socket->shutdownReading();
    discoverySocket_->shutdownReading();
    while (workers_.load() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool RefreshEngine::onUi(const std::function<void()>& step) {
    if (stopping_)
        return false;
    onUiThread([&] {
        if (!stopping_)
            step();
    });
    return !stopping_;
}

void RefreshEngine::runWorker(std::function<void()> job) {
    ++workers_;
    std::thread([this, job = std::move(job)] {
        job();
        --workers_;
    }).detach();
}

void RefreshEngine::startRefreshCycle(int row) {
    runWorker([this, row] { refreshThread(row); });
}

void RefreshEngine::startDiscovery() {
    runWorker([this] { discoverLocal(); });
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

void RefreshEngine::showTraffic(bool active, int in, int out) {
    title_->set(active, in, out);
    if (!title_->claimUpdate())
        return;
    // Queued on the engine itself, so an update still pending when it goes is dropped.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QString title = title_->takeTitle();
            if (setTitle)
                setTitle(title);
        },
        Qt::QueuedConnection);
}

bool RefreshEngine::copyRowAddress(int row, std::string& address) const {
    const auto entry = list_.listModel()->rowEntry(row);
    if (!entry || entry->address.empty() || entry->address.size() > 127)
        return false;
    address = entry->address;
    return true;
}

void RefreshEngine::refreshThread(int row) {
    if (refreshBusy_.exchange(true))
        return;
    const std::shared_ptr<UdpSocket> socket = refreshSocket(true);
    const auto details = queryDatagram(QueryKind::Details);
    Traffic traffic;
    int rowCount = 0;
    std::vector<std::string> targets;
    bool serial = false;
    bool stop = false;

    onUi([&] {
        const ListModel& model = *list_.listModel();
        rowCount = model.rowCount();
        if (row < 0) {
            for (int r = 0; r < rowCount; ++r)
                if (const auto entry = model.rowEntry(r); entry && !entry->isLocal)
                    entry->answered = 0;
            // The rows were just walked: the address index is cheap to rebuild now and
            // does not hold up the first batch of replies.
            index_.prepare();
            serial = settings_.SERIALMODE != 0;
            if (serial)
                return;
            const int top = list_.topIndex();
            const int visible = list_.countPerPage();
            for (int r = top; r < top + visible; ++r)
                if (std::string address; copyRowAddress(r, address))
                    targets.push_back(std::move(address));
        } else {
            const auto entry = model.rowEntry(row);
            if (entry && entry->isLocal) {
                stop = true;
                return;
            }
            if (entry)
                entry->answered = 0;
            std::string address;
            if (!copyRowAddress(row, address)) {
                stop = true;
                return;
            }
            targets.push_back(std::move(address));
        }
    });
    if (stop || stopping_) {
        refreshBusy_ = false;
        return;
    }
    if (serial) {
        serialRefresh(traffic);
    } else {
        // Replies to the first requests come while later ones leave. They are read off
        // the socket between the sends, so the replies of a long list do not overflow its
        // buffer, and are taken as received when the window opens. The title follows the
        // sending in steps of a batch: shown per datagram, the UI thread would be woken
        // for each of thousands of requests.
        std::vector<ReceivedReply> early;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const int port = splitHostPort(targets[i]);
            traffic.out += socket->sendTo(details, targets[i], port);
            if ((i + 1) % REPLY_BATCH != 0 && i + 1 != targets.size())
                continue;
            showTraffic(true, 0, traffic.out);
            while (std::optional<ReceivedReply> reply = readDatagram(*socket, false))
                if (reply->size != 0)
                    early.push_back(std::move(*reply));
        }
        receiveWindow(*socket, traffic, std::move(early));
        endOfCycle(rowCount);
    }
    refreshBusy_ = false;
    showTraffic(false, traffic.in, traffic.out);
}

// One datagram from the socket, waited for or only if one is waiting: nothing when none
// is. A failed receive leaves the buffer empty, or full with the start of a datagram too
// long for it.
std::optional<RefreshEngine::ReceivedReply> RefreshEngine::readDatagram(UdpSocket& socket,
                                                                        bool wait) {
    ReplyArea buffer;
    std::string sender;
    const std::optional<int> size = wait ? std::optional<int>(socket.receive(buffer, sender))
                                         : socket.receiveWaiting(buffer, sender);
    if (!size)
        return std::nullopt;
    const std::size_t kept = *size > 0                      ? std::size_t(*size)
                             : *size == 0 || sender.empty() ? 0
                                                            : REPLY_SIZE;
    return ReceivedReply{std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + kept),
                         std::move(sender), *size};
}

void RefreshEngine::receiveWindow(UdpSocket& socket, Traffic& traffic,
                                  std::vector<ReceivedReply> early) {
    const std::uint32_t start = tickCount();
    std::vector<ReceivedReply> received;
    const auto take = [&](ReceivedReply reply) {
        traffic.in += reply.size > 0 ? reply.size : OVERSIZE_COUNT;
        reply.ping = static_cast<int>(tickCount() - start);
        received.push_back(std::move(reply));
    };
    const auto handOver = [&] {
        if (received.empty())
            return;
        showTraffic(true, traffic.in, traffic.out);
        if (replies_->add(received))
            QMetaObject::invokeMethod(
                this, [this] { takeReplies(); }, Qt::QueuedConnection);
    };
    // Datagrams that came while the requests were leaving were waiting when the window
    // opened: they are the first taken.
    for (ReceivedReply& reply : early) {
        take(std::move(reply));
        if (received.size() == REPLY_BATCH)
            handOver();
    }
    handOver();
    while (!stopping_ && waitReadable(socket, start) > 0) {
        // The wait found a datagram. Those already waiting behind it are taken too, as
        // further waits would find them at once; the receive window's end still holds.
        for (bool first = true; received.size() < REPLY_BATCH && !stopping_; first = false) {
            if (!first && !receiveWaitTime(tickCount() - start))
                break;
            std::optional<ReceivedReply> reply = readDatagram(socket, first);
            if (!reply)
                break;
            if (reply->size != 0)
                take(std::move(*reply));
        }
        handOver();
    }
    // Every reply of the window is handled before the rows are marked.
    replies_->waitDrained(stopping_);
}

// One batch of received replies, each handled whole and in the order received. A row
// update may open a connect's dialog, whose event loop can call this again: that call
// leaves the queue to the batch under way, which goes on when the dialog closes.
void RefreshEngine::takeReplies() {
    if (takingReplies_)
        return;
    takingReplies_ = true;
    ReplyArea area;
    for (const ReceivedReply& reply : replies_->take(REPLY_BATCH)) {
        if (stopping_)
            break;
        storeReply(area, reply.bytes);
        dispatcher_.dispatchReply(reply.sender, area, reply.ping);
    }
    takingReplies_ = false;
    // The next batch comes as an event of its own, so the window's other events get
    // their turn in between.
    if (replies_->handled())
        QMetaObject::invokeMethod(
            this, [this] { takeReplies(); }, Qt::QueuedConnection);
}

// Visible rows that did not answer become "timeout", the others "not updated"; the
// visible rows are taken again, as the user may have scrolled meanwhile.
void RefreshEngine::endOfCycle(int rowCount) {
    int top = 0;
    int visible = 0;
    onUi([&] {
        top = list_.topIndex();
        visible = list_.countPerPage();
    });
    for (int first = 0; first < rowCount; first += MARK_CHUNK) {
        onUi([&] {
            const int last = std::min(first + MARK_CHUNK, rowCount);
            for (int r = first; r < last; ++r) {
                if (r >= top && r < top + visible)
                    markTimeout(r);
                else
                    markNotUpdated(r);
            }
        });
    }
}

void RefreshEngine::markTimeout(int row) {
    if (const auto entry = list_.listModel()->rowEntry(row)) {
        if (statusIsPing(entry->status) && !entry->isLocal && !entry->answered)
            entry->status = STATUS_TIMEOUT;
        else if (entry->status == STATUS_NOT_UPDATED)
            entry->status = STATUS_TIMEOUT;
    }
    rows_.updateRow(row, -1);
}

void RefreshEngine::markNotUpdated(int row) {
    if (const auto entry = list_.listModel()->rowEntry(row); entry && !entry->isLocal)
        entry->status = STATUS_NOT_UPDATED;
    rows_.updateRow(row, -1);
}

// One request at a time: each visible row is asked and waited for in turn.
void RefreshEngine::serialRefresh(Traffic& traffic) {
    const std::shared_ptr<UdpSocket> socket = refreshSocket(true);
    const auto details = queryDatagram(QueryKind::Details);
    int top = 0;
    int visible = 0;
    int rowCount = 0;
    onUi([&] {
        top = list_.topIndex();
        visible = list_.countPerPage();
        rowCount = list_.listModel()->rowCount();
        for (int r = 0; r < top; ++r)
            markNotUpdated(r);
    });
    ReplyArea buffer;
    std::string sender;
    for (int r = top; r < top + visible && !stopping_; ++r) {
        QueryTarget target;
        bool send = false;
        onUi([&] {
            std::string label = list_.listModel()->itemText(r, 0).substr(0, 127);
            send = !label.empty() && getRowTarget(std::move(label), r, target);
        });
        if (!send)
            continue;
        traffic.out += socket->sendTo(details, target.host, target.port);
        showTraffic(true, traffic.in, traffic.out);
        const std::uint32_t start = tickCount();
        int received = 0;
        if (waitReadable(*socket, start) > 0)
            received = socket->receive(buffer, sender);
        if (received == 0 || sender.empty()) {
            onUi([&] { markTimeout(r); });
            continue;
        }
        traffic.in += received > 0 ? received : OVERSIZE_COUNT;
        showTraffic(true, traffic.in, traffic.out);
        const int ping = static_cast<int>(tickCount() - start);
        onUi([&] { dispatcher_.dispatchReply(sender, buffer, ping); });
    }
    onUi([&] {
        for (int r = top + visible; r < rowCount; ++r)
            markNotUpdated(r);
    });
}

bool RefreshEngine::getRowTarget(std::string label, int row, QueryTarget& target) {
    if (label.rfind("//", 0) == 0)
        return false;
    target.port = splitHostPort(label);
    const auto entry = list_.listModel()->rowEntry(row);
    std::string address = entry ? entry->address : std::string();
    if (address.empty()) {
        markResolving(row, true);
        return false;
    }
    target.port = splitHostPort(address);
    target.host = address;
    return true;
}

void RefreshEngine::markResolving(int row, bool resolving) {
    const auto entry = list_.listModel()->rowEntry(row);
    if (entry && entry->isLocal)
        return;
    if (entry) {
        if (!resolving)
            entry->status = STATUS_NOT_RESOLVED;
        else if (entry->status != STATUS_NOT_RESOLVED)
            entry->status = STATUS_RESOLVING;
    }
    rows_.updateRow(row, -1);
}

int RefreshEngine::rowOfEntry(const ServerEntry* entry) const {
    const ListModel& model = *list_.listModel();
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.rowEntry(r).get() == entry)
            return r;
    return -1;
}

} // namespace orvane

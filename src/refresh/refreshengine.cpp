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
#include <thread>

namespace orvane {

namespace {

// The bytes counted for a datagram that did not fit the buffer.
constexpr int OVERSIZE_COUNT = 110;

// Rows marked per call on the UI thread at the end of a cycle, so a long list does not
// hold the window up in one piece.
constexpr int MARK_CHUNK = 256;

// Room for a burst of replies from every visible row of a tall window.
constexpr int REFRESH_RECEIVE_BUFFER = 16 * 1024 * 1024;

} // namespace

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

RefreshEngine::RefreshEngine(ListView& mainList, ListView& infoList, RowUpdater& rows,
                             const Settings& settings)
    : list_(mainList), infoList_(infoList), rows_(rows), settings_(settings), index_(mainList),
      dispatcher_(mainList, rows, index_), discoverySocket_(std::make_shared<UdpSocket>()),
      title_(std::make_unique<TitleState>()) {}

RefreshEngine::~RefreshEngine() {
    stopping_ = true;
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
        for (std::string& target : targets) {
            const int port = splitHostPort(target);
            traffic.out += socket->sendTo(details, target, port);
            showTraffic(true, 0, traffic.out);
        }
        receiveWindow(*socket, traffic);
        endOfCycle(rowCount);
    }
    refreshBusy_ = false;
    showTraffic(false, traffic.in, traffic.out);
}

void RefreshEngine::receiveWindow(UdpSocket& socket, Traffic& traffic) {
    const std::uint32_t start = tickCount();
    ReplyArea buffer;
    std::string sender;
    while (!stopping_ && waitReadable(socket, start) > 0) {
        const int received = socket.receive(buffer, sender);
        if (received == 0)
            continue;
        traffic.in += received > 0 ? received : OVERSIZE_COUNT;
        showTraffic(true, traffic.in, traffic.out);
        const int ping = static_cast<int>(tickCount() - start);
        onUi([&] { dispatcher_.dispatchReply(sender, buffer, ping); });
    }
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

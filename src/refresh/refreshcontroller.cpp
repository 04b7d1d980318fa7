#include "refreshcontroller.h"
#include "replydispatch.h"
#include "rowupdate.h"

#include "core/address.h"
#include "core/serverentry.h"
#include "servers/serverlist.h"
#include "store/settings.h"

#include <algorithm>

namespace orvane {

namespace {

// Rows handled per event when a step goes over the whole list.
constexpr int ROW_CHUNK = 256;

} // namespace

RefreshController::RefreshController(ServerList& servers, RefreshEngine& engine, RowUpdater& rows,
                                     ReplyDispatcher& dispatcher, const Settings& settings,
                                     QObject* parent)
    : QObject(parent), servers_(servers), engine_(engine), rows_(rows), dispatcher_(dispatcher),
      settings_(settings) {
    connect(&engine, &RefreshEngine::datagramReceived, this, &RefreshController::takeDatagram);
    connect(&engine, &RefreshEngine::cycleWindowClosed, this, &RefreshController::endOfCycle);
    connect(&engine, &RefreshEngine::serialQueryEnded, this, &RefreshController::serialDone);
    connect(&engine, &RefreshEngine::localDatagramReceived, this,
            &RefreshController::takeLocalReply);
    connect(&engine, &RefreshEngine::discoveryEnded, this, [this] { discoveryRunning_ = false; });
    connect(&engine, &RefreshEngine::hostLookedUp, this, &RefreshController::takeLookup);
    connect(&engine, &RefreshEngine::trafficChanged, this, &RefreshController::trafficChanged);
}

bool RefreshController::idle() const {
    return !cycleRunning_ && !discoveryRunning_ && lookups_.empty() && pendingSteps_ == 0 &&
           engine_.idle();
}

VisibleRows RefreshController::currentlyVisible() const {
    return visibleRows ? visibleRows() : VisibleRows{0, servers_.count()};
}

void RefreshController::later(std::function<void()> step) {
    ++pendingSteps_;
    QMetaObject::invokeMethod(
        this,
        [this, step = std::move(step)] {
            --pendingSteps_;
            step();
        },
        Qt::QueuedConnection);
}

void RefreshController::forRowsInChunks(int first, std::function<int()> end,
                                        std::function<void(int row)> step,
                                        std::function<void()> done) {
    const int last = std::min(first + ROW_CHUNK, end());
    for (int row = first; row < last; ++row)
        step(row);
    if (last < end())
        later([this, last, end = std::move(end), step = std::move(step),
               done = std::move(done)]() mutable {
            forRowsInChunks(last, std::move(end), std::move(step), std::move(done));
        });
    else
        done();
}

void RefreshController::startCycle(int row) {
    if (cycleRunning_)
        return;
    if (row >= 0) {
        // One row: asked alone, though the end of its cycle marks every row.
        if (servers_.contains(row) && servers_.entry(row).isLocal)
            return;
        if (!servers_.contains(row))
            return;
        ServerEntry& entry = servers_.entry(row);
        entry.answered = false;
        std::optional<QueryTarget> target = targetOfServer(entry, settings_.queryDialect);
        if (!target || !engine_.startCycle({std::move(*target)}))
            return;
        cycleRunning_ = true;
        wholeListCycle_ = false;
        return;
    }
    // An empty list has nobody to ask and no row to mark: no cycle holds the next one up.
    if (servers_.count() == 0)
        return;
    cycleRunning_ = true;
    wholeListCycle_ = true;
    const bool serial = settings_.serialRefresh != 0;
    const VisibleRows visible = currentlyVisible();
    auto targets = std::make_shared<std::vector<QueryTarget>>();
    const int dialect = settings_.queryDialect;
    const auto count = [this] { return servers_.count(); };
    // The address index is made on the way, so the first replies do not wait for it.
    servers_.beginIndexBuild();
    forRowsInChunks(
        0, count,
        [this, serial, visible, targets, dialect](int r) {
            servers_.indexRow(r);
            ServerEntry& entry = servers_.entry(r);
            if (!entry.isLocal)
                entry.answered = false;
            if (serial || !visible.contains(r))
                return;
            if (std::optional<QueryTarget> target = targetOfServer(entry, dialect))
                targets->push_back(std::move(*target));
        },
        [this, serial, targets] {
            servers_.finishIndexBuild();
            if (serial) {
                engine_.beginSerialCycle();
                serialRows_ = currentlyVisible();
                // Rows named one by one are walked from the top, each in turn.
                if (serialRows_.rows) {
                    serialRows_.first = 0;
                    serialRows_.count = int(serialRows_.rows->size());
                }
                const int top = serialRows_.first;
                forRowsInChunks(
                    0, [top] { return top; }, [this](int r) { rows_.markNotUpdated(r); },
                    [this] { serialStep(serialRows_.first); });
            } else {
                sendToVisible(targets);
            }
        });
}

void RefreshController::queryPlayers(int row) {
    queryServer(row, &RefreshEngine::startPlayersQuery);
}

void RefreshController::queryRules(int row) {
    queryServer(row, &RefreshEngine::startRulesQuery);
}

void RefreshController::queryServer(int row, bool (RefreshEngine::*start)(QueryTarget)) {
    if (!servers_.contains(row))
        return;
    if (std::optional<QueryTarget> target =
            targetOfServer(servers_.entry(row), settings_.queryDialect))
        (engine_.*start)(std::move(*target));
}

void RefreshController::sendToVisible(std::shared_ptr<std::vector<QueryTarget>> targets) {
    if (!engine_.startCycle(std::move(*targets)))
        cycleRunning_ = false;
}

void RefreshController::takeDatagram(const ReceivedDatagram& datagram) {
    dispatcher_.dispatchReply(datagram.sender, datagram.bytes, datagram.ping, datagram.form,
                              datagram.challenge);
}

// Rows in view that did not answer become "timeout", the others "not updated". The rows
// in view are taken again, as the user may have scrolled meanwhile, and every row is
// marked, those added during the cycle too.
void RefreshController::endOfCycle() {
    if (!cycleRunning_)
        return;
    const VisibleRows visible = currentlyVisible();
    forRowsInChunks(
        0, [this] { return servers_.count(); },
        [this, visible](int r) {
            if (visible.contains(r))
                rows_.markTimeout(r);
            else
                rows_.markNotUpdated(r);
        },
        [this] { finishCycle(); });
}

void RefreshController::finishCycle() {
    cycleRunning_ = false;
    emit trafficChanged(false, 0, 0);
    emit cycleFinished(wholeListCycle_);
}

// Serial mode: one request at a time, each row in view asked and waited for in turn.
void RefreshController::serialStep(int row) {
    for (; row < serialRows_.first + serialRows_.count; ++row) {
        QueryTarget target;
        if (!servers_.contains(row))
            continue;
        if (!serialRows_.contains(row)) {
            rows_.markNotUpdated(row);
            continue;
        }
        std::string label = servers_.label(row).substr(0, ADDRESS_READ_MAX);
        if (label.empty() || !getRowTarget(std::move(label), row, target))
            continue;
        if (!engine_.startSerialQuery(std::move(target)))
            break;
        serialRow_ = row;
        return;
    }
    forRowsInChunks(
        serialRows_.first + serialRows_.count, [this] { return servers_.count(); },
        [this](int r) { rows_.markNotUpdated(r); }, [this] { finishCycle(); });
}

void RefreshController::serialDone(bool received) {
    if (!received)
        rows_.markTimeout(serialRow_);
    const int next = serialRow_ + 1;
    later([this, next] { serialStep(next); });
}

bool RefreshController::getRowTarget(std::string label, int row, QueryTarget& target) {
    if (label.rfind("//", 0) == 0)
        return false;
    if (!servers_.contains(row) || servers_.entry(row).address.empty()) {
        rows_.markResolving(row, true);
        return false;
    }
    std::optional<QueryTarget> found = targetOfServer(servers_.entry(row), settings_.queryDialect);
    if (!found)
        return false;
    target = std::move(*found);
    return true;
}

} // namespace orvane

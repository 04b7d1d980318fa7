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

// Held replies handed to their rows per event.
constexpr std::size_t HELD_CHUNK = 64;

// How far ahead of a walk over the rows their records are fetched.
constexpr int PREFETCH_AHEAD = 8;

} // namespace

RefreshController::RefreshController(ServerList& servers, RefreshEngine& engine, RowUpdater& rows,
                                     ReplyDispatcher& dispatcher, const Settings& settings,
                                     QObject* parent)
    : QObject(parent), servers_(servers), engine_(engine), rows_(rows), dispatcher_(dispatcher),
      settings_(settings) {
    connect(&engine, &RefreshEngine::datagramReceived, this, &RefreshController::takeDatagram);
    connect(&engine, &RefreshEngine::datagramsReceived, this, &RefreshController::takeDatagrams);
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
           held_.empty() && engine_.idle();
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
    {
        const ServerList::HeldChanges held(servers_);
        for (int row = first; row < last; ++row) {
            servers_.prefetch(row + PREFETCH_AHEAD);
            step(row);
        }
    }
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
        if (target)
            target->row = row;
        if (!target || !engine_.startCycle({std::move(*target)}))
            return;
        cycleRunning_ = true;
        asked_ = {servers_.sharedEntry(row)};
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
    // Room for every row in view at once: a long list's targets are megabytes, and growing
    // them step by step would copy them over and over.
    const auto inView =
        std::size_t(visible.rows ? std::count(visible.rows->begin(), visible.rows->end(), true)
                                 : std::clamp(servers_.count() - visible.first, 0, visible.count));
    if (!serial) {
        targets->reserve(inView);
        asked_.reserve(asked_.size() + inView);
    }
    const int dialect = settings_.queryDialect;
    const auto forget = [this](int r) {
        ServerEntry& entry = servers_.entry(r);
        if (!entry.isLocal)
            entry.answered = false;
    };
    // The rows in view first, so their requests leave at once, however long the list;
    // then every row's place in the address index and the other rows' answers forgotten,
    // while the first replies wait for them.
    const auto everyRow = [this, serial, visible, forget] {
        indexing_ = true;
        servers_.beginIndexBuild();
        forRowsInChunks(
            0, [this] { return servers_.count(); },
            [this, visible, forget](int r) {
                servers_.indexRow(r);
                if (!visible.contains(r))
                    forget(r);
            },
            [this, serial] {
                servers_.finishIndexBuild();
                indexing_ = false;
                dispatchHeld(0);
                if (!serial)
                    return;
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
            });
    };
    // A sorted or filtered list names its rows one by one: they are found in a pass over
    // the whole list.
    forRowsInChunks(
        visible.rows ? 0 : std::min(visible.first, servers_.count()),
        [this, visible] {
            return visible.rows ? servers_.count()
                                : std::min(visible.first + visible.count, servers_.count());
        },
        [this, serial, visible, targets, dialect, forget](int r) {
            if (!visible.contains(r))
                return;
            forget(r);
            if (serial)
                return;
            if (std::optional<QueryTarget> target = targetOfServer(servers_.entry(r), dialect)) {
                target->row = r;
                targets->push_back(std::move(*target));
                asked_.push_back(servers_.sharedEntry(r));
            }
        },
        [this, serial, targets, everyRow] {
            if (!serial)
                sendToVisible(targets);
            everyRow();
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
    if (!engine_.startCycle(std::move(*targets))) {
        cycleRunning_ = false;
        asked_.clear();
    }
}

// Replies that come while the address index is made wait for it, and go on in order.
void RefreshController::takeDatagram(const ReceivedDatagram& datagram) {
    if (indexing_ || !held_.empty()) {
        held_.push_back(datagram);
        return;
    }
    dispatcher_.dispatchReply(datagram.from, datagram.bytes, datagram.ping, datagram.form,
                              datagram.challenge, datagram.row);
}

void RefreshController::takeDatagrams(const std::vector<ReceivedDatagram>& batch) {
    const ServerList::HeldChanges held(servers_);
    for (const ReceivedDatagram& datagram : batch)
        takeDatagram(datagram);
}

void RefreshController::dispatchHeld(std::size_t from) {
    const std::size_t end = std::min(from + HELD_CHUNK, held_.size());
    {
        const ServerList::HeldChanges changes(servers_);
        for (std::size_t i = from; i < end; ++i) {
            const ReceivedDatagram& datagram = held_[i];
            dispatcher_.dispatchReply(datagram.from, datagram.bytes, datagram.ping, datagram.form,
                                      datagram.challenge, datagram.row);
        }
    }
    if (end < held_.size())
        later([this, end] { dispatchHeld(end); });
    else
        // Its room too: a long list fills it once a cycle.
        std::vector<ReceivedDatagram>().swap(held_);
}

// Rows in view that did not answer become "timeout", the others "not updated". The rows
// in view are taken again, as the user may have scrolled meanwhile, and every row is
// marked, those added during the cycle too.
void RefreshController::endOfCycle() {
    if (!cycleRunning_)
        return;
    // The replies of the window are all in the rows first.
    if (indexing_ || !held_.empty()) {
        later([this] { endOfCycle(); });
        return;
    }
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
    emit cycleEnded(std::exchange(asked_, {}));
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
        asked_.push_back(servers_.sharedEntry(row));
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

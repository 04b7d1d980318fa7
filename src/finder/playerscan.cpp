#include "playerscan.h"

#include "core/querydialect.h"
#include "core/serverentry.h"
#include "core/tickcount.h"
#include "listview/listmodel.h"
#include "refresh/refreshengine.h"
#include "refresh/replydispatch.h"
#include "refresh/rowupdate.h"
#include "servers/serverlist.h"
#include "wildcard.h"

#include <QMetaObject>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace orvane {

namespace {

// A players reply fresher than this was asked for in this scan already (a server listed
// twice) or just now by the info window.
constexpr std::int32_t FRESH_PLAYERS_MS = 20;

} // namespace

PlayerScan::PlayerScan(ServerList& servers, RefreshEngine& engine, ReplyDispatcher& dispatcher,
                       RowUpdater& rows, ListModel& foundList, QObject* parent)
    : QObject(parent), servers_(servers), engine_(engine), dispatcher_(dispatcher), rows_(rows),
      found_(foundList) {
    connect(&engine, &RefreshEngine::playerScanReceived, this, &PlayerScan::takeReply);
    connect(&engine, &RefreshEngine::playerScanEnded, this, &PlayerScan::matchStoredReplies);
    // The list emptied under a display that is still filling it: that display starts over.
    connect(&foundList, &QAbstractItemModel::modelReset, this, [this] {
        if (displayPending_)
            showFoundPlayers();
    });
}

PlayerScan::~PlayerScan() {
    if (matcher_.joinable())
        matcher_.join();
}

bool PlayerScan::start() {
    if (running_ || !finderVisible || !finderVisible())
        return false;
    beginScan(nullptr);
    return true;
}

bool PlayerScan::startOnRows(std::function<bool(int row)> include) {
    if (running_)
        return false;
    beginScan(std::move(include));
    return true;
}

void PlayerScan::beginScan(std::function<bool(int row)> include) {
    running_ = true;
    if (setTitle)
        setTitle("Find players refreshing...");
    gather_ = {};
    gather_.now = tickCount();
    gather_.dialect = queryDialect ? queryDialect() : 0;
    gather_.include = std::move(include);
    gatherTargets(0);
}

// Each address once, and none whose players came a moment ago; a slice of rows an event.
void PlayerScan::gatherTargets(int from) {
    const int to = std::min(servers_.count(), from + ROWS_PER_STEP);
    for (int row = from; row < to; ++row) {
        const ServerEntry& entry = servers_.entry(row);
        if (static_cast<std::int32_t>(gather_.now - entry.playersTime) <= FRESH_PLAYERS_MS)
            continue;
        if (gather_.include && !gather_.include(row))
            continue;
        const std::string& label = servers_.label(row);
        if (label.empty() || label.rfind("//", 0) == 0 || !rows_.notTimedOut(row))
            continue;
        // As a refresh does: a row whose host name is not looked up yet says so.
        if (entry.address.empty()) {
            rows_.markResolving(row, true);
            continue;
        }
        if (std::optional<QueryTarget> target = targetOfServer(entry, gather_.dialect);
            target && gather_.asked.insert(entry.address).second)
            gather_.targets.push_back(std::move(*target));
    }
    if (to < servers_.count()) {
        QMetaObject::invokeMethod(
            this, [this, to] { gatherTargets(to); }, Qt::QueuedConnection);
        return;
    }
    std::vector<QueryTarget> targets = std::move(gather_.targets);
    gather_ = {};
    if (!engine_.startPlayerScan(std::move(targets))) {
        running_ = false;
        updateFinderTitle();
    }
}

void PlayerScan::takeReply(const ReceivedDatagram& datagram) {
    dispatcher_.dispatchReply(datagram.from, datagram.bytes, -1, datagram.form, datagram.challenge);
}

// Every row's stored players, with the masks as they stand now, go to a worker: reading
// and matching half a million names must not hold the window up. Even the copying is
// done a slice of rows an event.
void PlayerScan::matchStoredReplies() {
    snapshot_ = {};
    copyRows(0);
}

void PlayerScan::copyRows(int from) {
    const int to = std::min(servers_.count(), from + ROWS_PER_STEP);
    for (int row = from; row < to; ++row) {
        const ServerEntry& entry = servers_.entry(row);
        snapshot_.servers.push_back(
            {servers_.label(row),
             {},
             entry.map,
             std::to_string(entry.players) + "/" + std::to_string(entry.maxPlayers)});
        snapshot_.replies.push_back(entry.playersReply);
    }
    if (to < servers_.count()) {
        QMetaObject::invokeMethod(
            this, [this, to] { copyRows(to); }, Qt::QueuedConnection);
        return;
    }
    std::vector<std::string> maskTexts = masks ? masks() : std::vector<std::string>();
    if (matcher_.joinable())
        matcher_.join();
    const QueryDialect& dialect = ReplyDispatcher::storedReplies();
    matcher_ = std::thread([this, &dialect, snapshot = std::move(snapshot_),
                            maskTexts = std::move(maskTexts)]() mutable {
        std::vector<ServerPlayers>& servers = snapshot.servers;
        for (std::size_t i = 0; i < servers.size(); ++i)
            if (dialect.classify(snapshot.replies[i]) == ReplyKind::Players)
                for (PlayerRecord& player : dialect.readPlayers(snapshot.replies[i]).players)
                    servers[i].names.push_back(std::move(player.name));
        std::vector<PlayerFind> finds = matchPlayers(servers, maskTexts);
        // The records take the finds in the list's order, each new one placed where the
        // one before went; a player's masks stay in mask order.
        std::vector<std::size_t> order(finds.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const auto cut = [](const std::string& text, std::size_t max) {
                return std::string_view(text).substr(0, max);
            };
            const PlayerFind& x = finds[a];
            const PlayerFind& y = finds[b];
            return foundRowBefore(cut(x.name, FOUND_NAME_MAX),
                                  cut(servers[std::size_t(x.server)].label, FOUND_SERVER_MAX),
                                  cut(y.name, FOUND_NAME_MAX),
                                  cut(servers[std::size_t(y.server)].label, FOUND_SERVER_MAX));
        });
        QMetaObject::invokeMethod(
            this,
            [this, servers = std::move(servers), finds = std::move(finds),
             order = std::move(order)]() mutable {
                matchedServers_ = std::move(servers);
                finds_ = std::move(finds);
                findOrder_ = std::move(order);
                records_.beginScan();
                applyFinds(0);
            },
            Qt::QueuedConnection);
    });
}

void PlayerScan::applyFinds(std::size_t from) {
    const std::size_t to = std::min(finds_.size(), from + FINDS_PER_STEP);
    for (std::size_t i = from; i < to; ++i) {
        const PlayerFind& find = finds_[findOrder_[i]];
        const ServerPlayers& server = matchedServers_[std::size_t(find.server)];
        records_.recordFind(find.name, find.mask, server.label, server.map, server.playersText);
    }
    showCounters();
    if (to < finds_.size()) {
        QMetaObject::invokeMethod(
            this, [this, to] { applyFinds(to); }, Qt::QueuedConnection);
        return;
    }
    finishScan();
}

void PlayerScan::finishScan() {
    if (!records_.dropUnseen().empty())
        showCounters();
    if (scanFinds)
        scanFinds(std::move(finds_), std::move(matchedServers_));
    finds_.clear();
    findOrder_.clear();
    matchedServers_.clear();
    // Behind a hidden finder the list waits: it catches up with the records when shown.
    if (finderVisible && !finderVisible()) {
        ++display_.generation;
        display_.wanted.clear();
        displayPending_ = false;
        listBehind_ = true;
        running_ = false;
        emit scanFinished();
        return;
    }
    afterDisplay_ = [this] {
        running_ = false;
        emit scanFinished();
    };
    showFoundPlayers();
}

void PlayerScan::finderShown() {
    if (listBehind_)
        showFoundPlayers();
}

void PlayerScan::showCounters() {
    if (setTitle)
        setTitle("malloc - " + std::to_string(records_.bytesAllocated()) + ", free - " +
                 std::to_string(records_.bytesFreed()));
}

void PlayerScan::showFoundPlayers() {
    // The rows the list should hold, in its order.
    const std::vector<std::string> chosen =
        selectedMasks ? selectedMasks() : std::vector<std::string>();
    std::vector<std::string> folded;
    for (std::string mask : chosen) {
        // As the records keep them.
        mask.resize(std::min(mask.size(), FOUND_NAME_MAX));
        lowerAscii(mask);
        folded.push_back(std::move(mask));
    }
    ++display_.generation;
    displayPending_ = true;
    listBehind_ = false;
    std::vector<const FoundPlayer*>& wanted = display_.wanted;
    wanted.clear();
    display_.row = 0;
    display_.next = 0;
    // The records are in the list's order already.
    for (const FoundPlayer& record : records_.records()) {
        const bool shown =
            chosen.empty() || std::any_of(folded.begin(), folded.end(), [&](const std::string& m) {
                return std::find(record.masks.begin(), record.masks.end(), m) != record.masks.end();
            });
        if (shown)
            wanted.push_back(&record);
    }
    continueDisplay(display_.generation);
}

// One walk over the list and the wanted rows together: rows no longer wanted go, the
// missing ones come in runs, and the cells of the rows that stay are written only where
// they changed. A long walk goes on in the next event; a newer display ends it.
void PlayerScan::continueDisplay(std::uint64_t generation) {
    if (generation != display_.generation)
        return;
    const std::vector<const FoundPlayer*>& wanted = display_.wanted;
    const auto same = [&](std::size_t w, int r) {
        return w < wanted.size() && wanted[w]->name == found_.itemText(r, FOUND_PLAYER) &&
               wanted[w]->server == found_.itemText(r, FOUND_SERVER);
    };
    // The wanted row w sorts before the list's row r.
    const auto before = [&](std::size_t w, int r) {
        return foundRowBefore(wanted[w]->name, wanted[w]->server, found_.itemText(r, FOUND_PLAYER),
                              found_.itemText(r, FOUND_SERVER));
    };
    int& row = display_.row;
    std::size_t& next = display_.next;
    int budget = ROWS_PER_STEP;
    while (row < found_.rowCount() || next < wanted.size()) {
        if (budget <= 0) {
            QMetaObject::invokeMethod(
                this, [this, generation] { continueDisplay(generation); }, Qt::QueuedConnection);
            return;
        }
        if (row < found_.rowCount()) {
            if (same(next, row)) {
                found_.setItemText(row, FOUND_MAP, wanted[next]->map);
                found_.setItemText(row, FOUND_PLAYERS, wanted[next]->playersText);
                ++row;
                ++next;
                --budget;
                continue;
            }
            if (next == wanted.size() || !before(next, row)) {
                // This row and those after it that sort before the next wanted row are gone.
                int end = row + 1;
                while (end < found_.rowCount() && !same(next, end) &&
                       (next == wanted.size() || !before(next, end)))
                    ++end;
                found_.deleteListRows(row, end - row);
                budget -= end - row;
                continue;
            }
        }
        // The wanted rows that come before the list's row (or after its end).
        std::vector<std::vector<std::string>> run;
        while (next < wanted.size() && int(run.size()) < budget &&
               (row >= found_.rowCount() || before(next, row))) {
            const FoundPlayer& record = *wanted[next++];
            run.push_back({record.name, record.server, record.map, record.playersText});
        }
        const int count = int(run.size());
        found_.insertListRows(row, std::move(run));
        row += count;
        budget -= count;
    }
    display_.wanted.clear();
    displayPending_ = false;
    updateFinderTitle();
    emit foundListShown();
    if (afterDisplay_)
        std::exchange(afterDisplay_, nullptr)();
}

void PlayerScan::updateFinderTitle() {
    if (!setTitle)
        return;
    const int rows = found_.rowCount();
    setTitle(rows > 0 ? "Find players, " + std::to_string(rows) + " - entries found"
                      : std::string("Find players"));
}

} // namespace orvane

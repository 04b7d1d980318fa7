#include "playerwatch.h"
#include "desktopnotifier.h"

#include "store/settings.h"

#include <QMetaObject>

#include <chrono>

namespace orvane {

namespace {

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

PlayerWatch::PlayerWatch(const Settings& settings, DesktopNotifier& notifier, QObject* parent)
    : QObject(parent), clock(steadyMs), settings_(settings), notifier_(notifier) {}

PlayerWatch::~PlayerWatch() {
    waitForScan();
}

void PlayerWatch::waitForScan() {
    if (worker_.joinable())
        worker_.join();
}

bool PlayerWatch::firstOnesTold() const {
    return settings_.notifyAtStartup != 0;
}

// The presence and the planner belong to the worker while it runs; the next scan, a reset
// and the end wait for it. Scans are seconds apart, so the wait is over at once.
void PlayerWatch::takeScan(std::vector<PlayerSighting> found) {
    weigh([found = std::move(found)]() mutable { return std::move(found); });
}

void PlayerWatch::takeFinds(std::vector<PlayerFind> finds, std::vector<ServerPlayers> servers) {
    weigh([finds = std::move(finds), servers = std::move(servers)] {
        return sightingsOf(finds, servers);
    });
}

void PlayerWatch::weigh(std::function<std::vector<PlayerSighting>()> sightings) {
    waitForScan();
    const bool reportFirst = firstOnesTold();
    const bool told = settings_.notifyPlayers != 0;
    const std::int64_t now = clock();
    const std::uint64_t generation = generation_;
    worker_ =
        std::thread([this, sightings = std::move(sightings), reportFirst, told, now, generation] {
            const std::vector<PlayerSighting> appeared =
                presence_.takeScan(sightings(), reportFirst);
            // The planner learns of them even when they are not told, so turning the item on
            // later does not bring old news.
            std::vector<Notice> notices = planner_.playersOnline(appeared, now);
            if (notices.empty() || !told)
                return;
            QMetaObject::invokeMethod(
                this,
                [this, notices = std::move(notices), generation] {
                    if (generation != generation_)
                        return;
                    for (const Notice& notice : notices)
                        notifier_.send(notice);
                },
                Qt::QueuedConnection);
        });
}

void PlayerWatch::takeCycle(const std::vector<ServerOutcome>& autoConnectServers) {
    std::vector<std::string> marked;
    for (const ServerOutcome& outcome : autoConnectServers) {
        marked.push_back(outcome.server);
        const ServerSilence::Change change = silence_.observe(outcome.server, outcome.answered);
        // No change comes from the first cycle: stopping needs an answer before, coming
        // back two silent cycles.
        if (change == ServerSilence::Change::None || settings_.notifyServers == 0)
            continue;
        notifier_.send(
            NoticePlanner::serverChanged(outcome.server, change, outcome.map, outcome.playersText));
    }
    silence_.keepOnly(marked);
}

void PlayerWatch::autoConnectBegins(const std::string& server, JoinReason reason,
                                    const std::string& playersText) {
    join_ = PendingJoin{server, reason, playersText};
}

void PlayerWatch::gameStarted() {
    if (!join_)
        return;
    if (settings_.watchPlayers != 0 && settings_.notifyJoin != 0)
        notifier_.send(NoticePlanner::gameJoined(join_->server, join_->reason, join_->playersText));
    join_.reset();
}

void PlayerWatch::autoConnectEnds() {
    join_.reset();
}

void PlayerWatch::reset() {
    waitForScan();
    ++generation_;
    presence_.clear();
    silence_.clear();
    join_.reset();
}

} // namespace orvane

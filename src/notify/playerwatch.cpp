#include "playerwatch.h"
#include "desktopnotifier.h"

#include "store/settings.h"

#include <chrono>

namespace orvane {

namespace {

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

PlayerWatch::PlayerWatch(const Settings& settings, DesktopNotifier& notifier)
    : clock(steadyMs), settings_(settings), notifier_(notifier) {}

bool PlayerWatch::firstOnesTold() const {
    return settings_.notifyAtStartup != 0;
}

void PlayerWatch::takeScan(const std::vector<PlayerSighting>& found) {
    const std::vector<PlayerSighting> appeared = presence_.takeScan(found, firstOnesTold());
    // The planner learns of them even when they are not told, so turning the item on
    // later does not bring old news.
    const std::vector<Notice> notices = planner_.playersOnline(appeared, clock());
    if (settings_.notifyPlayers == 0)
        return;
    for (const Notice& notice : notices)
        notifier_.send(notice);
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
    presence_.clear();
    silence_.clear();
    join_.reset();
}

} // namespace orvane

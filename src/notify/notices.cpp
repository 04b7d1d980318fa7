/*
 * Builds the Notice records the notifier sends. NoticePlanner::playersOnline decides which
 * sightings are told, using lastTold_ to keep a quiet time per player and server, then fills one
 * notice each or a single summary. gameJoined and serverChanged build their notices under the
 * server's key, so a join, a stop and a return of one server replace each other on the desktop.
 */
#include "notices.h"

#include "core/textcut.h"
#include "finder/foundplayers.h"

#include <algorithm>

namespace orvane {

namespace {

std::string playerKey(const std::string& name, const std::string& server) {
    // The NUL between server and name keeps pairs apart: server "ab" with name "c" and server "a"
    // with name "bc" give different keys, as long as a label holds no NUL.
    std::string key = "player:" + server;
    key += '\0';
    key += name;
    return key;
}

std::string serverKey(const std::string& server) {
    return "server:" + server;
}

std::string shownName(const std::string& name) {
    return cutText(name, FOUND_NAME_MAX);
}

std::string shownLabel(const std::string& label) {
    return cutText(label, FOUND_SERVER_MAX);
}

std::vector<std::string> mapAndPlayers(const std::string& map, const std::string& playersText) {
    // Gives the cut map and, for a players text of "12/16", the piece ", 12/16 players".
    return {cutText(map, FOUND_MAP_MAX),
            ", " + cutText(playersText, FOUND_PLAYERS_TEXT_MAX) + " players"};
}

Notice playerNotice(const PlayerSighting& sighting) {
    Notice notice;
    notice.kind = NoticeKind::PlayerOnline;
    notice.key = playerKey(sighting.name, sighting.server);
    notice.summary = {shownName(sighting.name), " is on ", shownLabel(sighting.server)};
    notice.body = mapAndPlayers(sighting.map, sighting.playersText);
    notice.category = "presence.online";
    notice.player = sighting.name;
    notice.server = sighting.server;
    return notice;
}

Notice summaryNotice(const std::vector<PlayerSighting>& appeared) {
    Notice notice;
    notice.kind = NoticeKind::PlayersOnline;
    notice.key = "players";
    notice.summary = {std::to_string(appeared.size()) + " watched players are online"};
    const std::size_t named = std::min(appeared.size(), NoticePlanner::SUMMARY_NAMES_MAX);
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0)
            notice.body.push_back("\n");
        notice.body.push_back(shownName(appeared[i].name));
        notice.body.push_back(" on ");
        notice.body.push_back(shownLabel(appeared[i].server));
    }
    // With 13 players, 10 are named and the body ends with "and 3 more".
    if (named < appeared.size())
        notice.body.push_back("\nand " + std::to_string(appeared.size() - named) + " more");
    notice.category = "presence.online";
    return notice;
}

} // namespace

std::vector<Notice> NoticePlanner::playersOnline(const std::vector<PlayerSighting>& appeared,
                                                 std::int64_t nowMs) {
    // Entries at least PLAYER_QUIET_MS old are dropped first: a pair told at 0 stays silent at
    // 599999 and is told again at 600000.
    std::erase_if(lastTold_,
                  [nowMs](const auto& item) { return nowMs - item.second >= PLAYER_QUIET_MS; });
    std::vector<PlayerSighting> told;
    for (const PlayerSighting& sighting : appeared)
        if (lastTold_.try_emplace(playerKey(sighting.name, sighting.server), nowMs).second)
            told.push_back(sighting);
    std::vector<Notice> notices;
    // Four or more told players collapse into one summary under the fixed key "players"; three or
    // fewer get one notice each.
    if (told.size() > MOST_SINGLE_NOTICES) {
        notices.push_back(summaryNotice(told));
        return notices;
    }
    for (const PlayerSighting& sighting : told)
        notices.push_back(playerNotice(sighting));
    return notices;
}

Notice NoticePlanner::gameJoined(const std::string& server, JoinReason reason,
                                 const std::string& playersText) {
    Notice notice;
    notice.kind = NoticeKind::GameJoined;
    notice.key = serverKey(server);
    notice.summary = {"Joining ", shownLabel(server)};
    notice.body = {
        reason == JoinReason::SlotFreed
            ? std::string("A slot came free.")
            : "The player count is reached: " + cutText(playersText, FOUND_PLAYERS_TEXT_MAX) + "."};
    notice.category = "network";
    notice.server = server;
    return notice;
}

Notice NoticePlanner::serverChanged(const std::string& server, ServerSilence::Change change,
                                    const std::string& map, const std::string& playersText) {
    Notice notice;
    notice.key = serverKey(server);
    notice.category = "network";
    notice.server = server;
    if (change == ServerSilence::Change::Stopped) {
        notice.kind = NoticeKind::ServerStopped;
        notice.summary = {shownLabel(server), " stopped answering"};
        notice.body = {"No answer in the last two refresh cycles."};
    } else {
        notice.kind = NoticeKind::ServerBack;
        notice.summary = {shownLabel(server), " answers again"};
        notice.body = mapAndPlayers(map, playersText);
    }
    return notice;
}

} // namespace orvane

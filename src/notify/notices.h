#pragma once

#include "watchrules.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvane {

// What a notification is about; it decides the category and the actions offered.
enum class NoticeKind { PlayerOnline, PlayersOnline, GameJoined, ServerStopped, ServerBack };

// One desktop notification, in bytes as the servers and the list hold them. The summary
// and the body are pieces, each a text of one origin (a player's name, a label, or the
// program's own words), so that each is decoded and escaped on its own.
struct Notice {
    NoticeKind kind = NoticeKind::PlayerOnline;
    // Notices of one key replace each other on the desktop: one per player and server,
    // one per server, one summary.
    std::string key;
    std::vector<std::string> summary;
    std::vector<std::string> body;
    std::string category; // the freedesktop category hint
    // The player and the label of his server, for Connect and Show.
    std::string player;
    std::string server;
};

// Why auto-connect started the game.
enum class JoinReason { SlotFreed, PlayersReached };

// Turns the watch's changes into notices. A player appearing on a server is told at most
// once in ten minutes per player and server; when more than three players appear in one
// cycle, one summary names them all. Names and labels are cut as the finder's list cuts
// them. Plain C++, one owner.
class NoticePlanner {
public:
    static constexpr std::int64_t PLAYER_QUIET_MS = 10 * 60 * 1000;
    static constexpr std::size_t MOST_SINGLE_NOTICES = 3;
    // The summary's body names this many players at most, then how many more there are.
    static constexpr std::size_t SUMMARY_NAMES_MAX = 10;

    // The notices for the players one scan brought online, at `nowMs` on a steady clock.
    std::vector<Notice> playersOnline(const std::vector<PlayerSighting>& appeared,
                                      std::int64_t nowMs);

    static Notice gameJoined(const std::string& server, JoinReason reason,
                             const std::string& playersText);
    static Notice serverChanged(const std::string& server, ServerSilence::Change change,
                                const std::string& map, const std::string& playersText);

private:
    std::unordered_map<std::string, std::int64_t> lastTold_; // player key -> when
};

} // namespace orvane

#pragma once

#include "replyarea.h"

#include <cstdint>
#include <string>

namespace orvane {

// Address and status texts live in 64-character fields: at most 63 characters.
constexpr std::size_t ENTRY_TEXT_MAX = 63;

// The label of a row that local discovery found; such rows are never edited or stored.
inline constexpr const char* LOCAL_LABEL = "Local";

// Row status words; a status shorter than 5 characters is a ping, i.e. the server answered.
inline constexpr const char* STATUS_TIMEOUT = "timeout";
inline constexpr const char* STATUS_NOT_UPDATED = "not updated";
inline constexpr const char* STATUS_RESOLVING = "resolving...";
inline constexpr const char* STATUS_NOT_RESOLVED = "not resolved";
inline constexpr const char* STATUS_BANNED = "banned";

// The record behind one row of the server list. Rows share it with the workers that
// query the server (std::shared_ptr), so a row deletion never frees it under them.
struct ServerEntry {
    ReplyArea detailsReply{};
    ReplyArea playersReply{};
    ReplyArea rulesReply{};
    std::string address; // a.b.c.d:port, empty until known
    int players = 0;
    int maxPlayers = 0;
    std::string status;
    int passworded = 0;
    int answered = 0;
    int autoWhenPossible = 0;
    int autoMinPlayers = 0;
    std::uint32_t playersTime = 0;
    int isLocal = 0;
    int localSeen = 0; // answered the latest local discovery; kept with the row as it moves
};

// True when the status text says the server answered (a ping, not a status word).
inline bool statusIsPing(const std::string& status) {
    return status.size() < 5;
}

// Cuts a text to what a 64-character field holds.
inline std::string fitEntryText(std::string text) {
    if (text.size() > ENTRY_TEXT_MAX)
        text.resize(ENTRY_TEXT_MAX);
    return text;
}

} // namespace orvane

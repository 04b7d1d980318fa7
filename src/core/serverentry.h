#pragma once

#include "queries.h"
#include "replyreaders.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Address and status texts live in 64-character fields: at most 63 characters.
constexpr std::size_t ENTRY_TEXT_MAX = 63;

// The label of a row that local discovery found; such rows are never edited or stored.
inline constexpr const char* LOCAL_LABEL = "Local";

// Where a server stands after the latest query. Only Ping carries a number; the other
// states are shown as their words.
enum class ServerStatus : std::uint8_t {
    Unqueried,   // never asked since the record was made
    Ping,        // answered; `ping` holds the milliseconds
    Timeout,     // in view and silent in the latest cycle
    NotUpdated,  // out of view when the latest cycle ended
    Resolving,   // waiting for its host name to be looked up
    NotResolved, // the host name lookup failed
    Banned,      // the server answered with a ban reply
};

// The record behind one row of the server list. Rows share it with the workers that
// query the server (std::shared_ptr), so a row deletion never frees it under them. Only
// the UI thread reads or writes its fields.
struct ServerEntry {
    std::string address; // a.b.c.d:port, empty until known

    // The latest details reply, decoded when it arrived. Its bytes are not kept: all a
    // window shows of it is here.
    std::string name;
    std::string map;
    std::string gameDir;

    // The players and rules replies as they came off the wire, empty until the first
    // one. Kept only for servers asked for them, so a long list costs no reply memory.
    std::vector<std::uint8_t> playersReply;
    std::vector<std::uint8_t> rulesReply;
    std::uint32_t playersTime = 0; // tick of the latest players reply

    int players = 0;
    int maxPlayers = 0;
    // The count the Players/Max cell shows: the latest reply whose maximum was above 0.
    // A reply with a maximum of 0 leaves the cell as it was.
    int listedPlayers = 0;
    int listedMaxPlayers = 0;
    int ping = 0;
    int autoMinPlayers = 0;
    // The challenge the server gave last, sent with its Steam requests until it gives
    // another.
    std::optional<std::uint32_t> challenge;

    ServerStatus status = ServerStatus::Unqueried;
    // The form the server answered a details request in; none until it has answered, and
    // none again once it falls silent, so that it is asked both ways then.
    std::optional<QueryForm> answeredForm;
    char serverType = 0; // 'd' for a dedicated server
    char os = 0;         // 'w' for a Windows server
    bool passworded = false;
    bool answered = false; // a details reply came in the current cycle
    bool autoWhenPossible = false;
    bool isLocal = false;
    bool localSeen = false; // answered the latest local discovery; moves with the row
};

// The status as the Ping column shows it: the ping in decimal, a status word, or nothing
// for a server never asked.
std::string statusText(const ServerEntry& entry);

// True when the status is no status word: the server answered (its ping shows) or was
// never asked. A ping of five digits or more counts as a word, as its text would.
bool statusIsPing(const ServerEntry& entry);

// Whether the server is marked for auto-connect, and unmarking it.
inline bool hasAutoConnect(const ServerEntry& entry) {
    return entry.autoMinPlayers != 0 || entry.autoWhenPossible;
}
inline void clearAutoConnect(ServerEntry& entry) {
    entry.autoMinPlayers = 0;
    entry.autoWhenPossible = false;
}

// Takes a decoded details reply into the record; true when anything a list shows changed.
bool applyDetails(ServerEntry& entry, const DetailsReply& details);

// Cuts a text to what a 64-character field holds.
inline std::string fitEntryText(std::string text) {
    if (text.size() > ENTRY_TEXT_MAX)
        text.resize(ENTRY_TEXT_MAX);
    return text;
}

} // namespace orvane

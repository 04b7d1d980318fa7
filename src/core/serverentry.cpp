/*
 * Turns a server record's status into the Ping column's text and its ping test. Also merges a
 * decoded details reply into the record, reporting whether any shown field changed.
 */
#include "serverentry.h"

namespace orvane {

std::string statusText(const ServerEntry& entry) {
    switch (entry.status) {
    case ServerStatus::Unqueried:
        return {};
    case ServerStatus::Ping:
        return std::to_string(entry.ping);
    case ServerStatus::Timeout:
        return "timeout";
    case ServerStatus::NotUpdated:
        return "not updated";
    case ServerStatus::Resolving:
        return "resolving...";
    case ServerStatus::NotResolved:
        return "not resolved";
    case ServerStatus::Banned:
        return "banned";
    }
    return {};
}

bool statusIsPing(const ServerEntry& entry) {
    switch (entry.status) {
    case ServerStatus::Unqueried:
        return true;
    case ServerStatus::Ping:
        // These bounds keep the decimal text to four characters at most: 9999 and -999 count as a
        // ping, while 10000 and -1000 count as words.
        return entry.ping > -1000 && entry.ping < 10000;
    default:
        return false;
    }
}

bool applyDetails(ServerEntry& entry, const DetailsReply& details) {
    bool changed = false;
    // A field is written only when it differs, so changed ends true exactly when at least one
    // field took a new value.
    const auto take = [&changed](auto& field, const auto& value) {
        if (field != value) {
            field = value;
            changed = true;
        }
    };
    take(entry.name, details.name);
    take(entry.map, details.map);
    take(entry.gameDir, details.gameDir);
    take(entry.players, details.players);
    take(entry.maxPlayers, details.maxPlayers);
    take(entry.serverType, details.serverType);
    take(entry.os, details.os);
    // Any non-zero password byte counts as true, including a negative one from the signed legacy
    // read.
    take(entry.passworded, details.passworded != 0);
    if (details.maxPlayers > 0) {
        take(entry.listedPlayers, details.players);
        take(entry.listedMaxPlayers, details.maxPlayers);
    }
    return changed;
}

} // namespace orvane

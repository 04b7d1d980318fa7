#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane {

// One player the masks found on one server: found by the first scan that sees him there,
// renewed by each later one, dropped by the first that does not.
struct FoundPlayer {
    std::string name;               // as the server sent it, case kept
    std::vector<std::string> masks; // the folded masks that found him; it only grows
    std::string server;             // the label of the server's row
    std::string playersText;        // "players/max" of the server
    std::string map;
    bool seen = false; // found again by the latest scan
};

// The records of the finder, one per player name and server label, in the found list's
// order (foundRowBefore). Finds that come in that order are placed without a search
// over the records; others are placed right too, at the cost of one. It counts the bytes
// its records take and give back, as the finder's title shows them. Owned by the UI
// thread.
class FoundPlayers {
public:
    static constexpr int RECORD_BYTES = 416;
    static constexpr int MASK_BYTES = 132;

    // A scan begins: no record is seen yet.
    void beginScan();
    // A find of the scan: renews the record of (name, server) or makes it, and adds the
    // mask to its masks when new. Texts longer than their fields are cut.
    void recordFind(const std::string& name, const std::string& mask, const std::string& server,
                    const std::string& map, const std::string& playersText);
    // Drops the records the scan did not see and returns them.
    std::vector<FoundPlayer> dropUnseen();

    const std::list<FoundPlayer>& records() const { return records_; }
    std::size_t size() const { return records_.size(); }
    const FoundPlayer* find(const std::string& name, const std::string& server) const;

    long long bytesAllocated() const { return bytesAllocated_; }
    long long bytesFreed() const { return bytesFreed_; }

private:
    static std::string keyOf(const std::string& name, const std::string& server);
    // Where a new record of (name, server) goes: before the first record that does not
    // sort before it, looked for from the last find's place on when that is not past it.
    std::list<FoundPlayer>::iterator placeOf(const std::string& name, const std::string& server);

    std::list<FoundPlayer> records_;
    // The record after the last find's.
    std::list<FoundPlayer>::iterator next_ = records_.end();
    std::unordered_map<std::string, std::list<FoundPlayer>::iterator> index_;
    long long bytesAllocated_ = 0;
    long long bytesFreed_ = 0;
};

// The order of the found-player list: by player name, capitals folded, then as bytes,
// then by server.
bool foundRowBefore(std::string_view name, std::string_view server, std::string_view otherName,
                    std::string_view otherServer);

// The cuts of the record's fields: what a name, a label, a map and a count keep.
constexpr std::size_t FOUND_NAME_MAX = 127;
constexpr std::size_t FOUND_SERVER_MAX = 63;
constexpr std::size_t FOUND_MAP_MAX = 63;
constexpr std::size_t FOUND_PLAYERS_TEXT_MAX = 15;

} // namespace orvane

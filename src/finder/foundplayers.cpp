/*
 * Keeps the finder's records in a list sorted by foundRowBefore, plus a hash index from each name
 * and server to its list node, so a find either renews its record directly or inserts a new one in
 * order. A scan calls beginScan, then recordFind for each find, then dropUnseen; next_ remembers
 * where the last find landed, so finds arriving in sorted order need only a short forward walk.
 * List iterators stay valid when other nodes are inserted or erased, which lets the index hold
 * them. The byte counters grow by fixed sizes per record and per mask.
 */
#include "foundplayers.h"

#include <algorithm>

namespace orvane {

namespace {

// Returns an unchanged copy when the text already fits.
std::string cut(const std::string& text, std::size_t max) {
    return text.size() > max ? text.substr(0, max) : text;
}

int compareFolded(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Only ASCII A to Z are folded, by adding 32; other bytes compare as unsigned values, so
        // "Bob" against "alice" compares 'b' (98) with 'a' (97) and returns 1.
        const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        const int x = fold(static_cast<unsigned char>(a[i]));
        const int y = fold(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one name is a prefix of the other, the shorter comes first: "ab" before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

bool foundRowBefore(std::string_view name, std::string_view server, std::string_view otherName,
                    std::string_view otherServer) {
    if (const int folded = compareFolded(name, otherName); folded != 0)
        return folded < 0;
    // Names equal once folded fall back to plain bytes, so "Bob" (66) sorts before "bob" (98).
    if (name != otherName)
        return name < otherName;
    return server < otherServer;
}

std::string FoundPlayers::keyOf(const std::string& name, const std::string& server) {
    std::string key = name;
    // A NUL byte between name and server keeps ("ab", "c") and ("a", "bc") as different keys.
    key.push_back('\0');
    key += server;
    return key;
}

void FoundPlayers::beginScan() {
    for (FoundPlayer& record : records_)
        record.seen = false;
    next_ = records_.begin();
}

std::list<FoundPlayer>::iterator FoundPlayers::placeOf(const std::string& name,
                                                       const std::string& server) {
    auto place = next_;
    if (place != records_.begin()) {
        const FoundPlayer& last = *std::prev(place);
        // When the record before the hint does not sort before the new one, the hint is already
        // past the new record's place, so the walk starts over from the front.
        if (!foundRowBefore(last.name, last.server, name, server))
            place = records_.begin();
    }
    while (place != records_.end() && foundRowBefore(place->name, place->server, name, server))
        ++place;
    return place;
}

void FoundPlayers::recordFind(const std::string& name, const std::string& mask,
                              const std::string& server, const std::string& map,
                              const std::string& playersText) {
    FoundPlayer found{cut(name, FOUND_NAME_MAX),     {},
                      cut(server, FOUND_SERVER_MAX), cut(playersText, FOUND_PLAYERS_TEXT_MAX),
                      cut(map, FOUND_MAP_MAX),       true};
    const std::string foldedMask = cut(mask, FOUND_NAME_MAX);
    const std::string key = keyOf(found.name, found.server);
    // Name and server form the key, so only the map, the player count and the masks can change
    // here.
    if (const auto it = index_.find(key); it != index_.end()) {
        FoundPlayer& record = *it->second;
        record.playersText = std::move(found.playersText);
        record.map = std::move(found.map);
        if (std::find(record.masks.begin(), record.masks.end(), foldedMask) == record.masks.end()) {
            record.masks.push_back(foldedMask);
            bytesAllocated_ += MASK_BYTES;
        }
        record.seen = true;
        next_ = std::next(it->second);
        return;
    }
    found.masks.push_back(foldedMask);
    bytesAllocated_ += RECORD_BYTES + MASK_BYTES;
    const auto place = placeOf(found.name, found.server);
    const auto record = records_.insert(place, std::move(found));
    index_.emplace(key, record);
    // The inserted record sits just before place, so next_ again points at the record after the
    // last find's.
    next_ = place;
}

std::vector<FoundPlayer> FoundPlayers::dropUnseen() {
    std::vector<FoundPlayer> dropped;
    for (auto it = records_.begin(); it != records_.end();) {
        if (it->seen) {
            ++it;
            continue;
        }
        index_.erase(keyOf(it->name, it->server));
        // A dropped record with two masks adds 2 * 132 + 416 = 680 bytes to the freed count.
        bytesFreed_ += MASK_BYTES * static_cast<long long>(it->masks.size()) + RECORD_BYTES;
        dropped.push_back(std::move(*it));
        it = records_.erase(it);
    }
    // Reset because next_ may have pointed at an erased record.
    next_ = records_.begin();
    return dropped;
}

const FoundPlayer* FoundPlayers::find(const std::string& name, const std::string& server) const {
    const auto it = index_.find(keyOf(name, server));
    // The pointer stays valid until dropUnseen removes that record.
    return it == index_.end() ? nullptr : &*it->second;
}

} // namespace orvane

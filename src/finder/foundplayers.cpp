#include "foundplayers.h"

#include <algorithm>

namespace orvane {

namespace {

std::string cut(const std::string& text, std::size_t max) {
    return text.size() > max ? text.substr(0, max) : text;
}

} // namespace

std::string FoundPlayers::keyOf(const std::string& name, const std::string& server) {
    std::string key = name;
    key.push_back('\0');
    key += server;
    return key;
}

void FoundPlayers::beginScan() {
    for (FoundPlayer& record : records_)
        record.seen = false;
}

void FoundPlayers::recordFind(const std::string& name, const std::string& mask,
                              const std::string& server, const std::string& map,
                              const std::string& playersText) {
    FoundPlayer found{cut(name, FOUND_NAME_MAX),     {},
                      cut(server, FOUND_SERVER_MAX), cut(playersText, FOUND_PLAYERS_TEXT_MAX),
                      cut(map, FOUND_MAP_MAX),       true};
    const std::string foldedMask = cut(mask, FOUND_NAME_MAX);
    const std::string key = keyOf(found.name, found.server);
    if (const auto it = index_.find(key); it != index_.end()) {
        FoundPlayer& record = *it->second;
        record.playersText = std::move(found.playersText);
        record.map = std::move(found.map);
        if (std::find(record.masks.begin(), record.masks.end(), foldedMask) == record.masks.end()) {
            record.masks.push_back(foldedMask);
            bytesAllocated_ += MASK_BYTES;
        }
        record.seen = true;
        return;
    }
    found.masks.push_back(foldedMask);
    bytesAllocated_ += RECORD_BYTES + MASK_BYTES;
    records_.push_front(std::move(found));
    index_.emplace(key, records_.begin());
}

std::vector<FoundPlayer> FoundPlayers::dropUnseen() {
    std::vector<FoundPlayer> dropped;
    for (auto it = records_.begin(); it != records_.end();) {
        if (it->seen) {
            ++it;
            continue;
        }
        index_.erase(keyOf(it->name, it->server));
        bytesFreed_ += MASK_BYTES * static_cast<long long>(it->masks.size()) + RECORD_BYTES;
        dropped.push_back(std::move(*it));
        it = records_.erase(it);
    }
    return dropped;
}

const FoundPlayer* FoundPlayers::find(const std::string& name, const std::string& server) const {
    const auto it = index_.find(keyOf(name, server));
    return it == index_.end() ? nullptr : &*it->second;
}

} // namespace orvane

/*
 * Turns a scan's finds into sightings, follows which players are online on which server from scan
 * to scan, and follows whether marked servers answer from cycle to cycle. PlayerPresence keys each
 * name and server pair, sets its count of missed scans back to zero when seen, and drops it once
 * the count reaches MISSED_SCANS_GONE. ServerSilence counts each server's silent cycles and
 * reports Stopped or Back as the counts cross SILENT_CYCLES_STOPPED.
 */
#include "watchrules.h"

#include "finder/foundplayers.h"

#include <unordered_set>

namespace orvane {

namespace {

std::string cut(const std::string& text, std::size_t max) {
    return text.size() > max ? text.substr(0, max) : text;
}

} // namespace

std::vector<PlayerSighting> sightingsOf(const std::vector<PlayerFind>& finds,
                                        const std::vector<ServerPlayers>& servers) {
    std::vector<PlayerSighting> sightings;
    sightings.reserve(finds.size());
    for (const PlayerFind& find : finds) {
        // find.server must be a valid index into servers.
        const ServerPlayers& server = servers[std::size_t(find.server)];
        sightings.push_back({cut(find.name, FOUND_NAME_MAX), cut(server.label, FOUND_SERVER_MAX),
                             cut(server.map, FOUND_MAP_MAX),
                             cut(server.playersText, FOUND_PLAYERS_TEXT_MAX)});
    }
    return sightings;
}

std::string PlayerPresence::keyOf(const std::string& name, const std::string& server) {
    // A label holds no zero byte: the pair is told apart whatever the name holds.
    std::string key = server;
    key += '\0';
    key += name;
    return key;
}

std::vector<PlayerSighting> PlayerPresence::takeScan(const std::vector<PlayerSighting>& found,
                                                     bool reportFirst) {
    const bool first = !started_;
    started_ = true;
    std::vector<PlayerSighting> appeared;
    std::unordered_set<std::string> seen;
    for (const PlayerSighting& sighting : found) {
        std::string key = keyOf(sighting.name, sighting.server);
        // A pair found twice in one scan is weighed once, so it cannot be reported twice.
        if (!seen.insert(key).second)
            continue;
        const auto [at, isNew] = online_.try_emplace(std::move(key), 0);
        // An entry that already existed may carry missed scans; being found sets them back to
        // zero.
        at->second = 0;
        // On the first scan, with reportFirst false, every find is learnt but none is returned.
        if (isNew && (!first || reportFirst))
            appeared.push_back(sighting);
    }
    for (auto at = online_.begin(); at != online_.end();) {
        // Pairs found in this scan are in seen, so only absent ones count a miss: one miss leaves
        // the count at 1 and keeps the pair; a second makes it 2 and erases it.
        if (!seen.contains(at->first) && ++at->second >= MISSED_SCANS_GONE)
            at = online_.erase(at);
        else
            ++at;
    }
    return appeared;
}

bool PlayerPresence::online(const std::string& name, const std::string& server) const {
    return online_.contains(keyOf(name, server));
}

void PlayerPresence::clear() {
    online_.clear();
    started_ = false;
}

ServerSilence::Change ServerSilence::observe(const std::string& server, bool answered) {
    State& state = servers_[server];
    if (answered) {
        // For example, after two silent cycles the next answer returns Back; after one it returns
        // None.
        const bool back = state.silentCycles >= SILENT_CYCLES_STOPPED;
        state.silentCycles = 0;
        state.answeredBefore = true;
        return back ? Change::Back : Change::None;
    }
    ++state.silentCycles;
    // Equality, not at least, so a server that stays silent reports Stopped on its second silent
    // cycle only; a third gives None.
    return state.answeredBefore && state.silentCycles == SILENT_CYCLES_STOPPED ? Change::Stopped
                                                                               : Change::None;
}

void ServerSilence::keepOnly(const std::vector<std::string>& kept) {
    const std::unordered_set<std::string> keep(kept.begin(), kept.end());
    std::erase_if(servers_, [&](const auto& item) { return !keep.contains(item.first); });
}

} // namespace orvane

#pragma once

#include "finder/playermatch.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace orvane {

// One watched player as a scan found him: his name on one server's row, with what the
// row showed of the server then.
struct PlayerSighting {
    std::string name;
    std::string server; // the row's label
    std::string map;
    std::string playersText; // "players/max"
};

// A scan's finds as sightings, one a find, cut as the finder's records cut them.
std::vector<PlayerSighting> sightingsOf(const std::vector<PlayerFind>& finds,
                                        const std::vector<ServerPlayers>& servers);

// Who is online where, scan after scan. A player counts as online on a server from the
// first scan that finds him there, and as gone after two scans in a row without him, so
// one lost reply does not make him leave and come back. Plain C++, one owner.
class PlayerPresence {
public:
    // Takes one scan's finds and returns those that came online with it, in the order
    // given. The first scan only learns who is there: it returns its finds when
    // `reportFirst`, none otherwise.
    std::vector<PlayerSighting> takeScan(const std::vector<PlayerSighting>& found,
                                         bool reportFirst = false);
    bool online(const std::string& name, const std::string& server) const;
    std::size_t size() const { return online_.size(); }
    // Forgets everyone: the next scan is a first scan again.
    void clear();

    // Scans in a row without him that make a player gone.
    static constexpr int MISSED_SCANS_GONE = 2;

private:
    static std::string keyOf(const std::string& name, const std::string& server);

    std::unordered_map<std::string, int> online_; // key -> scans missed in a row
    bool started_ = false;
};

// Whether the servers marked for auto-connect answer, cycle after cycle. A server counts
// as stopped after two cycles in a row without an answer, when it had answered before;
// it counts as back with the first answer after at least two silent cycles.
class ServerSilence {
public:
    enum class Change { None, Stopped, Back };

    // One cycle's outcome for the server of this label: answered or silent.
    Change observe(const std::string& server, bool answered);
    // Forgets the servers not in `kept` (their marks went).
    void keepOnly(const std::vector<std::string>& kept);
    void clear() { servers_.clear(); }

    static constexpr int SILENT_CYCLES_STOPPED = 2;

private:
    struct State {
        int silentCycles = 0;
        bool answeredBefore = false;
    };
    std::unordered_map<std::string, State> servers_;
};

} // namespace orvane

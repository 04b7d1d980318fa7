#pragma once

#include <string>
#include <vector>

namespace orvane {

// What the finder knows of one server when it matches: its row's label, the names of its
// stored players reply, and the map and player count of its details.
struct ServerPlayers {
    std::string label;
    std::vector<std::string> names;
    std::string map;
    std::string playersText; // "players/max"
};

// One player name that a mask found on one server.
struct PlayerFind {
    std::string name; // as the server sent it
    std::string mask; // folded
    int server = 0;   // index into the servers matched
};

// Every player of every server against every mask, ASCII capitals folded on both sides;
// empty masks find nothing. Finds come in server order, then name order, then mask
// order, so a player who matches two masks comes twice. Pure: runs on any thread.
std::vector<PlayerFind> matchPlayers(const std::vector<ServerPlayers>& servers,
                                     const std::vector<std::string>& masks);

} // namespace orvane

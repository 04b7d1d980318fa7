#pragma once

// The scenario file: which servers to emulate, where, and how they misbehave.
// The format is described in tools/README.md.

#include "encoder.h"

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace testserver {

struct Endpoint {
    std::uint32_t address = 0; // host byte order
    std::uint16_t port = 0;
};

std::string endpointText(const Endpoint& endpoint);

enum class ChurnMode { Random, Bounce, Join, Leave };

// Which query dialects a server answers; a request of the other one is of kind Other.
enum class Dialects { Legacy, Steam, Both };

struct ServerSpec {
    int line = 0; // where the section starts, for messages
    std::vector<Endpoint> endpoints;

    std::optional<std::string> address; // the details reply's address field; default: the endpoint
    std::string name = "Orvane Test Server";
    std::vector<std::string> maps = {"de_dust2"}; // more than one: a map cycle
    double mapSeconds = 0;
    std::string gameDir = "cstrike";
    std::string description = "Counter-Strike";
    std::optional<std::uint8_t> detailsPlayers; // default: the length of the player list
    std::uint8_t maxPlayers = 16;
    std::uint8_t protocol = 48;
    std::uint8_t serverType = 'd';
    std::uint8_t os = 'l';
    std::uint8_t password = 0;
    std::vector<PlayerInfo> players;
    // When not empty, the players after the first players reply.
    std::vector<PlayerInfo> nextPlayers;
    std::vector<RuleInfo> rules;
    int ruleFill = 0; // generated rules after the listed ones

    Dialects dialects = Dialects::Legacy;
    bool steamInfoAsDetails = false; // answer the Steam info request with 'm', not 'I'
    std::uint16_t appId = 10;
    std::uint8_t bots = 0;                 // the info reply's
    std::uint8_t vac = 0;                  // the info reply's
    std::string version = "1.1.2.7/Stdio"; // the info reply's
    bool challenge = false;                // Steam requests need the client's challenge
    bool challengeLoop = false; // every Steam request gets a new challenge, never a reply
    std::size_t splitSize = 0;  // replies longer than this go out in pieces; 0: never
    SplitForm splitForm = SplitForm::HalfLife;
    int rateLimit = 0; // requests answered per second and client address; 0: all

    int delayMs = 0;
    std::array<bool, REQUEST_KINDS> silent = {};
    bool ban = false;
    Faults faults;
    std::array<std::optional<Datagram>, REQUEST_KINDS> raw; // fixed replies, per request kind

    double churnSeconds = 0;
    ChurnMode churnMode = ChurnMode::Random;
    bool advance = false; // connected times grow with the clock
};

struct Scenario {
    std::vector<ServerSpec> servers;
    std::size_t endpointCount = 0;
};

// Reads a scenario. On failure returns false with "LINE: message" in `error`.
bool parseScenario(std::istream& in, Scenario& scenario, std::string& error);

} // namespace testserver

#pragma once

// The emulator's own wire format: how a request is recognised and how each reply is
// built, byte by byte. It is written independently of the client's readers so that a
// round trip between the two checks both. A second query dialect belongs in this file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testserver {

using Datagram = std::vector<std::uint8_t>;

// The size of the client's reply area; a reply that runs to its end has no room left.
inline constexpr std::size_t AREA_SIZE = 1024;

enum class Request { Details, Players, Rules, Other };
inline constexpr int REQUEST_KINDS = 4;

// Only the exact legacy datagrams are recognised, so a client that sends one byte too
// many or too few gets no answer and shows up in the log.
Request recognizeRequest(std::span<const std::uint8_t> datagram);

const char* requestName(Request kind);

struct DetailsInfo {
    std::string address; // "ip:port" as the server reports itself
    std::string name;
    std::string map;
    std::string gameDir;
    std::string description;
    std::uint8_t players = 0;
    std::uint8_t maxPlayers = 0;
    std::uint8_t protocol = 47;
    std::uint8_t serverType = 'd';
    std::uint8_t os = 'l';
    std::uint8_t password = 0;
};

struct PlayerInfo {
    std::string name;
    std::int32_t score = 0;
    float seconds = 0;
};

struct RuleInfo {
    std::string name;
    std::string value;
};

// Deliberate damage to a reply, applied in this order: the lying count and the missing
// terminator while encoding, then the cut, then the padding.
struct Faults {
    bool lieCount = false;     // the players or rules count claims 10 more than follow
    bool noTerminator = false; // the last string loses its zero and runs to the area's end
    bool truncateHalf = false; // keep the first 5 bytes and half of the rest
    long truncateTo = -1;      // keep at most this many bytes (-1: all)
    std::size_t padTo = 0;     // pad with filler up to this many bytes (oversize datagrams)
};

Datagram encodeDetails(const DetailsInfo& details, const Faults& faults = {});
Datagram encodePlayers(std::span<const PlayerInfo> players, const Faults& faults = {});
Datagram encodeRules(std::span<const RuleInfo> rules, const Faults& faults = {});
Datagram encodeBan(std::string_view message);

// The filler byte at an offset of an oversize reply: a repeating A..Z run, so a reader can
// tell where a cut datagram ended.
std::uint8_t paddingByte(std::size_t offset);

} // namespace testserver

#pragma once

// The emulator's own wire format: how a request is recognised and how each reply is
// built, byte by byte, in both query dialects (the legacy text commands and the Steam
// one). It is written independently of the client's readers so that a round trip
// between the two checks both.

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

enum class Dialect { Legacy, Steam };

// A Steam request's challenge field when the client has none yet.
inline constexpr std::uint32_t NO_CHALLENGE = 0xFFFFFFFF;

// A recognised request. The Steam info request is of kind Details, its players and
// rules requests of kinds Players and Rules.
struct Query {
    Request kind = Request::Other;
    Dialect dialect = Dialect::Legacy;
    // The challenge a Steam request carried: NO_CHALLENGE for none (an info request
    // without one, or players and rules asking for one).
    std::uint32_t challenge = NO_CHALLENGE;
};

// The legacy commands are read as servers read them: the first word of the text after the
// prefix, up to a zero byte, is "details", "players" or "rules" ("details \n\n ",
// "details\0" and "details" alike). The Steam requests are recognised only as the exact
// datagrams, so a client that sends one byte too many or too few gets no answer and shows
// up in the log: the 'T' info request (25 bytes, 29 with a challenge) and the 'U' players
// and 'V' rules requests with their challenge (9 bytes).
Query recognizeRequest(std::span<const std::uint8_t> datagram);

const char* requestName(Request kind);

struct DetailsInfo {
    std::string address; // "ip:port" as the server reports itself
    std::string name;
    std::string map;
    std::string gameDir;
    std::string description;
    std::uint8_t players = 0;
    std::uint8_t maxPlayers = 0;
    std::uint8_t protocol = 48;
    std::uint8_t serverType = 'd';
    std::uint8_t os = 'l';
    std::uint8_t password = 0;
    // The Steam 'I' reply only:
    std::uint16_t appId = 10;
    std::uint8_t bots = 0;
    std::uint8_t vac = 0;
    std::string version = "1.1.2.7/Stdio";
    std::uint16_t gamePort = 27015; // in the extra data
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

// The legacy details reply, 'm'; older Steam servers answer the info request with it too.
Datagram encodeDetails(const DetailsInfo& details, const Faults& faults = {});
// The Steam info reply, 'I' (no address field; an app id, bots, visibility and VAC, the
// version, and the extra data with the game port).
Datagram encodeInfo(const DetailsInfo& details, const Faults& faults = {});
Datagram encodePlayers(std::span<const PlayerInfo> players, const Faults& faults = {});
Datagram encodeRules(std::span<const RuleInfo> rules, const Faults& faults = {});
Datagram encodeBan(std::string_view message);
// The Steam challenge reply, 'A': the client sends its request again with these 4 bytes.
Datagram encodeChallenge(std::uint32_t challenge);

// How a long Steam reply is split. Every piece starts with FE FF FF FF (-2 as a
// little-endian number) and the request id (32-bit little-endian); then
// - HalfLife: a byte with the piece number in its high nibble and the count in its low one;
// - Source: the count, the number and the piece size (16-bit little-endian);
// - SourceCompressed: as Source, with the id's high bit set; the pieces carry the reply's
//   length and CRC32 (32-bit little-endian each) and then the reply compressed with bzip2.
// Then at most `pieceSize` bytes of what is split.
enum class SplitForm { HalfLife, Source, SourceCompressed };

// Splits a reply into pieces of `form`. A reply that would need more than MAX_PIECES pieces
// of the Half-Life form (MAX_SOURCE_PIECES of the Source one) goes out in that many larger
// ones; one that fits in a single piece is returned whole, unsplit (compressed or not).
inline constexpr std::size_t MAX_PIECES = 15;
inline constexpr std::size_t MAX_SOURCE_PIECES = 255;
std::vector<Datagram> splitReply(const Datagram& reply, std::size_t pieceSize,
                                 std::uint32_t requestId, SplitForm form = SplitForm::HalfLife);

// The filler byte at an offset of an oversize reply: a repeating A..Z run, so a reader can
// tell where a cut datagram ended.
std::uint8_t paddingByte(std::size_t offset);

} // namespace testserver

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane {

// The type byte at offset 4 of a reply.
inline constexpr std::uint8_t REPLY_DETAILS = 'm';
inline constexpr std::uint8_t REPLY_PLAYERS = 'D';
inline constexpr std::uint8_t REPLY_RULES = 'E';
inline constexpr std::uint8_t REPLY_BANNED = 'l';

// The readers below see a reply as a 1024-byte reply area: bytes past the end of the
// given span, up to the end of the area, read as zero, and nothing past the area is ever
// read, whatever the bytes say. A string walk stops at offset 1023 at the latest: a
// string that runs up to there is cut before that offset, and the fields after it lie
// past the area, so they read as empty or zero.

std::uint8_t replyType(std::span<const std::uint8_t> reply);

struct DetailsReply {
    std::string serverAddress;
    std::string name;
    std::string map;
    std::string gameDir;
    std::string description;
    int players = 0;     // signed byte in the legacy form, unsigned in the Steam one
    int maxPlayers = 0;  // as `players`
    int bots = 0;        // the Steam form only, unsigned
    char serverType = 0; // 'd' for a dedicated server
    char os = 0;         // 'w' for a Windows server
    int passworded = 0;  // signed byte, non-zero: the server wants a password
};

DetailsReply readDetailsReply(std::span<const std::uint8_t> reply);

// The Steam form of the details, type 'I': protocol byte; name, map, folder and game;
// a 16-bit app id; players, maximum and bots; server type ('d', 'l', 'p'); environment
// ('l', 'w', 'm', 'o'); visibility (1: a password); VAC. Read into the same fields as
// the legacy form: the folder is the game directory, the environment the OS byte, the
// visibility the password flag; there is no server address. Its counts are unsigned
// bytes, where the legacy form's are signed.
DetailsReply readInfoReply(std::span<const std::uint8_t> reply);

// The number a challenge reply (type 'A') gives to send back; none for a datagram too
// short to hold it.
std::optional<std::uint32_t> readChallenge(std::span<const std::uint8_t> reply);

struct PlayerRecord {
    std::string name;
    std::int32_t score = 0;
    float seconds = 0;
};

struct PlayersReply {
    int listed = 0;                    // the count byte as the server wrote it
    std::vector<PlayerRecord> players; // the records that fit in the area, at most `listed`
};

// How the players reply's count byte reads: signed in the legacy dialect, as it always
// was; unsigned in the Steam one, as the protocol has it (150 players are 150, not -106).
enum class CountByte { Signed, Unsigned };

// `area`: the area's length, REPLY_SIZE (1024) but for the Steam form's joined replies.
PlayersReply readPlayersReply(std::span<const std::uint8_t> reply, std::size_t area = 1024,
                              CountByte count = CountByte::Signed);

struct RuleRecord {
    std::string name;
    std::string value;
};

struct RulesReply {
    int listed = 0;                // the 16-bit count as the server wrote it
    std::vector<RuleRecord> rules; // the records that fit in the area, at most `listed`
};

RulesReply readRulesReply(std::span<const std::uint8_t> reply, std::size_t area = 1024);

// The area a reply joined from pieces is read in: the whole of it, or REPLY_SIZE for a
// shorter one.
std::size_t wholeReplyArea(std::span<const std::uint8_t> reply);

} // namespace orvane

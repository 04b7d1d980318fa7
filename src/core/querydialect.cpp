/*
 * Implements the two dialects over the shared reply readers. The legacy one copies fixed request
 * bytes and sorts replies by their type byte. The Steam one builds its requests, adds the info 'I'
 * and challenge 'A' types, and leaves every other type to the legacy sorting. Each dialect is a
 * function-local static handed out by reference, and dialectOf picks one by the request's form.
 */
#include "querydialect.h"

#include <algorithm>

namespace orvane {

std::vector<std::uint8_t> LegacyDialect::request(QueryKind kind) const {
    const std::span<const std::uint8_t> bytes = queryDatagram(kind);
    return {bytes.begin(), bytes.end()};
}

namespace {

// Every whole reply starts with four 0xFF bytes; anything else (a piece of a split reply,
// garbage) is none, whatever its fifth byte says. A datagram too short to hold the type
// byte is none either.
bool hasReplyPrefix(std::span<const std::uint8_t> datagram) {
    return datagram.size() >= 5 && std::all_of(datagram.begin(), datagram.begin() + 4,
                                               [](std::uint8_t b) { return b == 0xFF; });
}

constexpr std::uint8_t REPLY_INFO = 'I';
constexpr std::uint8_t REPLY_CHALLENGE = 'A';

} // namespace

ReplyKind LegacyDialect::classify(std::span<const std::uint8_t> datagram) const {
    if (!hasReplyPrefix(datagram))
        return ReplyKind::Unknown;
    // The prefix check has already proved five bytes, so this is the real type byte and never
    // replyType's zero fallback.
    switch (replyType(datagram)) {
    case REPLY_DETAILS:
        return ReplyKind::Details;
    case REPLY_PLAYERS:
        return ReplyKind::Players;
    case REPLY_RULES:
        return ReplyKind::Rules;
    case REPLY_BANNED:
        return ReplyKind::Banned;
    default:
        return ReplyKind::Unknown;
    }
}

DetailsReply LegacyDialect::readDetails(std::span<const std::uint8_t> datagram) const {
    return readDetailsReply(datagram);
}

PlayersReply LegacyDialect::readPlayers(std::span<const std::uint8_t> datagram) const {
    return readPlayersReply(datagram);
}

RulesReply LegacyDialect::readRules(std::span<const std::uint8_t> datagram) const {
    return readRulesReply(datagram);
}

const QueryDialect& legacyDialect() {
    static const LegacyDialect dialect;
    return dialect;
}

std::vector<std::uint8_t> SteamDialect::request(QueryKind kind) const {
    return steamQueryDatagram(kind);
}

ReplyKind SteamDialect::classify(std::span<const std::uint8_t> datagram) const {
    if (!hasReplyPrefix(datagram))
        return ReplyKind::Unknown;
    switch (replyType(datagram)) {
    case REPLY_INFO:
        return ReplyKind::Details;
    case REPLY_CHALLENGE:
        // The challenge number sits at offsets 5 to 8; a challenge too short to hold it counts as
        // unknown.
        return datagram.size() >= 9 ? ReplyKind::Challenge : ReplyKind::Unknown;
    default:
        // Legacy types such as 'm', 'D', 'E' and 'l' are sorted exactly as the legacy dialect
        // sorts them.
        return legacyDialect().classify(datagram);
    }
}

DetailsReply SteamDialect::readDetails(std::span<const std::uint8_t> datagram) const {
    // An 'I' reply has no server address string and a protocol byte first, so it needs its own
    // reader; any other type is read in the legacy layout.
    return replyType(datagram) == REPLY_INFO ? readInfoReply(datagram) : readDetailsReply(datagram);
}

// Players and rules may come in pieces; joined, they are read whole.
PlayersReply SteamDialect::readPlayers(std::span<const std::uint8_t> datagram) const {
    // A joined reply longer than 1024 bytes is read to its end; a shorter one still reads as a
    // zero-padded 1024-byte area.
    return readPlayersReply(datagram, wholeReplyArea(datagram), CountByte::Unsigned);
}

RulesReply SteamDialect::readRules(std::span<const std::uint8_t> datagram) const {
    return readRulesReply(datagram, wholeReplyArea(datagram));
}

const QueryDialect& steamDialect() {
    static const SteamDialect dialect;
    return dialect;
}

const QueryDialect& dialectOf(QueryForm form) {
    return form == QueryForm::Steam ? steamDialect() : legacyDialect();
}

} // namespace orvane

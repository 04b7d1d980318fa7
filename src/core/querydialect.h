#pragma once

#include "queries.h"
#include "replyreaders.h"

#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

// What a reply carries. A challenge asks for the request again, with its number.
enum class ReplyKind { Details, Players, Rules, Banned, Challenge, Unknown };

// Builds a query protocol's requests and reads its replies. The refresh cycles, serial
// refresh, resolvers, discovery and the players/rules queries only go through this, so
// another protocol dialect plugs in beside the legacy one.
class QueryDialect {
public:
    virtual ~QueryDialect() = default;
    // The request datagram, exactly as it goes on the wire.
    virtual std::vector<std::uint8_t> request(QueryKind kind) const = 0;
    // What a received datagram carries; the legacy dialect goes by the type byte at offset 4.
    virtual ReplyKind classify(std::span<const std::uint8_t> datagram) const = 0;
    virtual DetailsReply readDetails(std::span<const std::uint8_t> datagram) const = 0;
    virtual PlayersReply readPlayers(std::span<const std::uint8_t> datagram) const = 0;
    virtual RulesReply readRules(std::span<const std::uint8_t> datagram) const = 0;
};

// The Half-Life out-of-band queries: one datagram asks, one datagram answers, and the
// answer's type byte at offset 4 says what it carries.
class LegacyDialect final : public QueryDialect {
public:
    std::vector<std::uint8_t> request(QueryKind kind) const override;
    ReplyKind classify(std::span<const std::uint8_t> datagram) const override;
    DetailsReply readDetails(std::span<const std::uint8_t> datagram) const override;
    PlayersReply readPlayers(std::span<const std::uint8_t> datagram) const override;
    RulesReply readRules(std::span<const std::uint8_t> datagram) const override;
};

// The queries of the Steam version of the dedicated server: the "TSource Engine Query"
// info request and the challenge-bearing players and rules requests. Its replies are
// the info reply 'I' or, from older servers, the legacy details 'm'; the players and
// rules replies have the legacy layouts; a challenge 'A' asks for the request again. It
// reads the legacy replies too, so it reads whatever either form brings; the players
// count byte it reads unsigned, as the protocol has it.
class SteamDialect final : public QueryDialect {
public:
    std::vector<std::uint8_t> request(QueryKind kind) const override;
    ReplyKind classify(std::span<const std::uint8_t> datagram) const override;
    DetailsReply readDetails(std::span<const std::uint8_t> datagram) const override;
    PlayersReply readPlayers(std::span<const std::uint8_t> datagram) const override;
    RulesReply readRules(std::span<const std::uint8_t> datagram) const override;
};

// One shared instance each: the dialects hold no state.
const QueryDialect& legacyDialect();
const QueryDialect& steamDialect();
// The dialect that reads a reply to a request of `form`.
const QueryDialect& dialectOf(QueryForm form);

} // namespace orvane

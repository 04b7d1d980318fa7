#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvane {

enum class QueryKind { Details, Players, Rules };

// The two forms of the queries: the legacy out-of-band commands, and the form the Steam
// version of the dedicated server answers.
enum class QueryForm : std::uint8_t { Legacy, Steam };

// The forms a server is asked in: one of them, or both while it is not known which one
// it answers.
struct AskedForms {
    bool legacy = true;
    bool steam = false;
    friend bool operator==(AskedForms, AskedForms) = default;
};

// The request datagram of a kind, byte for byte as it goes on the wire: four 0xFF bytes
// and the command text, without a terminator.
std::span<const std::uint8_t> queryDatagram(QueryKind kind);

// The same requests in the form the Steam version of the dedicated server answers: the
// info request "TSource Engine Query" with its zero byte (and the server's challenge
// after it once one came), the players and rules requests with a challenge, four 0xFF
// bytes while none is known.
std::vector<std::uint8_t> steamQueryDatagram(QueryKind kind,
                                             std::optional<std::uint32_t> challenge = {});

} // namespace orvane

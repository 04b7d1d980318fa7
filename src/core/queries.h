#pragma once

#include <cstdint>
#include <span>

namespace orvane {

enum class QueryKind { Details, Players, Rules };

// The request datagram of a kind, byte for byte as it goes on the wire: four 0xFF bytes
// and the command text, without a terminator.
std::span<const std::uint8_t> queryDatagram(QueryKind kind);

} // namespace orvane

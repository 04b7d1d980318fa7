#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvane {

// Every datagram the program keeps or reads is held in an area of this size; a longer
// datagram is cut to it and a shorter one leaves the rest of the area zero.
constexpr std::size_t REPLY_SIZE = 1024;

using ReplyArea = std::array<std::uint8_t, REPLY_SIZE>;

// The part of a datagram an area keeps: its first REPLY_SIZE bytes.
inline std::span<const std::uint8_t> detailsArea(std::span<const std::uint8_t> datagram) {
    return datagram.first(datagram.size() < REPLY_SIZE ? datagram.size() : REPLY_SIZE);
}

// Replaces the whole area with the datagram's first REPLY_SIZE bytes, zero after them.
void storeReply(ReplyArea& area, std::span<const std::uint8_t> datagram);

} // namespace orvane

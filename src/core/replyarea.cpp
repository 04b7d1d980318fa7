/*
 * Copies a datagram into a fixed reply area, cutting it at REPLY_SIZE bytes and zeroing the rest.
 */
#include "replyarea.h"

#include <algorithm>

namespace orvane {

void storeReply(ReplyArea& area, std::span<const std::uint8_t> datagram) {
    const std::size_t kept = std::min(datagram.size(), area.size());
    std::copy_n(datagram.begin(), kept, area.begin());
    std::fill(area.begin() + static_cast<std::ptrdiff_t>(kept), area.end(), std::uint8_t{0});
}

} // namespace orvane

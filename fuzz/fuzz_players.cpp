#include "core/replyreaders.h"

#include <algorithm>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const orvane::PlayersReply reply = orvane::readPlayersReply(std::span(data, size));
    // A record takes at least 10 bytes of the area after offset 6.
    std::size_t used = 0;
    for (const orvane::PlayerRecord& player : reply.players)
        used += player.name.size() + 10;
    if (used > 1024 - 6 || static_cast<int>(reply.players.size()) > std::max(reply.listed, 0))
        __builtin_trap();
    return 0;
}

#include "core/querydialect.h"
#include "core/replyreaders.h"

#include <cstdint>
#include <span>

// The Steam info reply, and the dialect's reading of any datagram as the dispatcher does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    const orvane::DetailsReply info = orvane::readInfoReply(datagram);
    // Every string comes from offsets 6 to 1022: a walk never takes the area's last byte.
    const std::size_t total =
        info.name.size() + info.map.size() + info.gameDir.size() + info.description.size();
    if (total > 1023 - 6)
        __builtin_trap();
    const orvane::QueryDialect& dialect = orvane::steamDialect();
    switch (dialect.classify(datagram)) {
    case orvane::ReplyKind::Details:
        dialect.readDetails(datagram);
        break;
    case orvane::ReplyKind::Challenge:
        if (!orvane::readChallenge(datagram))
            __builtin_trap();
        break;
    default:
        break;
    }
    return 0;
}

#include "core/replyreaders.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const orvane::DetailsReply details = orvane::readDetailsReply(std::span(data, size));
    // Every string comes from offsets 5 to 1022: a walk never takes the area's last byte.
    const std::size_t total = details.serverAddress.size() + details.name.size() +
                              details.map.size() + details.gameDir.size() +
                              details.description.size();
    if (total > 1023 - 5)
        __builtin_trap();
    return 0;
}

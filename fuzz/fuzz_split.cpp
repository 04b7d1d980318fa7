#include "core/splitreplies.h"

#include <cstdint>
#include <span>
#include <string>

// A stream of datagrams from a few senders, each prefixed by a byte that picks the sender
// and a byte of time: whatever comes, the joiner stays within its bounds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvane::SplitReassembler joiner;
    std::uint32_t now = 0;
    std::size_t pos = 0;
    while (pos + 3 <= size) {
        const std::string sender = "127.0.0." + std::to_string(data[pos] % 4) + ":27015";
        now += data[pos + 1] * 16u;
        const std::size_t length = data[pos + 2];
        pos += 3;
        const std::size_t take = length < size - pos ? length : size - pos;
        if (const auto whole = joiner.take(sender, std::span(data + pos, take), now))
            if (whole->size() > orvane::SplitReassembler::MAX_BYTES)
                __builtin_trap();
        if (joiner.pending() > orvane::SplitReassembler::MAX_PENDING)
            __builtin_trap();
        pos += take;
    }
    return 0;
}

#include "core/querydialect.h"
#include "core/splitreplies.h"

#include <cstdint>
#include <span>
#include <string>

// A stream of datagrams from a few senders, each led by a byte that picks the sender, a
// byte of time and its length as 16 bits, low byte first: whatever comes, the joiner stays
// within its bounds, in either header layout and compressed, and a joined reply reads
// within its area.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvane::SplitReassembler joiner;
    std::uint32_t now = 0;
    std::size_t pos = 0;
    while (pos + 4 <= size) {
        const std::string sender = "127.0.0." + std::to_string(data[pos] % 4) + ":27015";
        now += data[pos + 1] * 16u;
        const std::size_t length = data[pos + 2] | std::size_t{data[pos + 3]} << 8;
        pos += 4;
        const std::size_t take = length < size - pos ? length : size - pos;
        if (const auto whole = joiner.take(sender, std::span(data + pos, take), now)) {
            if (whole->size() > orvane::SplitReassembler::MAX_BYTES)
                __builtin_trap();
            // Every record takes two bytes of the area at least.
            const std::size_t area = orvane::wholeReplyArea(*whole);
            const orvane::QueryDialect& steam = orvane::steamDialect();
            switch (steam.classify(*whole)) {
            case orvane::ReplyKind::Players:
                if (steam.readPlayers(*whole).players.size() > area / 2)
                    __builtin_trap();
                break;
            case orvane::ReplyKind::Rules:
                if (steam.readRules(*whole).rules.size() > area / 2)
                    __builtin_trap();
                break;
            default:
                break;
            }
        }
        if (joiner.pending() > orvane::SplitReassembler::MAX_PENDING)
            __builtin_trap();
        pos += take;
    }
    return 0;
}

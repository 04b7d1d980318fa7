#include "internet/masterprotocol.h"

#include <cstdint>
#include <span>

// A reply from the master: whatever comes, the reader takes only whole entries, stops at
// the end-of-list entry, and never lists more than the reply holds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto page = orvane::readMasterPage(std::span(data, size));
    if (!page)
        return 0;
    if (size < 6 || (size - 6) % 6 != 0 || page->entries.size() > (size - 6) / 6)
        __builtin_trap();
    for (const orvane::MasterAddress& entry : page->entries) {
        if (entry == orvane::LIST_START)
            __builtin_trap();
        orvane::mayAskListedServer(entry, data[0] << 24 | data[size - 1]);
    }
    return 0;
}

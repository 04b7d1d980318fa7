#pragma once

#include <cstdint>

namespace orvane {

// splitmix64's finaliser: every bit of a key reaches the low bits a table index takes, so
// the flat tables keyed by address bytes stay evenly filled.
constexpr std::uint64_t spreadKey(std::uint64_t key) {
    key ^= key >> 30;
    key *= 0xbf58476d1ce4e5b9ull;
    key ^= key >> 27;
    key *= 0x94d049bb133111ebull;
    key ^= key >> 31;
    return key;
}

} // namespace orvane

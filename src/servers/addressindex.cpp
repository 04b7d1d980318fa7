/*
 * Keys addresses as 64-bit numbers in an open-addressing table with linear probing. A dotted
 * address packs its four bytes and port and sets bit 62. Other text is hashed with bit 62 cleared
 * and bit 63 set, so the two kinds never share a key and no key is 0, the empty slot. A slot holds
 * a key's first and last row, and next_ chains the rows in between, so add appends in constant
 * time.
 */
#include "addressindex.h"

#include "core/spreadkey.h"

#include <charconv>
#include <functional>
#include <optional>

namespace orvane {

namespace {

constexpr std::uint64_t DOTTED = 1ull << 62;
constexpr std::uint64_t OTHER = 1ull << 63;

// The six bytes of "a.b.c.d:port" written in decimal, or none.
std::optional<std::uint64_t> dottedBytes(std::string_view text) {
    std::uint64_t bytes = 0;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (int part = 0; part < 5; ++part) {
        unsigned value = 0;
        const auto [after, error] = std::from_chars(at, end, value);
        if (error != std::errc{} || after == at || value > (part < 4 ? 255u : 65535u))
            return std::nullopt;
        bytes = bytes << (part < 4 ? 8 : 16) | value;
        at = after;
        if (part < 4) {
            if (at == end || *at != (part < 3 ? '.' : ':'))
                return std::nullopt;
            ++at;
        }
    }
    if (at != end)
        return std::nullopt;
    return bytes;
}

} // namespace

std::uint64_t AddressIndex::keyOf(std::string_view address) {
    if (const std::optional<std::uint64_t> bytes = dottedBytes(address))
        return *bytes | DOTTED;
    return (std::hash<std::string_view>{}(address) & ~DOTTED) | OTHER;
}

void AddressIndex::clear() {
    slots_.clear();
    next_.clear();
    shared_.clear();
    used_ = 0;
}

std::size_t AddressIndex::slotOf(std::uint64_t key) const {
    // The size is a power of two (64, doubled by grow), so the mask wraps the probe. The half-full
    // rule leaves an empty slot to end it.
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = spreadKey(key) & mask;
    while (slots_[i].key != key && slots_[i].key != 0)
        i = (i + 1) & mask;
    return i;
}

void AddressIndex::grow() {
    // Every key is probed in again, since slots depend on the mask.
    std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
    old.swap(slots_);
    for (const Slot& slot : old)
        if (slot.key != 0)
            slots_[slotOf(slot.key)] = slot;
}

void AddressIndex::add(std::uint64_t key, int row) {
    // At most half full, so a probe ends soon.
    if (2 * (used_ + 1) > slots_.size())
        grow();
    if (next_.size() <= std::size_t(row)) {
        // Rows between the last one added and `row` get no successor and read as sharing.
        next_.resize(std::size_t(row) + 1, -1);
        shared_.resize(std::size_t(row) + 1, 1);
    }
    next_[std::size_t(row)] = -1;
    shared_[std::size_t(row)] = 0;
    Slot& slot = slots_[slotOf(key)];
    if (slot.key == 0) {
        slot = {key, row, row};
        ++used_;
        return;
    }
    // Every row under the key shares it: the first is marked with the second, the
    // others as they come.
    shared_[std::size_t(slot.first)] = 1;
    shared_[std::size_t(row)] = 1;
    next_[std::size_t(slot.last)] = row;
    slot.last = row;
}

int AddressIndex::firstRow(std::uint64_t key) const {
    // slotOf needs a table, and an index never added to has none.
    if (slots_.empty())
        return -1;
    const Slot& slot = slots_[slotOf(key)];
    return slot.key == key ? slot.first : -1;
}

} // namespace orvane

/*
 * Parses integers as sscanf's %i does, without the C library. It skips blanks, takes a sign and a
 * base prefix, then adds up digits in 64 bits, where the magnitude stops growing at 2^63. The
 * saturated value is mapped to the long range and then narrowed to int. scanIntegerList chains
 * such scans, with one comma between each pair.
 */
#include "scaninteger.h"

#include <cstdint>
#include <limits>

namespace orvane {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // This is above 16, so in the bases used here any character that is not a digit ends the digit
    // loop.
    return 99;
}

} // namespace

std::optional<ScannedInteger> scanInteger(std::string_view text, std::size_t pos, int base) {
    std::size_t i = pos;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool sawDigit = false;
    if (base == 0) {
        base = 10;
        if (i < text.size() && text[i] == '0') {
            // The leading 0 is a digit on its own, so "09" yields 0 with its end just after the 0,
            // because '9' is no octal digit.
            sawDigit = true;
            ++i;
            if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
                base = 16;
                ++i;
            } else {
                base = 8;
            }
        }
    }
    // strtol's range: LONG_MAX for positive overflow, LONG_MIN for negative.
    constexpr std::uint64_t cap = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text[i]);
        if (digit >= base)
            break;
        sawDigit = true;
        const auto d = static_cast<std::uint64_t>(digit);
        // Growth is allowed only while magnitude * base + d stays at or below 2^63; past that the
        // magnitude is pinned at cap and stays there for every later digit.
        magnitude = magnitude > (cap - d) / static_cast<std::uint64_t>(base)
                        ? cap
                        : magnitude * static_cast<std::uint64_t>(base) + d;
    }
    if (!sawDigit)
        return std::nullopt;
    std::int64_t value;
    if (negative)
        value = magnitude >= cap ? std::numeric_limits<std::int64_t>::min()
                                 : -static_cast<std::int64_t>(magnitude);
    else
        value = magnitude >= cap ? std::numeric_limits<std::int64_t>::max()
                                 : static_cast<std::int64_t>(magnitude);
    // Only the low 32 bits are kept, so INT64_MAX becomes 0xFFFFFFFF, which reads as -1, and
    // INT64_MIN becomes 0.
    const auto narrowed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
    return ScannedInteger{static_cast<int>(narrowed), i};
}

std::size_t scanIntegerList(std::string_view text, std::span<int> values) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < values.size(); ++n) {
        if (n > 0) {
            // Each later value must follow the comma directly after the previous number; a blank
            // before the comma stops the list, while blanks after it are skipped by scanInteger.
            if (pos >= text.size() || text[pos] != ',')
                return n;
            ++pos;
        }
        const auto scanned = scanInteger(text, pos);
        if (!scanned)
            return n;
        values[n] = scanned->value;
        pos = scanned->end;
    }
    return values.size();
}

} // namespace orvane

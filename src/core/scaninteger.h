#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace orvane {

struct ScannedInteger {
    int value;
    std::size_t end; // position after the characters the conversion took
};

// Reads an integer from `pos` on as sscanf's "%i" does with the C library on Linux:
// leading blanks skipped, an optional sign, then 0x and hexadecimal digits, a leading 0
// and octal digits, or decimal digits. "0x" without a hex digit after it reads as 0 with
// the x taken. A value beyond the long range saturates, and the result is then narrowed
// to int modulo 2^32: the same numbers the old files produced there, without undefined
// behaviour. Nothing readable gives nullopt.
// With `base` 10 only decimal digits are read, as atoi reads them.
std::optional<ScannedInteger> scanInteger(std::string_view text, std::size_t pos = 0, int base = 0);

// Reads "%i,%i,..." into `values`: stops at the first value that cannot be read or the
// first missing comma, leaving the later members as they were. Returns how many were read.
std::size_t scanIntegerList(std::string_view text, std::span<int> values);

} // namespace orvane

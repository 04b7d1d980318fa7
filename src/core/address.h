#pragma once

#include <string>
#include <string_view>

namespace orvane {

constexpr int DEFAULT_PORT = 27015;

// Reads an integer the way the C library's atoi does: leading blanks, an optional sign,
// then decimal digits; anything else gives 0. Values beyond the int range wrap, as the
// long result of the C library is narrowed to int.
int decimalPrefix(std::string_view text);

// Cuts `text` at its first ':' and returns the port written after it, or DEFAULT_PORT
// when there is no colon.
int splitHostPort(std::string& text);

// True if `text` is a dotted numeric IPv4 address (four parts of 1 to 3 digits, each at
// most 255), with or without a port; then `text` becomes host:port, the host exactly as
// written. Otherwise `text` is left alone.
bool makeNumericAddress(std::string& text);

} // namespace orvane

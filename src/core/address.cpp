#include "address.h"

#include <cstdint>
#include <limits>

namespace orvane {

namespace {

// The work buffer of the address check holds 256 characters.
constexpr std::size_t ADDRESS_WORK_MAX = 255;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isNumericHost(std::string_view host) {
    int parts = 0;
    std::size_t partStart = 0;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i < host.size() && host[i] != '.')
            continue;
        const std::string_view part = host.substr(partStart, i - partStart);
        if (part.empty() || part.size() > 3)
            return false;
        int value = 0;
        for (char c : part) {
            if (!isDigit(c))
                return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255)
            return false;
        ++parts;
        partStart = i + 1;
    }
    return parts == 4;
}

} // namespace

int decimalPrefix(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Saturate like strtol, then narrow to int like atoi does.
    constexpr std::uint64_t maxMagnitude = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        magnitude = magnitude > (maxMagnitude - digit) / 10 ? maxMagnitude : magnitude * 10 + digit;
    }
    std::int64_t value;
    if (negative)
        value = magnitude >= maxMagnitude ? std::numeric_limits<std::int64_t>::min()
                                          : -static_cast<std::int64_t>(magnitude);
    else
        value = magnitude >= maxMagnitude ? std::numeric_limits<std::int64_t>::max()
                                          : static_cast<std::int64_t>(magnitude);
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

int splitHostPort(std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return DEFAULT_PORT;
    const int port = decimalPrefix(std::string_view(text).substr(colon + 1));
    text.resize(colon);
    return port;
}

bool makeNumericAddress(std::string& text) {
    std::string host = text.substr(0, ADDRESS_WORK_MAX);
    // A C string ends at its first NUL byte.
    if (const std::size_t nul = host.find('\0'); nul != std::string::npos)
        host.resize(nul);
    const int port = splitHostPort(host);
    if (!isNumericHost(host))
        return false;
    text = host + ':' + std::to_string(port);
    return true;
}

} // namespace orvane

/*
 * Checks and normalises server addresses. makeNumericAddress works on a bounded copy cut at its
 * first NUL and splits off the port with splitHostPort. It then accepts only a four-part dotted
 * decimal host, and rewrites the text as host:port.
 */
#include "address.h"
#include "scaninteger.h"

namespace orvane {

namespace {

// The work buffer of the address check holds 256 characters.
constexpr std::size_t ADDRESS_WORK_MAX = 255;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isNumericHost(std::string_view host) {
    int parts = 0;
    std::size_t partStart = 0;
    // The loop runs one past the end so the last part is checked there like the others.
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i < host.size() && host[i] != '.')
            continue;
        const std::string_view part = host.substr(partStart, i - partStart);
        // "1..2.3" fails on its empty part, "1234.0.0.1" on length; leading zeros such as "01"
        // pass.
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
    // "1.2.3" and "1.2.3.4.5" both fail this count.
    return parts == 4;
}

} // namespace

int decimalPrefix(std::string_view text) {
    const std::optional<ScannedInteger> number = scanInteger(text, 0, 10);
    return number ? number->value : 0;
}

int splitHostPort(std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return DEFAULT_PORT;
    // Text after the colon that does not start as a number gives port 0, not DEFAULT_PORT.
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

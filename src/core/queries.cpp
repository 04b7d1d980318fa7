/*
 * Builds the request datagrams of both query forms. Legacy requests are fixed byte arrays returned
 * as views. Steam requests are assembled per call from the 0xFF header, a command byte and, where
 * the form needs one, a challenge.
 */
#include "queries.h"

namespace orvane {

namespace {

constexpr std::uint8_t DETAILS_REQUEST[] = {0xFF, 0xFF, 0xFF, 0xFF, 'd',  'e',  't', 'a',
                                            'i',  'l',  's',  ' ',  '\n', '\n', ' '};
constexpr std::uint8_t PLAYERS_REQUEST[] = {0xFF, 0xFF, 0xFF, 0xFF, 'p', 'l',
                                            'a',  'y',  'e',  'r',  's'};
constexpr std::uint8_t RULES_REQUEST[] = {0xFF, 0xFF, 0xFF, 0xFF, 'r', 'u', 'l', 'e', 's'};

constexpr char STEAM_INFO_TEXT[] = "Source Engine Query"; // sent with its zero byte

void appendLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Low byte first: 0x11223344 goes out as 44 33 22 11.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

} // namespace

std::vector<std::uint8_t> steamQueryDatagram(QueryKind kind,
                                             std::optional<std::uint32_t> challenge) {
    std::vector<std::uint8_t> out;
    // The longest request at once: a cycle makes one for every server with a challenge.
    out.reserve(4 + 1 + sizeof STEAM_INFO_TEXT + 4);
    // assign replaces the contents but keeps the reserved capacity.
    out.assign({0xFF, 0xFF, 0xFF, 0xFF});
    switch (kind) {
    case QueryKind::Details:
        out.push_back('T');
        // sizeof counts the terminating zero, so the zero byte is sent: 20 bytes of text.
        out.insert(out.end(), STEAM_INFO_TEXT, STEAM_INFO_TEXT + sizeof STEAM_INFO_TEXT);
        if (challenge)
            appendLittleEndian(out, *challenge);
        // The info request gets its challenge only once one is known; without one it ends at the
        // zero byte.
        return out;
    case QueryKind::Players:
        out.push_back('U');
        break;
    case QueryKind::Rules:
        out.push_back('V');
        break;
    }
    // Players and rules always carry four challenge bytes, all 0xFF while none is known.
    appendLittleEndian(out, challenge.value_or(0xFFFFFFFFu));
    return out;
}

std::span<const std::uint8_t> queryDatagram(QueryKind kind) {
    switch (kind) {
    case QueryKind::Details:
        // The spans view static arrays, so they stay valid after return.
        return DETAILS_REQUEST;
    case QueryKind::Players:
        return PLAYERS_REQUEST;
    case QueryKind::Rules:
        return RULES_REQUEST;
    }
    // An out-of-range kind gives an empty span.
    return {};
}

} // namespace orvane

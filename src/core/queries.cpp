#include "queries.h"

namespace orvane {

namespace {

constexpr std::uint8_t DETAILS_REQUEST[] = {0xFF, 0xFF, 0xFF, 0xFF, 'd',  'e',  't', 'a',
                                            'i',  'l',  's',  ' ',  '\n', '\n', ' '};
constexpr std::uint8_t PLAYERS_REQUEST[] = {0xFF, 0xFF, 0xFF, 0xFF, 'p', 'l',
                                            'a',  'y',  'e',  'r',  's'};
constexpr std::uint8_t RULES_REQUEST[] = {0xFF, 0xFF, 0xFF, 0xFF, 'r', 'u', 'l', 'e', 's'};

} // namespace

std::span<const std::uint8_t> queryDatagram(QueryKind kind) {
    switch (kind) {
    case QueryKind::Details:
        return DETAILS_REQUEST;
    case QueryKind::Players:
        return PLAYERS_REQUEST;
    case QueryKind::Rules:
        return RULES_REQUEST;
    }
    return {};
}

} // namespace orvane

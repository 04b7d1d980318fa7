#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvane {

// Logical columns of the server list, in their fixed left-to-right order.
constexpr int COLUMN_ADDRESS = 0;
constexpr int COLUMN_IP_PORT = 1;
constexpr int COLUMN_NAME = 2;
constexpr int COLUMN_MAP = 3;
constexpr int COLUMN_MOD = 4;
constexpr int COLUMN_PLAYERS = 5;
constexpr int COLUMN_PING = 6;
constexpr int COLUMN_AUTOCONNECT = 7;
constexpr int COLUMN_COUNT = 8;

// The header text is also the column's identity inside the list: a position's logical
// column is found by comparing its header with this table.
inline constexpr std::array<std::string_view, COLUMN_COUNT> COLUMN_HEADERS = {
    "Address", "IP:Port", "Server Name", "Map", "Mod", "Players/Max", "Ping", "AutoConnect"};

inline constexpr std::array<int, COLUMN_COUNT> COLUMN_DEFAULT_WIDTHS = {120, 140, 120, 80,
                                                                        80,  80,  60,  90};

constexpr int COLUMN_WIDTH_MIN = 5;
constexpr int COLUMN_WIDTH_MAX = 1600;

struct ColumnState {
    std::int32_t shown = 1; // ignored for COLUMN_ADDRESS, which is always shown
    std::int32_t width = 0; // 0 until first set; replaced by the default when used

    friend bool operator==(const ColumnState&, const ColumnState&) = default;
};

using ColumnTable = std::array<ColumnState, COLUMN_COUNT>;

// Replaces a width outside 5..1600 pixels by the default width of `logical` (0..7) and
// returns it. A column dragged to nothing must not be stored as invisible.
int checkColumnWidth(int& width, int logical);

// checkColumnWidth on the stored width of `logical`: a bad value is repaired in the table
// too, so it is also saved repaired.
int storedColumnWidth(ColumnTable& columnTable, int logical);

} // namespace orvane

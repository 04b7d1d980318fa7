#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvane {

// Logical columns of the server list, in their fixed left-to-right order.
enum ServerColumn : int {
    COLUMN_ADDRESS,
    COLUMN_IP_PORT,
    COLUMN_NAME,
    COLUMN_MAP,
    COLUMN_MOD,
    COLUMN_PLAYERS,
    COLUMN_PING,
    COLUMN_AUTOCONNECT,
    COLUMN_COUNT
};

// What the list, the option panel and the options file know of each column. A new
// column is one entry here and its case in the server list model.
struct ColumnInfo {
    std::string_view header;     // the list's header text
    int defaultWidth;            // pixels
    std::string_view switchText; // its switch in the option panel; none for Address
};

inline constexpr std::array<ColumnInfo, COLUMN_COUNT> COLUMN_INFO = {{
    {"Address", 120, ""},
    {"IP:Port", 140, "IP:Port"},
    {"Server Name", 120, "Server Name"},
    {"Map", 80, "Map"},
    {"Mod", 80, "Mod"},
    {"Players/Max", 80, "Players"},
    {"Ping", 60, "Ping"},
    {"AutoConnect", 90, "Auto Connect"},
}};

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

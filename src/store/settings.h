#pragma once

#include "columns.h"

#include <array>
#include <string>

namespace orvane {

// left, top, right, bottom in pixels
using WindowRect = std::array<int, 4>;

// The options, each named after its key in the options file. A plain copyable value:
// workers are handed copies of what they need instead of reading shared state.
struct Settings {
    // Command line that starts the game; the connect arguments are appended to it.
    std::string HLPATH = "C:\\Sierra\\HalfLife\\hl.exe -game cstrike -console";
    int ADDTOEND = 1;
    // COLUMNS= holds `shown` of logical columns 1..7, COLWIDTH= `width` of 0..7.
    ColumnTable columnTable{};
    int CONFIRM = 1;
    // Auto-connect target: n > 0 players, -p is p percent of the maximum, 0 none.
    int DEFAULT = -50;
    int SERIALMODE = 0;
    int REFRESHTIME = 10; // seconds; 0 refreshes only on command
    int ANIMICONS = 1;
    int SHOWLOCAL = 1;
    int QUITONCON = 0;
    WindowRect WNDPOS{};

    friend bool operator==(const Settings&, const Settings&) = default;
};

// Applied once after both files are read at start-up: a refresh every 1 to 3 seconds (or
// a negative time) would flood the servers, so it becomes 5; 0 stays off.
void fixRefreshTime(Settings& settings);

} // namespace orvane

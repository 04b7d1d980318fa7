#pragma once

#include "columns.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace orvane {

// left, top, right, bottom in pixels
using WindowRect = std::array<int, 4>;
// How the main list is sorted: the logical column and 1 for a descending order; both -1
// for the list's own order.
using ListSort = std::array<int, 2>;

// Which query forms the servers are asked in.
enum QueryDialectChoice : int { QUERY_AUTOMATIC = 0, QUERY_LEGACY_ONLY = 1, QUERY_STEAM_ONLY = 2 };

// The options. A plain copyable value: workers are handed copies of what they need instead
// of reading shared state. Each is stored under a key of OPTION_KEYS below, and the
// constructor gives it the default found there.
struct Settings {
    Settings();

    // Command line that starts the game; the connect arguments are appended to it.
    std::string gamePath;
    int addToEnd{}; // new servers go to the end of the list, or to its top when 0
    // COLUMNS= holds `shown` of logical columns 1..7, COLWIDTH= `width` of 0..7.
    ColumnTable columnTable{};
    int confirmConnect{}; // ask before starting the game
    // Auto-connect target: n > 0 players, -p is p percent of the maximum, 0 none.
    int autoConnectDefault{};
    int serialRefresh{};  // query the rows one after another instead of all at once
    int refreshSeconds{}; // between timed refresh cycles; 0 refreshes only on command
    int animatedIcons{};
    int showLocalServers{};  // local network discovery sends its broadcast
    int quitOnConnect{};     // end the program once the game has been started
    WindowRect windowRect{}; // the main window's normal rectangle
    int queryDialect{};      // a QueryDialectChoice
    ListSort listSort{};
    // The main list's filter: the text looked for (UTF-8), and the kinds of rows hidden.
    std::string filterText;
    int hideEmpty{};
    int hideFull{};
    int hideNotAnswering{};
    int hidePassworded{};
    int showFlags{}; // a country flag before each server name
    int keepHistory{}; // each cycle's players and ping go into the history file

    // The master server, "host:port", and the Internet servers window: its filters, the
    // most addresses a fetch takes, and its size (0 until the user sized it).
    std::string masterServer;
    std::string internetGame;
    std::string internetMap;
    int internetRegion{}; // the request's region byte; 255 for all
    int internetNotEmpty{};
    int internetNotFull{};
    int internetNoPassword{};
    int internetDedicated{};
    int internetSecure{};
    int internetCap{};
    int internetWidth{};
    int internetHeight{};

    // Watching in the background: each refresh cycle also scans for the finder's players.
    int watchPlayers{};
    // What watching tells as desktop notifications: a watched player appearing, the game
    // started by auto-connect, an auto-connect server stopping or coming back, and the
    // players found by the first scan.
    int notifyPlayers{};
    int notifyJoin{};
    int notifyServers{};
    int notifyAtStartup{};

    friend bool operator==(const Settings&, const Settings&) = default;
};

// How a key's value is read and written.
enum class OptionForm {
    Text,               // the rest of the line, without its line feed; written cut to 259
    Integer,            // one integer as "%i" reads it
    AutoConnectDefault, // "%p" for p percent (stored as -p), or a plain player count
    ShownColumns,       // "%i,...": `shown` of logical columns 1..7
    ColumnWidths,       // "%i,...": `width` of logical columns 0..7
    WindowRect,         // "%i,%i,%i,%i": left, top, right, bottom; a size places the window
    QueryDialect,       // one integer as "%i" reads it; any but 1 or 2 is QUERY_AUTOMATIC
    ListSort,           // "%i,%i": a logical column and 0 or 1; anything else is unsorted
};

struct OptionKey {
    std::string_view key; // in capitals, without its '='
    OptionForm form;
    std::variant<std::string Settings::*, int Settings::*, ColumnTable Settings::*,
                 WindowRect Settings::*, ListSort Settings::*>
        field;
    // The default: the text of a Text key; otherwise the value of each integer it holds.
    std::variant<std::string_view, int> initial;
    bool blankLineAfter = false; // written with an empty line after it
    // Written only while off its default, then after the find masks, at the end of the
    // file: a file that leaves it at its default has exactly the lines it had before the
    // key was added.
    bool writtenOnlyWhenChanged = false;
};

// Every setting, in the order the options file lists them. A line fits one key at most,
// so the order does not matter to the reader.
inline constexpr std::array<OptionKey, 38> OPTION_KEYS{{
    {"HLPATH", OptionForm::Text, &Settings::gamePath,
     "C:\\Sierra\\HalfLife\\hl.exe -game cstrike -console", true},
    {"ADDTOEND", OptionForm::Integer, &Settings::addToEnd, 1},
    {"COLUMNS", OptionForm::ShownColumns, &Settings::columnTable, 1},
    // 0 stands for each column's default width until one is set.
    {"COLWIDTH", OptionForm::ColumnWidths, &Settings::columnTable, 0},
    {"CONFIRM", OptionForm::Integer, &Settings::confirmConnect, 1},
    {"DEFAULT", OptionForm::AutoConnectDefault, &Settings::autoConnectDefault, -50},
    {"SERIALMODE", OptionForm::Integer, &Settings::serialRefresh, 0},
    {"REFRESHTIME", OptionForm::Integer, &Settings::refreshSeconds, 10},
    {"ANIMICONS", OptionForm::Integer, &Settings::animatedIcons, 1},
    {"SHOWLOCAL", OptionForm::Integer, &Settings::showLocalServers, 1},
    {"QUITONCON", OptionForm::Integer, &Settings::quitOnConnect, 0},
    {"WNDPOS", OptionForm::WindowRect, &Settings::windowRect, 0},
    {.key = "QUERYDIALECT",
     .form = OptionForm::QueryDialect,
     .field = &Settings::queryDialect,
     .initial = QUERY_AUTOMATIC,
     .writtenOnlyWhenChanged = true},
    {.key = "SORT",
     .form = OptionForm::ListSort,
     .field = &Settings::listSort,
     .initial = -1,
     .writtenOnlyWhenChanged = true},
    {.key = "FILTER",
     .form = OptionForm::Text,
     .field = &Settings::filterText,
     .initial = "",
     .writtenOnlyWhenChanged = true},
    {.key = "HIDEEMPTY",
     .form = OptionForm::Integer,
     .field = &Settings::hideEmpty,
     .initial = 0,
     .writtenOnlyWhenChanged = true},
    {.key = "HIDEFULL",
     .form = OptionForm::Integer,
     .field = &Settings::hideFull,
     .initial = 0,
     .writtenOnlyWhenChanged = true},
    {.key = "HIDENOREPLY",
     .form = OptionForm::Integer,
     .field = &Settings::hideNotAnswering,
     .initial = 0,
     .writtenOnlyWhenChanged = true},
    {.key = "HIDEPASSWORD",
     .form = OptionForm::Integer,
     .field = &Settings::hidePassworded,
     .initial = 0,
     .writtenOnlyWhenChanged = true},
    {.key = "FLAGS",
     .form = OptionForm::Integer,
     .field = &Settings::showFlags,
     .initial = 1,
     .writtenOnlyWhenChanged = true},
    {.key = "WATCH",
     .form = OptionForm::Integer,
     .field = &Settings::watchPlayers,
     .initial = 0,
     .writtenOnlyWhenChanged = true},
    {.key = "NOTIFYPLAYER",
     .form = OptionForm::Integer,
     .field = &Settings::notifyPlayers,
     .initial = 1,
     .writtenOnlyWhenChanged = true},
    {.key = "NOTIFYJOIN",
     .form = OptionForm::Integer,
     .field = &Settings::notifyJoin,
     .initial = 1,
     .writtenOnlyWhenChanged = true},
    {.key = "NOTIFYSERVER",
     .form = OptionForm::Integer,
     .field = &Settings::notifyServers,
     .initial = 1,
     .writtenOnlyWhenChanged = true},
    {.key = "NOTIFYSTARTUP",
     .form = OptionForm::Integer,
     .field = &Settings::notifyAtStartup,
     .initial = 0,
     .writtenOnlyWhenChanged = true},
    {.key = "MASTER",
     .form = OptionForm::Text,
     .field = &Settings::masterServer,
     .initial = "hl2master.steampowered.com:27011",
     .writtenOnlyWhenChanged = true},
    {.key = "INETGAME",
     .form = OptionForm::Text,
     .field = &Settings::internetGame,
     .initial = "cstrike",
     .writtenOnlyWhenChanged = true},
    {.key = "INETMAP",
     .form = OptionForm::Text,
     .field = &Settings::internetMap,
     .initial = "",
     .writtenOnlyWhenChanged = true},
    {.key = "INETREGION",
     .form = OptionForm::Integer,
     .field = &Settings::internetRegion,
     .initial = 255,
     .writtenOnlyWhenChanged = true},
    {.key = "INETNOTEMPTY",
     .form = OptionForm::Integer,
     .field = &Settings::internetNotEmpty,
     .initial = 0,
     .writtenOnlyWhenChanged = true},
    {.key = "INETNOTFULL",
     .form = OptionForm::Integer,
     .field = &Settings::internetNotFull,
     .initial = 0,
     .writtenOnlyWhenChanged = true},
    {.key = "INETNOPASSWORD",
     .form = OptionForm::Integer,
     .field = &Settings::internetNoPassword,
     .initial = 0,
     .writtenOnlyWhenChanged = true},
    {.key = "INETDEDICATED",
     .form = OptionForm::Integer,
     .field = &Settings::internetDedicated,
     .initial = 0,
     .writtenOnlyWhenChanged = true},
    {.key = "INETSECURE",
     .form = OptionForm::Integer,
     .field = &Settings::internetSecure,
     .initial = 0,
     .writtenOnlyWhenChanged = true},
    {.key = "INETCAP",
     .form = OptionForm::Integer,
     .field = &Settings::internetCap,
     .initial = 30000,
     .writtenOnlyWhenChanged = true},
    {.key = "INETWIDTH",
     .form = OptionForm::Integer,
     .field = &Settings::internetWidth,
     .initial = 0,
     .writtenOnlyWhenChanged = true},
    {.key = "INETHEIGHT",
     .form = OptionForm::Integer,
     .field = &Settings::internetHeight,
     .initial = 0,
     .writtenOnlyWhenChanged = true},
    {.key = "KEEPHISTORY",
     .form = OptionForm::Integer,
     .field = &Settings::keepHistory,
     .initial = 1,
     .writtenOnlyWhenChanged = true},
}};

static_assert(std::is_same_v<std::int32_t, int>, "column states are listed as ints");

// The integers behind a key, in the order its line lists them: one for Integer,
// AutoConnectDefault and QueryDialect, the column states for ShownColumns and
// ColumnWidths, the four sides for WindowRect, two for ListSort, none for Text. `S` is
// Settings or const Settings.
template <class S>
requires std::is_same_v<std::remove_const_t<S>, Settings>
auto optionIntegers(const OptionKey& option, S& settings) {
    std::vector<decltype(&settings.addToEnd)> integers;
    switch (option.form) {
    case OptionForm::Text:
        break;
    case OptionForm::Integer:
    case OptionForm::AutoConnectDefault:
    case OptionForm::QueryDialect:
        integers.push_back(&(settings.*std::get<int Settings::*>(option.field)));
        break;
    case OptionForm::ShownColumns:
        for (std::size_t k = 1; k < COLUMN_COUNT; ++k)
            integers.push_back(
                &(settings.*std::get<ColumnTable Settings::*>(option.field))[k].shown);
        break;
    case OptionForm::ColumnWidths:
        for (auto& column : settings.*std::get<ColumnTable Settings::*>(option.field))
            integers.push_back(&column.width);
        break;
    case OptionForm::WindowRect:
        for (auto& side : settings.*std::get<WindowRect Settings::*>(option.field))
            integers.push_back(&side);
        break;
    case OptionForm::ListSort:
        for (auto& part : settings.*std::get<ListSort Settings::*>(option.field))
            integers.push_back(&part);
        break;
    }
    return integers;
}

// Applied once after both files are read at start-up: a refresh every 1 to 3 seconds (or
// a negative time) would flood the servers, so it becomes 5; 0 stays off.
void fixRefreshTime(Settings& settings);

} // namespace orvane

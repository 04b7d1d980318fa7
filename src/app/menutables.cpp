/*
 * Holds every menu of the program as constant tables of MenuEntry, where each item is a
 * ProgramActions member, a nullptr separator or a nested MenuTable. The accessor functions at the
 * end hand these arrays out as spans. buildMenu and the main window's menu bar walk those spans in
 * order, adding an action, a submenu or a separator for each entry. The tables are constexpr
 * arrays with static storage, so the spans they return stay valid for the whole run.
 */
#include "menutables.h"

namespace orvane {

namespace {

using A = ProgramActions;

// A nullptr here goes through the member-pointer constructor and gives an entry with neither
// action nor submenu, which addEntries turns into a separator.
constexpr MenuEntry CONTROL_MENU[] = {
    &A::addServer, &A::deleteServer, &A::editServer,      nullptr, &A::refresh, &A::internetServers,
    nullptr,       &A::gamePath,     &A::connectToServer, nullptr, &A::exit,
};

constexpr MenuEntry VIEW_MENU[] = {
    &A::serverInfo, &A::findPlayers,      nullptr,
    &A::selectAll,  &A::moveUp,           &A::moveDown,
    nullptr,        &A::showFilter,       &A::hideEmpty,
    &A::hideFull,   &A::hideNotAnswering, &A::hidePassworded,
    nullptr,        &A::countryFlags,
};

constexpr MenuEntry QUERY_PROTOCOL_MENU[] = {
    &A::queryAutomatic,
    &A::queryLegacyOnly,
    &A::querySteamOnly,
};

// A MenuEntry keeps this table's address, so it must be declared before the menu that nests it;
// its namespace-scope constexpr storage makes that address a constant.
constexpr MenuTable QUERY_PROTOCOL{"Query Protocol", QUERY_PROTOCOL_MENU};

constexpr MenuEntry NOTIFY_MENU[] = {
    &A::notifyPlayers, &A::notifyJoin, &A::notifyServers, nullptr, &A::notifyAtStartup,
};

constexpr MenuTable NOTIFY{"Notify", NOTIFY_MENU};

// NOTIFY and QUERY_PROTOCOL convert through the MenuTable constructor, so they become submenus
// under their titles rather than actions.
constexpr MenuEntry OPTIONS_MENU[] = {
    &A::addToEnd,
    &A::confirmConnect,
    &A::serialRefresh,
    &A::animatedIcons,
    &A::showLocalServers,
    &A::quitOnConnect,
    nullptr,
    &A::watchPlayers,
    NOTIFY,
    nullptr,
    &A::setPlayers,
    &A::setRefreshTime,
    &A::columns,
    nullptr,
    &A::keepHistory,
    &A::clearHistory,
    nullptr,
    QUERY_PROTOCOL,
};

constexpr MenuEntry HELP_MENU[] = {
    &A::about,
};

// Each table becomes one top-level menu, in this order, and buildMenuBar turns on tooltips for
// each of them.
constexpr MenuTable MENU_BAR[] = {
    {"Control", CONTROL_MENU},
    {"View", VIEW_MENU},
    {"Options", OPTIONS_MENU},
    {"Orvane", HELP_MENU},
};

constexpr MenuEntry MAIN_LIST_POPUP[] = {
    &A::serverInfo, nullptr, &A::connectFromList, nullptr, &A::addServer, &A::deleteServer,
    &A::editServer, nullptr, &A::autoConnect,
};

constexpr MenuEntry TRAY_POPUP[] = {
    &A::showMonitor,
    &A::trayServerInfo,
    nullptr,
    &A::exit,
};

constexpr MenuEntry INFO_SERVER_POPUP[] = {
    &A::infoConnect,
    &A::infoRefresh,
};

constexpr MenuEntry INFO_TABLE_POPUP[] = {
    &A::copyToClipboard,
};

constexpr MenuEntry FINDER_MASK_POPUP[] = {
    &A::findAddMask,
    &A::findDeleteMasks,
    nullptr,
    &A::findEditMask,
};

constexpr MenuEntry FINDER_FOUND_POPUP[] = {
    &A::findConnect,
    &A::findServerInfo,
    nullptr,
    &A::findRefresh,
};

constexpr MenuEntry INTERNET_LIST_POPUP[] = {
    &A::internetAddToList,
};

} // namespace

// The span takes its size from the array type, so adding entries to a table needs no count kept
// elsewhere.
std::span<const MenuTable> mainMenuBar() {
    return MENU_BAR;
}
std::span<const MenuEntry> mainListPopup() {
    return MAIN_LIST_POPUP;
}
std::span<const MenuEntry> trayPopup() {
    return TRAY_POPUP;
}
std::span<const MenuEntry> infoServerPopup() {
    return INFO_SERVER_POPUP;
}
std::span<const MenuEntry> infoTablePopup() {
    return INFO_TABLE_POPUP;
}
std::span<const MenuEntry> finderMaskPopup() {
    return FINDER_MASK_POPUP;
}
std::span<const MenuEntry> finderFoundPopup() {
    return FINDER_FOUND_POPUP;
}
std::span<const MenuEntry> internetListPopup() {
    return INTERNET_LIST_POPUP;
}

} // namespace orvane

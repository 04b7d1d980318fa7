#pragma once

#include "actions.h"

#include <span>

namespace orvane {

struct MenuTable;

// One item of a menu: an action, a submenu, or a separator when it holds neither. Tables
// list an action by its member and a separator as nullptr.
struct MenuEntry {
    constexpr MenuEntry(QAction* ProgramActions::*action) : action(action) {}
    constexpr MenuEntry(const MenuTable& submenu) : submenu(&submenu) {}

    QAction* ProgramActions::*action = nullptr;
    const MenuTable* submenu = nullptr;
};

// A menu as the items it lists, in order.
struct MenuTable {
    const char* title;
    std::span<const MenuEntry> entries;
};

// The main window's menu bar, in order.
std::span<const MenuTable> mainMenuBar();
// The pop-up menus shown on the server list and on the notification-area icon.
std::span<const MenuEntry> mainListPopup();
std::span<const MenuEntry> trayPopup();
// The server info window's pop-up menus: "Players" on its server list, "Clipboard" on its
// player and rules tables.
std::span<const MenuEntry> infoServerPopup();
std::span<const MenuEntry> infoTablePopup();
// The player finder's "Mask" and "Find" pop-ups.
std::span<const MenuEntry> finderMaskPopup();
std::span<const MenuEntry> finderFoundPopup();
// The Internet servers window's pop-up on its list.
std::span<const MenuEntry> internetListPopup();

} // namespace orvane

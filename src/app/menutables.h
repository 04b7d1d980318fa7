#pragma once

#include "actions.h"

#include <span>

namespace orvane {

// A menu as the actions it lists, in order; a null entry is a separator.
using MenuEntry = QAction* ProgramActions::*;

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

} // namespace orvane

#pragma once

#include <QKeySequence>

#include <span>

namespace orvane {

// One menu item: its command and its text; command 0 is a separator. A tab in the text
// puts the shortcut text after it, right-aligned.
struct MenuItem {
    int command;
    const char* text;
};

struct PopupMenu {
    const char* title;
    std::span<const MenuItem> items;
};

// The main window's menu bar, in order.
std::span<const PopupMenu> mainMenuBar();
// The pop-up menus shown on the server list and on the notification-area icon.
std::span<const MenuItem> mainListPopup();
std::span<const MenuItem> trayPopup();

// The accelerator table: keys that reach the main window from any of the windows.
struct Accelerator {
    QKeyCombination keys;
    int command;
};
std::span<const Accelerator> accelerators();

} // namespace orvane

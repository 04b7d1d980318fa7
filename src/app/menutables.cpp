#include "menutables.h"
#include "commandids.h"

namespace orvane {

namespace {

constexpr MenuItem CONTROL_MENU[] = {
    {CMD_ADD_SERVER, "Add server\tCtrl+Ins"},
    {CMD_DELETE_SERVER, "Delete server\tCtrl+Del"},
    {CMD_EDIT, "Edit...\tF2"},
    {0, nullptr},
    {CMD_REFRESH, "Refresh\tF5"},
    {0, nullptr},
    {CMD_HALF_LIFE_PATH, "Half-Life path"},
    {CMD_CONNECT, "Connect to ...\tEnter"},
    {0, nullptr},
    {CMD_EXIT, "Exit"},
};

constexpr MenuItem VIEW_MENU[] = {
    {CMD_SERVER_INFO, "Server Info\tCtrl+S"},
    {CMD_FIND_PLAYERS, "Find Players\tCtrl+F"},
    {0, nullptr},
    {CMD_SELECT_ALL, "Select All\tCtrl+A"},
    {CMD_MOVE_UP, "Move Entry Up\tCtrl+Up"},
    {CMD_MOVE_DOWN, "Move Entry Down\tCtrl+Down"},
};

constexpr MenuItem OPTIONS_MENU[] = {
    {CMD_ADD_TO_END, "Add New to end"},
    {CMD_CONFIRM, "Confirm connection"},
    {CMD_SERIAL_REFRESH, "Serial Refresh (low speed)"},
    {CMD_ANIMATED_ICONS, "Animated Icons"},
    {CMD_SHOW_LOCAL, "Show Local Servers"},
    {CMD_QUIT_ON_CONNECT, "Quit on connect"},
    {0, nullptr},
    {CMD_SET_PLAYERS, "Set players number ...\tCtrl+Space"},
    {CMD_SET_REFRESH_TIME, "Set refresh time"},
    {CMD_COLUMNS, "Columns..."},
};

constexpr MenuItem HELP_MENU[] = {
    {CMD_ABOUT, "About"},
};

constexpr PopupMenu MENU_BAR[] = {
    {"Control", CONTROL_MENU},
    {"View", VIEW_MENU},
    {"Options", OPTIONS_MENU},
    {"Orvane", HELP_MENU},
};

constexpr MenuItem MAIN_LIST_POPUP[] = {
    {CMD_SERVER_INFO_LIST, "Server Info\tCtrl+S"},
    {0, nullptr},
    {CMD_CONNECT_LIST, "Connect\tEnter"},
    {0, nullptr},
    {CMD_ADD_SERVER, "Add server\tCtrl+Ins"},
    {CMD_DELETE_SERVER, "Delete server\tCtrl+Del"},
    {CMD_EDIT, "Edit...\tF2"},
    {0, nullptr},
    {CMD_AUTOCONNECT, "Autoconnect\tSpace"},
};

constexpr MenuItem TRAY_POPUP[] = {
    {CMD_SHOW_MONITOR, "Show Monitor"},
    {CMD_SERVER_INFO, "Server Info"},
    {0, nullptr},
    {CMD_EXIT, "Exit"},
};

const Accelerator ACCELERATORS[] = {
    {Qt::CTRL | Qt::Key_A, CMD_SELECT_ALL},          {Qt::CTRL | Qt::Key_D, CMD_NOTHING},
    {Qt::CTRL | Qt::Key_F, CMD_FIND_PLAYERS_KEY},    {Qt::CTRL | Qt::Key_S, CMD_SERVER_INFO_KEY},
    {Qt::CTRL | Qt::Key_Delete, CMD_DELETE_SERVER},  {Qt::CTRL | Qt::Key_Insert, CMD_ADD_SERVER},
    {Qt::CTRL | Qt::Key_Space, CMD_SET_PLAYERS_KEY},
};

} // namespace

std::span<const PopupMenu> mainMenuBar() {
    return MENU_BAR;
}
std::span<const MenuItem> mainListPopup() {
    return MAIN_LIST_POPUP;
}
std::span<const MenuItem> trayPopup() {
    return TRAY_POPUP;
}
std::span<const Accelerator> accelerators() {
    return ACCELERATORS;
}

} // namespace orvane

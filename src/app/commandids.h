#pragma once

namespace orvane {

// Command numbers, shared by the menus, the keys, the lists and the workers of every
// window. A command carries a row argument; -1 stands for the first selected row.
enum Command : int {
    CMD_CLOSE = 2,
    CMD_ABOUT = 32771,
    CMD_EDIT = 32772,
    CMD_ADD_SERVER = 32773,
    CMD_EXIT = 32774,
    CMD_DELETE_SERVER = 32775,
    CMD_HALF_LIFE_PATH = 32776,
    CMD_CONNECT = 32777,
    CMD_SERVER_INFO = 32779,
    CMD_SERVER_INFO_LIST = 32780,
    CMD_CONNECT_LIST = 32781,
    CMD_SHOW_LOCAL = 32783,
    CMD_SELECT_ALL = 32792,
    CMD_AUTOCONNECT = 32793,
    CMD_SET_PLAYERS = 32794,
    CMD_COLUMNS = 32795,
    CMD_ADD_TO_END = 32796,
    CMD_MOVE_UP = 32798,
    CMD_MOVE_DOWN = 32799,
    CMD_SET_PLAYERS_KEY = 32805,
    CMD_ANIMATED_ICONS = 32806,
    CMD_CONFIRM = 32809,
    CMD_SHOW_MONITOR = 32810,
    CMD_QUIT_ON_CONNECT = 32813,
    CMD_FIND_PLAYERS = 32817,
    CMD_NOTHING = 32818,
    CMD_FIND_PLAYERS_KEY = 32819,
    CMD_SERVER_INFO_KEY = 32824,
    CMD_REFRESH = 32826,
    CMD_SET_REFRESH_TIME = 32827,
    CMD_SERIAL_REFRESH = 32833,
};

// Controls of the main window's option panel, whose clicks arrive as commands too.
enum PanelControl : int {
    IDC_MAIN_LIST = 1000,
    IDC_SWITCH_IP_PORT = 1009,
    IDC_SWITCH_NAME = 1010,
    IDC_SWITCH_MAP = 1011,
    IDC_SWITCH_MOD = 1012,
    IDC_SWITCH_PLAYERS = 1013,
    IDC_SWITCH_PING = 1014,
    IDC_SWITCH_AUTOCONNECT = 1016,
    IDC_COLUMNS_BUTTON = 1033,
    IDC_REFRESH_BUTTON = 1034,
    IDC_REFRESH_SLIDER = 1041,
    IDC_REFRESH_FIELD = 1042,
};

} // namespace orvane

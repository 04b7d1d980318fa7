#pragma once

#include "store/columns.h"

namespace orvane {

// The controls of the main window's option panel, in the order they are placed: the
// columns group ("Columns:" and a switch for every logical column but the Address), then
// the refresh group ("Refresh time:", the slider and the field).
constexpr int PANEL_COLUMNS_BUTTON = 0;
// The switch of logical column 1 ... COLUMN_COUNT - 1.
constexpr int panelSwitchOf(int logical) {
    return PANEL_COLUMNS_BUTTON + logical;
}
constexpr int PANEL_COLUMNS_GROUP_SIZE = COLUMN_COUNT;
constexpr int PANEL_REFRESH_BUTTON = PANEL_COLUMNS_GROUP_SIZE;
constexpr int PANEL_REFRESH_SLIDER = PANEL_REFRESH_BUTTON + 1;
constexpr int PANEL_REFRESH_FIELD = PANEL_REFRESH_BUTTON + 2;
constexpr int PANEL_CONTROL_COUNT = PANEL_REFRESH_BUTTON + 3;

constexpr int PANEL_SWITCH_IP_PORT = panelSwitchOf(COLUMN_IP_PORT);
constexpr int PANEL_SWITCH_NAME = panelSwitchOf(COLUMN_NAME);
constexpr int PANEL_SWITCH_MAP = panelSwitchOf(COLUMN_MAP);
constexpr int PANEL_SWITCH_MOD = panelSwitchOf(COLUMN_MOD);
constexpr int PANEL_SWITCH_PLAYERS = panelSwitchOf(COLUMN_PLAYERS);
constexpr int PANEL_SWITCH_PING = panelSwitchOf(COLUMN_PING);
constexpr int PANEL_SWITCH_AUTOCONNECT = panelSwitchOf(COLUMN_AUTOCONNECT);

} // namespace orvane

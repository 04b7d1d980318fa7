#pragma once

namespace orvane {

// The controls of the main window's option panel, in the order they are placed: the
// columns group, then the refresh group.
enum PanelControl : int {
    PANEL_COLUMNS_BUTTON,
    PANEL_SWITCH_IP_PORT, // the switches of logical columns 1 to 7, in order
    PANEL_SWITCH_NAME,
    PANEL_SWITCH_MAP,
    PANEL_SWITCH_MOD,
    PANEL_SWITCH_PLAYERS,
    PANEL_SWITCH_PING,
    PANEL_SWITCH_AUTOCONNECT,
    PANEL_REFRESH_BUTTON,
    PANEL_REFRESH_SLIDER,
    PANEL_REFRESH_FIELD,
    PANEL_CONTROL_COUNT
};

} // namespace orvane

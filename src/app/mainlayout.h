#pragma once

#include "panelcontrols.h"

#include "store/settings.h"

#include <QList>
#include <QRect>

#include <array>
#include <optional>

class QWidget;

namespace orvane {

class ListView;
class OptionPanel;

// The option panel's controls are all the same size and flow in rows below the list.
constexpr int PANEL_CONTROL_WIDTH = 80;
constexpr int PANEL_CONTROL_HEIGHT = 21;
constexpr int PANEL_STEP_X = 83; // width plus a gap of 3
constexpr int PANEL_STEP_Y = 23; // height plus a gap of 2
constexpr int PANEL_MARGIN = 3;

struct PanelCursor {
    int x = 0;
    int y = 0;

    friend bool operator==(const PanelCursor&, const PanelCursor&) = default;
};

// Steps to the next control's place, wrapping to a new row when that control would cross
// the right edge of a client area `clientWidth` wide.
void advancePanelCursor(PanelCursor& cursor, int clientWidth);

struct MainLayout {
    QRect list;
    // By panel control (panelcontrols.h); no rectangle means the control is hidden.
    std::array<std::optional<QRect>, PANEL_CONTROL_COUNT> controls;

    // The rectangle of a panel control, or none when it is hidden or unknown.
    std::optional<QRect> control(int id) const;
};

// Where the list and the panel's controls go in a client area of `width` × `height`
// pixels. Only a function of its arguments, so it can be checked without windows.
MainLayout computeMainLayout(int width, int height, bool columnsPanelShown, bool refreshPanelShown);

// WNDPOS holds the window's normal (not minimised or maximised) rectangle as x(), y(),
// x() + width(), y() + height(): the position of the frame and the size of the client
// area, the same pair that move() and resize() take, so restoring and recording again
// gives the same numbers and the window does not grow by its frame at every start.
void recordWindowPos(const QWidget* window, Settings& settings);
// The smallest window a stored rectangle gives, so a bad WNDPOS never leaves a window too
// small to use, and the largest, as Qt allows.
constexpr int WINDOW_WIDTH_MIN = 200;
constexpr int WINDOW_HEIGHT_MIN = 120;
constexpr int WINDOW_SIZE_MAX = 16777215;

// Where a stored rectangle puts the window: its size worked out without overflow, kept
// between the smallest and the largest and no larger than the screen the window lands on
// (`screens` are the screens' available areas, the primary one first); a window that
// would lie wholly off every screen goes to the primary screen's corner.
QRect placedWindow(const WindowRect& rect, const QList<QRect>& screens);

// Places the window when right or bottom is not 0 (all zero means never recorded).
void restoreWindowPos(QWidget* window, const WindowRect& rect);

// Moves `window` so that its frame is centred over `over`'s, kept inside the available
// area of `over`'s screen.
void centreOver(QWidget* window, const QWidget* over);

// The whole main window's layout: records WNDPOS, places the list and the panel's
// controls in `client` (which must have no QLayout of its own), records WNDPOS again.
void layoutMainWindow(QWidget* window, QWidget* client, ListView* list, const OptionPanel& panel,
                      Settings& settings);

} // namespace orvane

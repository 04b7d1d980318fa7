#include "mainlayout.h"

#include "optionpanel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdint>

namespace orvane {

namespace {

constexpr int REFRESH_GROUP_SIZE = PANEL_CONTROL_COUNT - PANEL_COLUMNS_GROUP_SIZE;

} // namespace

void advancePanelCursor(PanelCursor& cursor, int clientWidth) {
    cursor.x += PANEL_STEP_X;
    if (cursor.x + PANEL_CONTROL_WIDTH > clientWidth) {
        cursor.x = PANEL_MARGIN;
        cursor.y += PANEL_STEP_Y;
    }
}

std::optional<QRect> MainLayout::control(int id) const {
    if (id < 0 || id >= PANEL_CONTROL_COUNT)
        return std::nullopt;
    return controls[std::size_t(id)];
}

MainLayout computeMainLayout(int width, int height, bool columnsPanelShown,
                             bool refreshPanelShown) {
    MainLayout layout;
    if (!columnsPanelShown && !refreshPanelShown) {
        layout.list = QRect(0, 0, width, height);
        return layout;
    }
    const int count = (columnsPanelShown ? PANEL_COLUMNS_GROUP_SIZE : 0) +
                      (refreshPanelShown ? REFRESH_GROUP_SIZE : 0);
    // A client area narrower than one step would give no control per row. It is laid out
    // as one control per row, which is also where advancePanelCursor puts them at that
    // width, so the rows counted here are still exactly the rows filled below.
    const int perRow = std::max(1, width / PANEL_STEP_X);
    const int rows = count / perRow + (count % perRow != 0 ? 1 : 0);
    const int panelTop = height - PANEL_STEP_Y * rows;
    // A client area lower than the panel leaves the list with no height rather than a
    // negative one; the panel keeps its place at the bottom edge.
    layout.list = QRect(0, 0, width, std::max(0, panelTop));

    PanelCursor cursor{PANEL_MARGIN, panelTop + 2};
    const auto place = [&](int first, int last, bool advanceAfterLast) {
        for (int i = first; i <= last; ++i) {
            layout.controls[i] =
                QRect(cursor.x, cursor.y, PANEL_CONTROL_WIDTH, PANEL_CONTROL_HEIGHT);
            if (i < last || advanceAfterLast)
                advancePanelCursor(cursor, width);
        }
    };
    // The refresh group continues on the row where the columns group ended.
    if (columnsPanelShown)
        place(0, PANEL_COLUMNS_GROUP_SIZE - 1, true);
    if (refreshPanelShown)
        place(PANEL_COLUMNS_GROUP_SIZE, PANEL_CONTROL_COUNT - 1, false);
    return layout;
}

void recordWindowPos(const QWidget* window, Settings& settings) {
    // The normal rectangle cannot change while the window is minimised, and some platforms
    // report a parking place for an iconic window: keep the last one recorded.
    if (window->isMinimized())
        return;
    QPoint frame = window->pos();
    QRect client = window->geometry();
    if (window->isMaximized() || window->isFullScreen()) {
        const QRect normal = window->normalGeometry();
        if (normal.isEmpty())
            return; // never shown in its normal state: nothing worth keeping yet
        // normalGeometry() is the client area's; keep the frame offset the window has now.
        frame = normal.topLeft() - (client.topLeft() - frame);
        client = normal;
    }
    settings.windowRect = {frame.x(), frame.y(), frame.x() + client.width(),
                           frame.y() + client.height()};
}

QRect placedWindow(const WindowRect& rect, const QList<QRect>& screens) {
    const auto [left, top, right, bottom] = rect;
    // In 64 bits, QRect only at the end: the numbers come from a file, and right - left,
    // like QRect's own arithmetic, overflows an int at the edges of its range.
    const auto extent = [](int from, int to, int least) {
        return std::clamp<std::int64_t>(std::int64_t(to) - from, least, WINDOW_SIZE_MAX);
    };
    std::int64_t x = left;
    std::int64_t y = top;
    std::int64_t width = extent(left, right, WINDOW_WIDTH_MIN);
    std::int64_t height = extent(top, bottom, WINDOW_HEIGHT_MIN);
    const auto overlap = [](std::int64_t from, std::int64_t length, std::int64_t otherFrom,
                            std::int64_t otherLength) {
        return std::max<std::int64_t>(0, std::min(from + length, otherFrom + otherLength) -
                                             std::max(from, otherFrom));
    };
    // The screen the window lands on: the one its corner is on, else the one it covers
    // most of; a window wholly off every screen goes to the primary one's corner.
    const QRect* landing = nullptr;
    for (const QRect& screen : screens)
        if (!landing && overlap(x, 1, screen.x(), screen.width()) > 0 &&
            overlap(y, 1, screen.y(), screen.height()) > 0)
            landing = &screen;
    std::int64_t mostCovered = 0;
    const QRect* covering = nullptr;
    for (const QRect& screen : screens) {
        const std::int64_t covered = overlap(x, width, screen.x(), screen.width()) *
                                     overlap(y, height, screen.y(), screen.height());
        if (covered > mostCovered) {
            mostCovered = covered;
            covering = &screen;
        }
    }
    if (!landing)
        landing = covering;
    if (!landing && !screens.isEmpty()) {
        landing = &screens.first();
        x = landing->x();
        y = landing->y();
    }
    // No larger than that screen: a window the size of a corrupt file's numbers would
    // take gigabytes where the platform backs it with an image of its size.
    if (landing) {
        width = std::min<std::int64_t>(width, std::max(landing->width(), WINDOW_WIDTH_MIN));
        height = std::min<std::int64_t>(height, std::max(landing->height(), WINDOW_HEIGHT_MIN));
    }
    return QRect(int(x), int(y), int(width), int(height));
}

void restoreWindowPos(QWidget* window, const WindowRect& rect) {
    if (rect[2] == 0 && rect[3] == 0)
        return;
    QList<QRect> screens;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QRect placed = placedWindow(rect, screens);
    window->move(placed.topLeft());
    window->resize(placed.size());
}

void centreOver(QWidget* window, const QWidget* over) {
    // Before its first showing a window's frame is not known: its size stands for it.
    QRect frame = window->frameGeometry();
    frame.moveCenter(over->frameGeometry().center());
    if (const QScreen* screen = over->screen()) {
        const QRect area = screen->availableGeometry();
        frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() - frame.width())));
        frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height())));
    }
    window->move(frame.topLeft());
}

void layoutMainWindow(QWidget* window, QWidget* client, ListView* list, const OptionPanel& panel,
                      Settings& settings) {
    recordWindowPos(window, settings);
    panel.layout(client, list);
    recordWindowPos(window, settings);
}

} // namespace orvane

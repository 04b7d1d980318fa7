#pragma once

#include <QObject>
#include <QRect>
#include <QTimer>

#include <utility>

namespace orvane {

class ListView;
class ServerListModel;

// Turns the cube in the Players/Max cells of the main list: a step every 100 ms, a turn
// in 800 ms. Each step draws over the rows that fit fully in view and that the user can
// see (on a screen, in a window the window system shows), while animated icons are on
// and the column is shown; the step counts on whether anything is drawn or not. A list
// taller than the screen costs a step no more than one that fits on it: rows off the
// screen get no work, and the rows seen are found from the view's geometry, without a
// walk over the rows.
class RowAnimation : public QObject {
    Q_OBJECT
public:
    static constexpr int STEP_MS = 100;

    RowAnimation(ListView& list, ServerListModel& model, QObject* parent = nullptr);

    // Starts the steps; they run for the whole run.
    void start();
    // The step the next tick draws, 0 to 7.
    int frame() const { return frame_; }
    // One step: draw, then count on.
    void tick();

    // The first row in view and the number of rows that fit wholly below it. None while
    // the list is hidden.
    std::pair<int, int> rowsInView() const;
    // The rows the animation draws over while the column is in sight: those of
    // rowsInView() that show at least in part in the part of the list the user sees, as
    // the first and their number.
    std::pair<int, int> rowsSeen() const;

private:
    std::pair<int, int> rowsSeenIn(const QRect& seen) const;

    ListView& list_;
    ServerListModel& model_;
    QTimer timer_;
    int frame_ = 0;
};

} // namespace orvane

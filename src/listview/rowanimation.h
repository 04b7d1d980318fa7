#pragma once

#include <QObject>
#include <QTimer>

#include <utility>

namespace orvane {

class ListView;
class ServerListModel;

// Turns the cube in the Players/Max cells of the main list: a step every 100 ms, a turn
// in 800 ms. Each step draws over the rows that fit fully in view, while animated icons
// are on and the column is shown; the step counts on whether anything is drawn or not.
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

    // The rows the animation draws over: the first row in view and the number of rows
    // that fit wholly below it. None while the list is hidden.
    std::pair<int, int> rowsInView() const;

private:
    ListView& list_;
    ServerListModel& model_;
    QTimer timer_;
    int frame_ = 0;
};

} // namespace orvane

#include "rowanimation.h"
#include "listview.h"
#include "rowpictures.h"
#include "serverlistmodel.h"

#include "store/columns.h"

#include <algorithm>

namespace orvane {

RowAnimation::RowAnimation(ListView& list, ServerListModel& model, QObject* parent)
    : QObject(parent), list_(list), model_(model) {
    timer_.setInterval(STEP_MS);
    connect(&timer_, &QTimer::timeout, this, &RowAnimation::tick);
}

void RowAnimation::start() {
    timer_.start();
}

void RowAnimation::tick() {
    if (model_.animatedIcons() && !list_.isColumnHidden(COLUMN_PLAYERS)) {
        // A column scrolled or moved out of sight turns no cube.
        const QRect seen = list_.seenRect();
        const int left = list_.columnViewportPosition(COLUMN_PLAYERS);
        const bool columnSeen =
            left <= seen.right() && left + list_.columnWidth(COLUMN_PLAYERS) > seen.left();
        const auto [first, count] = columnSeen ? rowsSeenIn(seen) : std::pair(0, 0);
        std::vector<int> rows;
        for (int place = first; place < first + count; ++place)
            rows.push_back(list_.sourceRowAt(place));
        model_.showCubes(std::move(rows), frame_);
    }
    frame_ = (frame_ + 1) % CUBE_STEPS;
}

std::pair<int, int> RowAnimation::rowsInView() const {
    if (!list_.isVisible())
        return {0, 0};
    const int first = list_.topIndex();
    const int rows = list_.model()->rowCount();
    const int bottom = list_.viewport()->height();
    // A row cut off at the top or at the bottom is left alone. Found without a walk over
    // the rows, which may be thousands in a tall window.
    if (first >= rows || list_.rowViewportPosition(first) < 0)
        return {first, 0};
    int last = list_.rowAt(bottom - 1);
    if (last < 0)
        last = rows - 1; // the rows end above the bottom
    if (list_.rowViewportPosition(last) + list_.rowHeight(last) > bottom)
        --last;
    return {first, std::max(0, last - first + 1)};
}

std::pair<int, int> RowAnimation::rowsSeen() const {
    return rowsSeenIn(list_.seenRect());
}

std::pair<int, int> RowAnimation::rowsSeenIn(const QRect& seen) const {
    const auto [first, count] = rowsInView();
    if (count == 0)
        return {first, 0};
    const int top = seen.isEmpty() ? -1 : list_.rowAt(seen.top());
    if (top < 0)
        return {first, 0};
    const int bottom = list_.rowAt(seen.bottom());
    const int from = std::max(first, top);
    const int to = std::min(first + count - 1, bottom < 0 ? first + count - 1 : bottom);
    return {from, std::max(0, to - from + 1)};
}

} // namespace orvane

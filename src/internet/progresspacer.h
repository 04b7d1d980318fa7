#pragma once

#include "internetsearch.h"

#include <QObject>
#include <QTimer>

namespace orvane {

// When the Internet servers window shows the search's progress. Each reply changes the
// counts, and the status line and the bar redrawn for every one of thousands would hold
// the window up: a burst shows as its latest counts, at most every 100 ms, while the
// turns (the fetch starting or ending, the last server answered or given up) show at once.
class ProgressPacer : public QObject {
    Q_OBJECT
public:
    explicit ProgressPacer(QObject* parent = nullptr);

    // The search's progress changed.
    void changed(const SearchProgress& progress);

signals:
    // Time to show the progress as it is now.
    void due();

private:
    QTimer timer_;
    bool shownFetching_ = false;
};

} // namespace orvane

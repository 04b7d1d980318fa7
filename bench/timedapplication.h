#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

namespace orvane {

// Times each event the UI thread handles at the top level. A long gap between the probe's
// ticks may be the machine's doing (other processes, a virtual CPU held back); the longest
// single event is the longest piece of the program's own work that kept the thread busy.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    void resetLongestEvent() {
        longestNs_ = 0;
        since_.start();
    }
    double longestEventMs() const { return double(longestNs_) / 1e6; }
    double longestEventAtMs() const { return double(longestAtNs_) / 1e6; }

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++depth_;
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        if (const qint64 took = timer.nsecsElapsed(); took > longestNs_) {
            longestNs_ = took;
            longestAtNs_ = since_.nsecsElapsed();
        }
        --depth_;
        return result;
    }

private:
    int depth_ = 0;
    qint64 longestNs_ = 0;
    qint64 longestAtNs_ = 0;
    QElapsedTimer since_;
};

} // namespace orvane

#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <array>
#include <ctime>

namespace orvane {

// Times each event the UI thread handles at the top level. A long gap between the probe's
// ticks may be the machine's doing (other processes, a virtual CPU held back); the longest
// single event is the longest piece of the program's own work that kept the thread busy.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    static constexpr int PHASES = 8;

    void resetLongestEvent() {
        longestNs_ = 0;
        longestCpuNs_ = 0;
        longestWhat_.clear();
        phaseLongestNs_.fill(0);
        phaseLongestCpuNs_.fill(0);
        phaseLongestWhat_.fill({});
        since_.start();
    }
    // Events are also timed by the phase they started in, a number the caller sets.
    void setPhase(int phase) { phase_ = std::clamp(phase, 0, PHASES - 1); }
    double longestInPhaseMs(int phase) const {
        return double(phaseLongestNs_[std::size_t(std::clamp(phase, 0, PHASES - 1))]) / 1e6;
    }
    // The same in the thread's CPU time: the program's own work, without the time the
    // system gave the core to other processes meanwhile.
    double longestCpuInPhaseMs(int phase) const {
        return double(phaseLongestCpuNs_[std::size_t(std::clamp(phase, 0, PHASES - 1))]) / 1e6;
    }
    // The receiver's class and the event's type of that event.
    QByteArray longestInPhaseWhat(int phase) const {
        return phaseLongestWhat_[std::size_t(std::clamp(phase, 0, PHASES - 1))];
    }
    double longestEventMs() const { return double(longestNs_) / 1e6; }
    // The thread's CPU time in that event, and its receiver's class and event type.
    double longestEventCpuMs() const { return double(longestCpuNs_) / 1e6; }
    QByteArray longestEventWhat() const { return longestWhat_; }
    double longestEventAtMs() const { return double(longestAtNs_) / 1e6; }
    // The wall and CPU time of the latest event handled at the top level.
    double lastEventMs() const { return double(lastNs_) / 1e6; }
    double lastEventCpuMs() const { return double(lastCpuNs_) / 1e6; }

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++depth_;
        // Taken now: the event may delete its receiver (a deferred delete, a closed window).
        const char* const receiverClass = receiver->metaObject()->className();
        const int type = int(event->type());
        const std::size_t phase = std::size_t(phase_);
        const qint64 cpuStart = threadCpuNs();
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        const qint64 took = timer.nsecsElapsed();
        const qint64 cpu = threadCpuNs() - cpuStart;
        lastNs_ = took;
        lastCpuNs_ = cpu;
        phaseLongestCpuNs_[phase] = std::max(phaseLongestCpuNs_[phase], cpu);
        const auto what = [&] { return QByteArray(receiverClass) + '/' + QByteArray::number(type); };
        if (took > phaseLongestNs_[phase]) {
            phaseLongestNs_[phase] = took;
            phaseLongestWhat_[phase] = what();
        }
        if (took > longestNs_) {
            longestNs_ = took;
            longestCpuNs_ = cpu;
            longestWhat_ = what();
            longestAtNs_ = since_.nsecsElapsed();
        }
        --depth_;
        return result;
    }

private:
    int depth_ = 0;
    qint64 longestNs_ = 0;
    qint64 longestAtNs_ = 0;
    qint64 longestCpuNs_ = 0;
    qint64 lastNs_ = 0;
    qint64 lastCpuNs_ = 0;
    QByteArray longestWhat_;
    int phase_ = 0;
    static qint64 threadCpuNs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    std::array<qint64, PHASES> phaseLongestNs_{};
    std::array<qint64, PHASES> phaseLongestCpuNs_{};
    std::array<QByteArray, PHASES> phaseLongestWhat_{};
    QElapsedTimer since_;
};

} // namespace orvane

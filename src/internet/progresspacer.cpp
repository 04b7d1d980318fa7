/*
 * Paces progress redraws: turns of the search show at once, other changes start a single-shot 100
 * ms timer whose timeout emits due.
 */
#include "progresspacer.h"

namespace orvane {

namespace {

constexpr int PROGRESS_INTERVAL_MS = 100;

// Nothing is fetched or waits for an answer any more.
bool searchOver(const SearchProgress& progress) {
    return !progress.fetching && progress.answered + progress.silent >= progress.asked;
}

} // namespace

ProgressPacer::ProgressPacer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(PROGRESS_INTERVAL_MS);
    connect(&timer_, &QTimer::timeout, this, &ProgressPacer::due);
}

void ProgressPacer::changed(const SearchProgress& progress) {
    // received 0 marks a search just begun; a running timer is left alone, so a burst shows 100 ms
    // after its first change.
    if (progress.received == 0 || progress.fetching != shownFetching_ || searchOver(progress)) {
        timer_.stop();
        shownFetching_ = progress.fetching;
        emit due();
    } else if (!timer_.isActive()) {
        timer_.start();
    }
}

} // namespace orvane

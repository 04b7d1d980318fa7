/*
 * Bridges the UI thread and the history writer. Cycles are turned into samples and handed to a
 * writer made on first use, reads come back as seriesReady, and faults become one sentence for the
 * user. Each callback from the writer is posted back to this object with a queued call, so the
 * signals are emitted on this object's thread. While history is off and no file was opened this
 * run, reads and clearing act at once without making a writer.
 */
#include "historyrecorder.h"
#include "historywriter.h"

#include "core/serverentry.h"

#include <QMetaObject>

#include <chrono>
#include <unordered_set>

namespace orvane {

namespace {

std::int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Unwritable, and any fault not listed, takes the default text. Every text is prefixed with the
// file's name and has the detail filled in.
QString historyFaultText(HistoryFault fault, const std::string& detail) {
    // What follows the file's name; %1 is the detail.
    const char* what = "cannot be written (%1). History is off until Orvane starts again.";
    switch (fault) {
    case HistoryFault::Locked:
        what = "is in use by another program (%1). History is off until Orvane starts again.";
        break;
    case HistoryFault::Full:
        what = "cannot grow: the disk is full (%1). History is off until Orvane starts again.";
        break;
    case HistoryFault::Corrupt:
        what = "was damaged: %1. A new one has been started.";
        break;
    case HistoryFault::Newer:
        what = "cannot be used: %1. It is left as it is, and history is off until Orvane "
               "starts again.";
        break;
    case HistoryFault::Unwritable:
        break;
    }
    return (QStringLiteral("The history file \"history.sqlite\" ") + QString::fromUtf8(what))
        .arg(QString::fromStdString(detail));
}

HistoryRecorder::HistoryRecorder(std::filesystem::path file, QObject* parent)
    : QObject(parent), clock(systemSeconds), file_(std::move(file)) {}

HistoryRecorder::~HistoryRecorder() = default;

void HistoryRecorder::setEnabled(bool on) {
    // Only the flag changes: a writer already made stays, so reads can still go through it.
    enabled_ = on;
}

// The fault is told on the UI thread, once; the writer is still there when it arrives, as
// the posted call goes with this object.
HistoryWriter& HistoryRecorder::startedWriter() {
    if (!writer_)
        writer_ = std::make_unique<HistoryWriter>(
            file_, [this](HistoryFault fault, const std::string& detail) {
                const QString text = historyFaultText(fault, detail);
                QMetaObject::invokeMethod(
                    this,
                    [this, text] {
                        if (faultTold_)
                            return;
                        faultTold_ = true;
                        emit faultReported(text);
                    },
                    Qt::QueuedConnection);
            });
    return *writer_;
}

void HistoryRecorder::recordCycle(const std::vector<std::shared_ptr<ServerEntry>>& asked) {
    if (!enabled_ || asked.empty())
        return;
    std::vector<HistorySample> samples;
    samples.reserve(asked.size());
    std::unordered_set<std::string_view> seen;
    for (const std::shared_ptr<ServerEntry>& entry : asked) {
        // Entries with no address are skipped, and a repeated address keeps only its first entry.
        // The views point into the entries, which outlive the loop.
        if (entry->address.empty() || !seen.insert(entry->address).second)
            continue;
        // A silent server's map is left empty, so only answered samples can note a map.
        samples.push_back({entry->address, entry->answered, entry->players, entry->maxPlayers,
                           entry->ping, entry->answered ? entry->map : std::string()});
    }
    // The whole cycle is stamped with one time.
    startedWriter().record(clock(), std::move(samples));
}

void HistoryRecorder::requestSeries(const std::string& address, HistoryRange range) {
    // Off, nothing is opened for the first time: a file that is not there is not made.
    if (!enabled_ && (!writer_ || !std::filesystem::exists(file_))) {
        HistorySeries none;
        none.to = clock();
        // Emitted at once, not queued, with an empty series that ends now.
        emit seriesReady(address, range, none);
        return;
    }
    // Reached when history is on, or when it is off but a writer exists and the file is still
    // there.
    startedWriter().read(address, range, clock(), [this, address, range](HistorySeries series) {
        QMetaObject::invokeMethod(
            this,
            [this, address, range, series = std::move(series)] {
                emit seriesReady(address, range, series);
            },
            Qt::QueuedConnection);
    });
}

void HistoryRecorder::clear() {
    // With no writer, the file and its WAL and shared-memory companions are removed directly.
    // Missing files and failures are ignored, and cleared is emitted at once.
    if (!writer_) {
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(file_.string() + suffix, ignored);
        emit cleared();
        return;
    }
    writer_->clear([this] {
        QMetaObject::invokeMethod(
            this, [this] { emit cleared(); }, Qt::QueuedConnection);
    });
}

} // namespace orvane

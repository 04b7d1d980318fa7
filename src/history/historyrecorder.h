#pragma once

#include "historystore.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

class HistoryWriter;
struct ServerEntry;

// The UI thread's side of the history: it copies what each cycle saw of the servers it
// asked and hands it to the writer's thread, asks for a server's series, and tells of the
// first fault. It never waits for the database.
class HistoryRecorder : public QObject {
    Q_OBJECT
public:
    explicit HistoryRecorder(std::filesystem::path file, QObject* parent = nullptr);
    ~HistoryRecorder() override;

    // Seconds since 1970; tests drive it.
    std::function<std::int64_t()> clock;

    // Off: nothing is written, and the file is not opened for the first time.
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }

    // What a cycle saw of the servers it asked, an address once.
    void recordCycle(const std::vector<std::shared_ptr<ServerEntry>>& asked);
    // The series comes with seriesReady; an empty one while no file was opened this run
    // and history is off.
    void requestSeries(const std::string& address, HistoryRange range);
    // Deletes the file; `cleared` follows.
    void clear();

    // The writer, once history was on this run (tests and measurements).
    HistoryWriter* writer() { return writer_.get(); }

signals:
    void seriesReady(const std::string& address, HistoryRange range, const HistorySeries& series);
    void cleared();
    // The first fault of the run, as a sentence for the user.
    void faultReported(const QString& text);

private:
    HistoryWriter& startedWriter();

    std::filesystem::path file_;
    bool enabled_ = false;
    bool faultTold_ = false;
    std::unique_ptr<HistoryWriter> writer_;
};

// What the user is told of a fault.
QString historyFaultText(HistoryFault fault, const std::string& detail);

} // namespace orvane

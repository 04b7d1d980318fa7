#pragma once

#include "historystore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace orvane {

// The history file's own thread: every read and write of the database happens there, in
// the order asked. Handing it work takes a lock held only to queue it, so the caller
// never waits for the database. The file is opened with the first job.
//
// A fault (locked, unwritable, full, newer) is told once through `faulted`, and the
// writer then drops every job for the rest of its life; a damaged file is moved aside
// and a new one started, told through `faulted` too. The callbacks run on the worker.
class HistoryWriter {
public:
    using Faulted = std::function<void(HistoryFault fault, const std::string& message)>;

    HistoryWriter(std::filesystem::path file, Faulted faulted);
    // Ends after the job at hand; what is still queued is dropped.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    void record(std::int64_t time, std::vector<HistorySample> samples);
    // `done` gets the series, empty after a fault.
    void read(std::string address, HistoryRange range, std::int64_t now,
              std::function<void(HistorySeries)> done);
    // Closes the file and deletes it with its log; the next record starts a new one.
    // Nothing is deleted after a fault other than damage. `done` runs after.
    void clear(std::function<void()> done);
    // Waits until every job queued so far is done (tests and measurements).
    void finish();

    bool faulted() const { return faulted_; }
    // The worker time of the latest record job.
    std::chrono::nanoseconds lastRecordTime() const { return lastRecordTime_.load(); }

private:
    using Job = std::function<void()>;
    void post(Job job);
    void run();
    // The store, opened on first use; null after a fault.
    HistoryStore* store(std::int64_t now);
    void fail(const HistoryError& error);
    void failDuring(const SqliteError& error, std::int64_t now);
    void reportMovedAside(const std::filesystem::path& aside);

    std::filesystem::path file_;
    Faulted faultedCallback_;
    std::unique_ptr<HistoryStore> store_; // worker only
    std::atomic<bool> faulted_ = false;
    std::atomic<std::chrono::nanoseconds> lastRecordTime_{};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace orvane

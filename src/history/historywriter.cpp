/*
 * Runs every HistoryStore call on one worker thread, in the order posted: record, read and clear
 * wrap their work in a job, post queues it under mutex_, and run executes jobs one at a time. The
 * store opens on the first job that needs it, using that job's time. Errors go through fail or
 * failDuring, which close the store and report through the callback. After fail sets faulted_,
 * jobs skip the database for good. Damage only closes the store, so the next job starts a new
 * file.
 */
#include "historywriter.h"

#include <system_error>

namespace orvane {

namespace {

// Turns the SQLite result code into the fault the program reacts to, keeping the library's
// message.
HistoryError asHistoryError(const SqliteError& error) {
    return HistoryError(HistoryStore::faultOf(error), error.what());
}

} // namespace

HistoryWriter::HistoryWriter(std::filesystem::path file, Faulted faulted)
    : file_(std::move(file)), faultedCallback_(std::move(faulted)), thread_([this] { run(); }) {}

HistoryWriter::~HistoryWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued jobs are dropped under the lock, so the worker stops after at most the job it is
        // running.
        jobs_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void HistoryWriter::post(Job job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void HistoryWriter::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // Clearing busy_ and signalling idle_ before each wait lets finish return once the
            // queue is empty and no job is running.
            busy_ = false;
            idle_.notify_all();
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
        }
        // The job runs outside the lock, so post never waits on database work.
        job();
    }
}

void HistoryWriter::finish() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void HistoryWriter::fail(const HistoryError& error) {
    store_.reset();
    faulted_ = true;
    if (faultedCallback_)
        faultedCallback_(error.fault, error.what());
}

// A fault found while reading or writing. Damage moves the file aside at once; the next
// job starts a new one.
void HistoryWriter::failDuring(const SqliteError& error, std::int64_t now) {
    const HistoryError fault = asHistoryError(error);
    // Only damage gets special handling; every other fault is final.
    if (fault.fault != HistoryFault::Corrupt)
        return fail(fault);
    // The connection is closed before the move so it no longer holds the file. faulted_ stays
    // false, so the next job's store() makes a new file.
    store_.reset();
    try {
        reportMovedAside(moveDamagedAside(file_, now));
    } catch (const HistoryError& notMoved) {
        fail(notMoved);
    }
}

void HistoryWriter::reportMovedAside(const std::filesystem::path& aside) {
    if (faultedCallback_)
        faultedCallback_(HistoryFault::Corrupt,
                         "it was damaged and has been moved aside as " + aside.filename().string());
}

HistoryStore* HistoryWriter::store(std::int64_t now) {
    if (faulted_)
        return nullptr;
    if (!store_) {
        try {
            std::filesystem::path aside;
            store_ = std::make_unique<HistoryStore>(file_, now, &aside);
            // A non-empty path means the constructor found damage and started over; this is
            // reported, but the writer keeps working.
            if (!aside.empty())
                reportMovedAside(aside);
        } catch (const HistoryError& error) {
            fail(error);
        }
    }
    return store_.get();
}

void HistoryWriter::record(std::int64_t time, std::vector<HistorySample> samples) {
    post([this, time, samples = std::move(samples)] {
        const auto start = std::chrono::steady_clock::now();
        HistoryStore* history = store(time);
        if (!history)
            return;
        try {
            history->record(time, samples);
        } catch (const SqliteError& error) {
            failDuring(error, time);
        }
        lastRecordTime_ = std::chrono::steady_clock::now() - start;
    });
}

void HistoryWriter::read(std::string address, HistoryRange range, std::int64_t now,
                         std::function<void(HistorySeries)> done) {
    post([this, address = std::move(address), range, now, done = std::move(done)] {
        HistorySeries series;
        if (HistoryStore* history = store(now)) {
            try {
                series = history->read(address, range, now);
            } catch (const SqliteError& error) {
                failDuring(error, now);
            }
        }
        // done runs in every case, with an empty series after a fault.
        done(std::move(series));
    });
}

void HistoryWriter::clear(std::function<void()> done) {
    post([this, done = std::move(done)] {
        if (!faulted_) {
            // The store is closed before its files are removed. Errors from remove are ignored, so
            // files that are already missing do no harm.
            store_.reset();
            std::error_code ignored;
            for (const char* suffix : {"", "-wal", "-shm"})
                std::filesystem::remove(file_.string() + suffix, ignored);
        }
        if (done)
            done();
    });
}

} // namespace orvane

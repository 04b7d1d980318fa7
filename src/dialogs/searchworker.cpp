#include "searchworker.h"

#include <QFile>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;

// Often enough to watch, seldom enough that showing it costs the UI thread nothing.
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(50);

// How long deleting a search waits for its worker; one that is stuck in the file system
// longer is left to end by itself, holding only the shared state.
constexpr auto END_WAIT = std::chrono::seconds(2);

QString localPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

// What the worker and the UI thread share. `receiver` is cleared under the lock when the
// search is deleted, so the worker never posts to an object that is gone.
struct GameSearch::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    GameSearch* receiver = nullptr;
    std::atomic<bool> running{false};
    std::optional<bool> answer;
    bool ended = false;
    std::atomic<bool> progressShown{true};
    Clock::time_point lastProgress{};

    // Runs `call(receiver)` on the UI thread, unless the search is gone by then.
    template <typename Call> void post(Call call) {
        std::lock_guard lock(mutex);
        if (receiver)
            QMetaObject::invokeMethod(
                receiver, [receiver = receiver, call = std::move(call)] { call(*receiver); },
                Qt::QueuedConnection);
    }
};

GameSearch::GameSearch(SearchPlan plan, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()), plan_(std::move(plan)) {
    shared_->receiver = this;
}

GameSearch::~GameSearch() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->receiver = nullptr;
        shared_->running = false;
    }
    shared_->changed.notify_all();
    if (!worker_.joinable())
        return;
    std::unique_lock lock(shared_->mutex);
    if (shared_->changed.wait_for(lock, END_WAIT, [this] { return shared_->ended; })) {
        lock.unlock();
        worker_.join();
    } else {
        worker_.detach();
    }
}

void GameSearch::start() {
    if (worker_.joinable())
        return;
    shared_->running = true;
    worker_ = std::thread([shared = shared_, plan = plan_, listed = folderListed] {
        SearchHooks hooks;
        hooks.folderListed = listed;
        hooks.progress = [&](const std::string& text) {
            const Clock::time_point now = Clock::now();
            if (!shared->progressShown || now - shared->lastProgress < PROGRESS_INTERVAL)
                return;
            shared->lastProgress = now;
            shared->progressShown = false;
            shared->post([text = localPath(text)](GameSearch& search) {
                search.shared_->progressShown = true;
                emit search.progressed(text);
            });
        };
        hooks.found = [&](const std::string& path) {
            {
                std::lock_guard lock(shared->mutex);
                shared->answer.reset();
            }
            shared->post([path = localPath(path)](GameSearch& search) { emit search.found(path); });
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(lock, [&] { return shared->answer || !shared->running; });
            return shared->running && shared->answer.value_or(false);
        };
        const bool confirmed = searchForGame(plan, shared->running, hooks);
        if (shared->running)
            shared->post([confirmed](GameSearch& search) { emit search.finished(confirmed); });
        std::lock_guard lock(shared->mutex);
        shared->ended = true;
        shared->changed.notify_all();
    });
}

void GameSearch::stop() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->running = false;
    }
    shared_->changed.notify_all();
}

void GameSearch::answer(bool confirmed) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->answer = confirmed;
    }
    shared_->changed.notify_all();
}

} // namespace orvane

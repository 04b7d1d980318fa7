#pragma once

#include "gamesearch.h"

#include <QObject>
#include <QString>

#include <memory>
#include <thread>

namespace orvane {

// One search for the game on a worker thread of its own. The worker reports to the UI
// thread by queued signals only and never waits for it, except for the answer to a find,
// which a stop also ends. Deleting the object stops the search; from then on the worker
// touches nothing of the UI thread's.
class GameSearch : public QObject {
    Q_OBJECT
public:
    explicit GameSearch(SearchPlan plan, QObject* parent = nullptr);
    ~GameSearch() override;

    // Called on the worker thread as each folder is opened (tests watch and slow the walk).
    std::function<void(const std::string& folder)> folderListed;

    void start();
    // Asks the worker to stop; it does so before its next entry or at once when it waits
    // for an answer. Nothing is reported after this.
    void stop();
    // The answer to the last `found`: true ends the search with that find.
    void answer(bool confirmed);

signals:
    // The progress text, at most every PROGRESS_INTERVAL and when the UI thread has shown
    // the last one.
    void progressed(const QString& text);
    // A file with a game name (a local path); answer() must follow.
    void found(const QString& path);
    // The search is over, with a confirmed find or without one.
    void finished(bool confirmed);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    SearchPlan plan_;
    std::thread worker_;
};

} // namespace orvane

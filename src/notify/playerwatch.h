#pragma once

#include "notices.h"
#include "watchrules.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

class DesktopNotifier;
struct Settings;

// One auto-connect server's outcome of a refresh cycle.
struct ServerOutcome {
    std::string server; // the row's label
    bool answered = false;
    std::string map;
    std::string playersText;
};

// Watching in the background: who came online in each player scan, whether the servers
// marked for auto-connect stopped answering or came back in each refresh cycle, and the
// game started by auto-connect; each told through the notifier as its Options > Notify
// item allows. The players found by the first scan are only learnt, unless "At start-up"
// is on. Called on the UI thread; a scan's finds are weighed on a worker thread, since
// thousands of players may be online, and its notices sent back on the UI thread.
class PlayerWatch : public QObject {
public:
    PlayerWatch(const Settings& settings, DesktopNotifier& notifier, QObject* parent = nullptr);
    ~PlayerWatch() override; // waits for the worker

    // Milliseconds on a steady clock; tests move it on.
    std::function<std::int64_t()> clock;

    // One scan's finds, handed to the worker; the scan before is waited for first.
    void takeScan(std::vector<PlayerSighting> found);
    // The same from the scan's own finds and the servers they index, made into sightings
    // on the worker too.
    void takeFinds(std::vector<PlayerFind> finds, std::vector<ServerPlayers> servers);
    // Waits until the worker has weighed the last scan (its notices may still be on their
    // way to the UI thread).
    void waitForScan();
    void takeCycle(const std::vector<ServerOutcome>& autoConnectServers);

    // Auto-connect is about to connect to this server; the game starts, or the attempt
    // ends without it (cancelled, or the start failed).
    void autoConnectBegins(const std::string& server, JoinReason reason,
                           const std::string& playersText);
    void gameStarted();
    void autoConnectEnds();

    // Watching was turned off: all is forgotten, and the next scan and cycle are first
    // ones again.
    void reset();

    // Who is online; read only after waitForScan().
    const PlayerPresence& presence() const { return presence_; }

private:
    bool firstOnesTold() const;
    // Runs the presence and the planner over what `sightings` gives, on the worker.
    void weigh(std::function<std::vector<PlayerSighting>()> sightings);

    const Settings& settings_;
    DesktopNotifier& notifier_;
    PlayerPresence presence_;
    ServerSilence silence_;
    NoticePlanner planner_;
    struct PendingJoin {
        std::string server;
        JoinReason reason;
        std::string playersText;
    };
    std::optional<PendingJoin> join_;
    std::thread worker_;
    // Counts the resets: notices weighed before the latest one are not sent.
    std::uint64_t generation_ = 0;
};

} // namespace orvane

#pragma once

#include "foundplayers.h"
#include "playermatch.h"

#include "refresh/querytarget.h"

#include <QObject>

#include <cstdint>

#include <functional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace orvane {

class ListModel;
class QueryDialect;
class RefreshEngine;
class ReplyDispatcher;
class RowUpdater;
class ServerList;
struct ReceivedDatagram;

// The found-player list's columns.
enum FoundColumn : int { FOUND_PLAYER, FOUND_SERVER, FOUND_MAP, FOUND_PLAYERS };

// The player finder's scan: asks every eligible server for its players (all requests
// first, then one receive window, as a refresh cycle does), stores the replies through the
// dispatcher, matches every stored players reply against the masks on a worker thread, and
// brings the records and, while the finder is shown, the found-player list up to date on
// the UI thread a slice at a time, so a long list never holds the window up. One scan at a
// time.
class PlayerScan : public QObject {
    Q_OBJECT
public:
    PlayerScan(ServerList& servers, RefreshEngine& engine, ReplyDispatcher& dispatcher,
               RowUpdater& rows, ListModel& foundList, QObject* parent = nullptr);
    ~PlayerScan() override;

    // What the scan asks of the finder window.
    std::function<bool()> finderVisible;
    std::function<std::vector<std::string>()> masks;         // every mask, in list order
    std::function<std::vector<std::string>()> selectedMasks; // the selected ones
    std::function<void(const std::string&)> setTitle;
    // The query setting in force (QueryDialectChoice); Automatic when unset.
    std::function<int()> queryDialect;
    // Given each scan's finds, and the servers they index, as the scan ends: the watch
    // weighs them on a worker. Unset, they are dropped.
    std::function<void(std::vector<PlayerFind>, std::vector<ServerPlayers>)> scanFinds;

    // Starts a scan while the finder is visible and none runs; false otherwise. The
    // servers to ask are gathered a slice of rows an event, the first one at once.
    bool start();
    // Watching in the background: a scan of the rows `include` accepts (of those start()
    // would ask), whether or not the finder is visible; false while one runs.
    bool startOnRows(std::function<bool(int row)> include);
    bool running() const { return running_; }

    // The found-player list made to show the records, only those a selected mask found
    // when masks are selected; rows are kept sorted by player name, unchanged cells alone.
    // The title follows when the list is done; a long list fills over several events.
    // A scan that ends while the finder is hidden leaves the list as it was.
    void showFoundPlayers();
    // The finder window was shown: the list catches up with the scans it missed.
    void finderShown();
    // A display is under way; foundListShown tells when it is done.
    bool showingFoundPlayers() const { return displayPending_; }
    // "Find players, N - entries found", or "Find players" with none.
    void updateFinderTitle();

    const FoundPlayers& records() const { return records_; }

    // Finds taken into the records, and rows gathered, copied for the matcher or walked
    // in the found list, per event.
    static constexpr std::size_t FINDS_PER_STEP = 2048;
    static constexpr int ROWS_PER_STEP = 1024;

signals:
    void scanFinished();
    // The found list shows the records (a display is done).
    void foundListShown();

private:
    void beginScan(std::function<bool(int row)> include);
    void gatherTargets(int from);
    void takeReply(const ReceivedDatagram& datagram);
    void matchStoredReplies();
    void copyRows(int from);
    void continueDisplay(std::uint64_t generation);
    void applyFinds(std::size_t from);
    void finishScan();
    void showCounters();

    ServerList& servers_;
    RefreshEngine& engine_;
    ReplyDispatcher& dispatcher_;
    RowUpdater& rows_;
    ListModel& found_;
    FoundPlayers records_;
    bool running_ = false;
    std::thread matcher_;
    // The scan's matched state, handed from the matcher to the UI thread.
    std::vector<ServerPlayers> matchedServers_;
    std::vector<PlayerFind> finds_;
    std::vector<std::size_t> findOrder_; // the finds in the list's order
    struct Snapshot {
        std::vector<ServerPlayers> servers;
        std::vector<std::vector<std::uint8_t>> replies;
    } snapshot_;
    // The display under way.
    struct Display {
        std::uint64_t generation = 0;
        std::vector<const FoundPlayer*> wanted;
        int row = 0;
        std::size_t next = 0;
    } display_;
    bool displayPending_ = false;
    // A scan ended behind the hidden finder: its list is not the records'.
    bool listBehind_ = false;
    std::function<void()> afterDisplay_;
    // The servers a starting scan will ask.
    struct Gather {
        std::uint32_t now = 0;
        int dialect = 0;
        // The rows a background scan asks; empty for the finder's own scans.
        std::function<bool(int row)> include;
        std::vector<QueryTarget> targets;
        std::unordered_set<std::string> asked;
    } gather_;
};

} // namespace orvane

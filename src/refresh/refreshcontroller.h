#pragma once

#include "refreshengine.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvane {

class ReplyDispatcher;
class RowUpdater;
class ServerList;
struct ServerEntry;
struct Settings;

// The rows of the main list a cycle asks: those in view, the first one shown whole and
// how many fit. A sorted or filtered list names its rows one by one instead, by row:
// those in view and those its filter hides.
struct VisibleRows {
    int first = 0;
    int count = 0;
    std::shared_ptr<const std::vector<bool>> rows = nullptr;
    bool contains(int row) const {
        if (rows)
            return row >= 0 && row < int(rows->size()) && (*rows)[std::size_t(row)];
        return row >= first && row < first + count;
    }
};

// Runs the refresh of the server list on the UI thread: it decides whom the engine asks
// (the rows in view, one row, rows without an address), hands what comes back to the
// reply dispatcher, and gives the rows their status when a cycle ends. Work over the
// whole list is done in chunks, each an event of its own, so no step holds the window up
// longer as the list grows.
class RefreshController : public QObject {
    Q_OBJECT
public:
    RefreshController(ServerList& servers, RefreshEngine& engine, RowUpdater& rows,
                      ReplyDispatcher& dispatcher, const Settings& settings,
                      QObject* parent = nullptr);

    // Which rows are in view, asked when a cycle starts and again when it ends.
    std::function<VisibleRows()> visibleRows;
    // Where discovery sends its request: the broadcast address unless a test says
    // otherwise.
    QueryTarget discoveryTarget{"255.255.255.255", 27015};

    // A cycle over every row in view (-1) or over one row; dropped while one runs.
    void startCycle(int row);
    // A discovery cycle; dropped while one runs.
    void startDiscovery();
    // The players or the rules of one row's server, each asked on a socket of its own;
    // nothing is sent for a row without an address. Dropped while one of its kind runs.
    void queryPlayers(int row);
    void queryRules(int row);
    // On the one-second tick: lookups for up to four rows without an address.
    void startResolvers();
    // The row's host and port from its label and address; false for a label starting
    // with "//" or a row without an address yet (which is then marked resolving).
    bool getRowTarget(std::string label, int row, QueryTarget& target);

    // Nothing runs and nothing is left to do.
    bool idle() const;

signals:
    // The traffic of the running cycle; `active` false once it has ended.
    void trafficChanged(bool active, int in, int out);
    // A host name of the list could not be looked up.
    void lookupFailed(const std::string& host);
    // A cycle has ended and its rows are marked: the records of the servers it asked.
    void cycleEnded(const std::vector<std::shared_ptr<ServerEntry>>& asked);
    // A cycle ended and its rows are marked; `wholeList` when it asked every row in view
    // rather than one row.
    void cycleFinished(bool wholeList);

private:
    struct Lookup {
        std::shared_ptr<ServerEntry> entry; // kept alive until the answer
        int port = 0;
    };

    VisibleRows currentlyVisible() const;
    // Calls `step` for every row from `first` on, a chunk per event, the row count read
    // again before each chunk; then `done`.
    void forRowsInChunks(int first, std::function<int()> end, std::function<void(int row)> step,
                         std::function<void()> done);
    void later(std::function<void()> step);

    void queryServer(int row, bool (RefreshEngine::*start)(QueryTarget));
    void sendToVisible(std::shared_ptr<std::vector<QueryTarget>> targets);
    void endOfCycle();
    void finishCycle();
    void serialStep(int row);
    void serialDone(bool received);
    void takeDatagram(const ReceivedDatagram& datagram);
    // A cycle's batch: the views hear of its rows once, after the last of them.
    void takeDatagrams(const std::vector<ReceivedDatagram>& batch);
    // The held replies from `from` on, a chunk per event.
    void dispatchHeld(std::size_t from);
    void takeLocalReply(const ReceivedDatagram& datagram);
    void takeLookup(std::uint64_t lookup, const std::string& host,
                    const std::optional<std::string>& address);

    ServerList& servers_;
    RefreshEngine& engine_;
    RowUpdater& rows_;
    ReplyDispatcher& dispatcher_;
    const Settings& settings_;

    bool cycleRunning_ = false;
    std::vector<std::shared_ptr<ServerEntry>> asked_; // in the running cycle
    bool wholeListCycle_ = false; // the running cycle asks the rows in view
    bool discoveryRunning_ = false;
    int localRowsAdded_ = 0; // in the running discovery cycle
    int pendingSteps_ = 0;
    // While the address index is made, the replies wait here.
    bool indexing_ = false;
    std::vector<ReceivedDatagram> held_;
    VisibleRows serialRows_;
    int serialRow_ = -1;
    std::unordered_map<std::uint64_t, Lookup> lookups_;
    std::unordered_set<const ServerEntry*> resolving_;
};

} // namespace orvane

#pragma once

#include "addressindex.h"
#include "replydispatch.h"

#include "core/replyarea.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace orvane {

class ListView;
class RowUpdater;
class UdpSocket;
struct ServerEntry;
struct Settings;

// Where a request goes: a dotted host and a port.
struct QueryTarget {
    std::string host;
    int port = 0;
};

// Looks a host name up and returns its first IPv4 address in dotted form.
using HostResolver = std::function<std::optional<std::string>(const std::string& host)>;
std::optional<std::string> lookUpIPv4(const std::string& host);

// The workers that query the servers of the main list: refresh cycles (all visible rows
// or one row, in parallel or one by one), name resolution and local discovery. Each job
// runs on a thread of its own that is never awaited; a job that finds its busy flag set
// is dropped. Workers reach rows and records only through onUiThread.
class RefreshEngine : public QObject {
    Q_OBJECT
public:
    RefreshEngine(ListView& mainList, ListView& infoList, RowUpdater& rows,
                  const Settings& settings);
    // Stops the workers: their waits end and they touch no row again. Waits for them
    // while serving the UI thread's events.
    ~RefreshEngine() override;

    ReplyDispatcher& dispatcher() { return dispatcher_; }
    AddressIndex& addressIndex() { return index_; }

    // Sets the main window's title; a failed lookup's notice (shown once per run).
    std::function<void(const QString& title)> setTitle;
    std::function<void(const std::string& host)> resolveFailed;

    // Where discovery sends its request (the broadcast address unless a test says
    // otherwise) and how host names are looked up.
    QueryTarget discoveryTarget{"255.255.255.255", 27015};
    HostResolver resolveHost = lookUpIPv4;

    // A refresh cycle of every visible row (-1) or of one row, on a thread of its own.
    void startRefreshCycle(int row);
    // A discovery cycle on a thread of its own.
    void startDiscovery();
    // On the one-second tick: resolver threads for up to four rows without an address.
    void startResolvers();
    // The status of a row waiting for its address ("resolving...") or whose lookup
    // failed ("not resolved"), then the row redrawn.
    void markResolving(int row, bool resolving);
    // The row's host and port from its label and address; false for a label starting
    // with "//" or a row without an address yet (which is then marked resolving).
    bool getRowTarget(std::string label, int row, QueryTarget& target);

    // For tests and benchmarks: no worker is running.
    bool idle() const { return workers_.load() == 0; }
    // The refresh socket's port, once the first cycle has made it (0 before).
    int refreshPort() const;

private:
    struct Traffic;
    class TitleState;
    struct ReceivedReply;
    class ReplyQueue;

    // Worker bodies.
    void refreshThread(int row);
    void serialRefresh(Traffic& traffic);
    void receiveWindow(UdpSocket& socket, Traffic& traffic, std::vector<ReceivedReply> early);
    static std::optional<ReceivedReply> readDatagram(UdpSocket& socket, bool wait);
    void endOfCycle(int rowCount);
    void discoverLocal();
    void resolveThread(std::shared_ptr<ServerEntry> entry, std::string label);
    void queryResolved(const std::shared_ptr<ServerEntry>& entry);

    // UI-thread steps.
    void markTimeout(int row);
    void markNotUpdated(int row);
    bool copyRowAddress(int row, std::string& address) const;
    int rowOfEntry(const ServerEntry* entry) const;
    void takeLocalReply(const std::string& sender, const ReplyArea& buffer, int ping);
    void takeReplies();

    // Runs a step on the UI thread; false, and nothing run, once the engine is stopping.
    bool onUi(const std::function<void()>& step);
    std::shared_ptr<UdpSocket> refreshSocket(bool create) const;
    void showTraffic(bool active, int in, int out);
    void runWorker(std::function<void()> job);

    ListView& list_;
    ListView& infoList_;
    RowUpdater& rows_;
    const Settings& settings_;
    AddressIndex index_;
    ReplyDispatcher dispatcher_;

    std::atomic<bool> refreshBusy_{false};
    std::atomic<bool> discoveryBusy_{false};
    std::atomic<int> workers_{0};
    std::atomic<bool> stopping_{false};
    mutable std::mutex socketMutex_;
    mutable std::shared_ptr<UdpSocket> refreshSocket_;
    std::shared_ptr<UdpSocket> discoverySocket_; // made once, before any worker runs
    std::unique_ptr<TitleState> title_;
    std::unique_ptr<ReplyQueue> replies_;
    bool takingReplies_ = false;                       // UI thread only
    std::unordered_set<const ServerEntry*> resolving_; // UI thread only
};

} // namespace orvane

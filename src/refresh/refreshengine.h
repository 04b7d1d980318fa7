#pragma once

#include "queryexchange.h"
#include "querytarget.h"

#include "core/udpsocket.h"

#include <QObject>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane {

// Looks a host name up and returns its first IPv4 address in dotted form.
using HostResolver = std::function<std::optional<std::string>(const std::string& host)>;
std::optional<std::string> lookUpIPv4(const std::string& host);

// The network side of refreshing: it sends the requests and receives the replies, each
// job on a thread of its own that is never awaited, every target asked in the forms it
// names (QueryExchange). It knows neither the server list nor any window: it is told
// whom to ask and how, and reports with the signals below, all emitted on the UI thread,
// in the order the workers produced them. A job that finds its busy flag set is dropped.
class RefreshEngine : public QObject {
    Q_OBJECT
public:
    explicit RefreshEngine(QObject* parent = nullptr);
    // Stops the workers: their waits end and nothing more is reported. Waits for them
    // while serving the UI thread's events.
    ~RefreshEngine() override;

    // How host names are looked up; tests put another in.
    HostResolver resolveHost = lookUpIPv4;

    // Sends a details request to every target, paced so that no reply is lost while the
    // requests leave, then receives for the three to four seconds of the receive window.
    // Pings count from the request a reply answers, or from the resend a challenge asked
    // for. False while a cycle or a serial query runs.
    bool startCycle(std::vector<QueryTarget> targets);
    // Starts the traffic counts of a serial cycle, whose queries follow one by one.
    void beginSerialCycle();
    // One details request, then the first datagram of the window (or none).
    bool startSerialQuery(QueryTarget target);
    // One details request to `target` (the broadcast address in use) from sockets that
    // may broadcast; every details reply of the window is reported.
    bool startDiscovery(QueryTarget target);
    // One players (or rules) request to `target` from sockets of its own, then the first
    // reply of the window, reported with ping -1.
    // Dropped while one of its kind runs.
    bool startPlayersQuery(QueryTarget target);
    bool startRulesQuery(QueryTarget target);
    // A players request to every target, all sent first from sockets of the scan's own,
    // then every datagram of one receive window reported (ping -1). The window ends once
    // every target has answered, at once with no target. False while a scan runs.
    bool startPlayerScan(std::vector<QueryTarget> targets);
    // Looks `host` up on a worker; returns the number hostLookedUp will carry.
    std::uint64_t startLookup(std::string host);
    // A details request to a server whose address was just found, on the refresh sockets;
    // whichever cycle receives next takes the reply. Nothing before the first cycle.
    void sendDetails(const QueryTarget& target);

    // Datagrams handed to the UI thread a step, and handled there an event; set before the
    // first job. A burst costs one hand-over, one wake-up of the UI thread and one redraw
    // of its rows per batch instead of per datagram. A receiver that spends longer on a
    // datagram than the main list does wants smaller batches, so each event stays short.
    void setReportBatch(std::size_t datagrams) {
        reportBatch_ = std::max<std::size_t>(1, datagrams);
    }

    // For tests and benchmarks: no worker is running and nothing is left to report.
    bool idle() const;
    // The port of the refresh socket of a form, once the first cycle has made it (0
    // before).
    int refreshPort(QueryForm form = QueryForm::Legacy) const;

signals:
    // A serial query's or a single server's reply.
    void datagramReceived(const orvane::ReceivedDatagram& datagram);
    // A cycle's replies, a batch in order: who takes them may tell its views of the whole
    // batch at once.
    void datagramsReceived(const std::vector<orvane::ReceivedDatagram>& batch);
    // The receive window of a cycle closed; every datagram of it was reported before.
    void cycleWindowClosed();
    // A serial query ended; `received`: a datagram came (and was reported).
    void serialQueryEnded(bool received);
    void localDatagramReceived(const orvane::ReceivedDatagram& datagram);
    void discoveryEnded();
    // A player scan's reply, and the end of its window (every reply reported before).
    void playerScanReceived(const orvane::ReceivedDatagram& datagram);
    void playerScanEnded();
    // The bytes sent and received in the running cycle. A burst is shown as its latest
    // counts, not step by step.
    void trafficChanged(bool active, int in, int out);
    void hostLookedUp(std::uint64_t lookup, const std::string& host,
                      const std::optional<std::string>& address);

private:
    struct Traffic;
    using Take = std::function<void(ReceivedDatagram)>;
    using Signal = void (RefreshEngine::*)(const ReceivedDatagram&);
    // Called after each reading of the sockets: hands on what is due and returns in how
    // many milliseconds the datagrams still held are due, or -1 when none are held.
    using ReadDone = std::function<int()>;
    // A step for the UI thread, and how many datagrams it hands over (at least 1).
    struct Report {
        std::function<void()> run;
        std::size_t weight = 1;
    };

    void refreshThread(std::vector<QueryTarget> targets);
    void serialThread(QueryTarget target);
    void discoveryThread(QueryTarget target);
    void serverQueryThread(QueryKind kind, QueryTarget target, std::atomic<bool>& busy);
    void playerScanThread(std::vector<QueryTarget> targets);
    // Every datagram of the receive window that opens now, to `take`; `readDone` after
    // each reading of the sockets, and again when what it holds is due. The window closes
    // early once `awaitsNothing` says nothing more is awaited.
    void receiveWindow(QueryExchange& exchange, const Take& take, const ReadDone& readDone,
                       const std::function<bool()>& awaitsNothing = {});
    // Sends every target, paced against the reading of the replies, which go to `take`
    // as above; `progress` hears the bytes sent so far after each sending. Returns them.
    int sendPaced(QueryExchange& exchange, std::span<const QueryTarget> targets, const Take& take,
                  const ReadDone& readDone, const std::function<void(int sent)>& progress);
    // Hands the batch to the UI thread as one step that gives it to `tell`, or emits
    // `signal` for each datagram, and empties it.
    void reportDatagrams(std::vector<ReceivedDatagram>& batch,
                         std::function<void(const std::vector<ReceivedDatagram>&)> tell);
    void reportDatagrams(std::vector<ReceivedDatagram>& batch, Signal signal);
    std::size_t reportBacklog() const;
    // What waits on the sockets already, before a window opens.
    void takeWaiting(QueryExchange& exchange, const Take& take);
    // Sockets of a job's own, one for each form asked in; kept where stopping finds them
    // until `forget`.
    std::shared_ptr<QueryExchange> jobExchange(QueryKind kind, AskedForms forms, int bufferSize);
    void forget(const std::shared_ptr<QueryExchange>& exchange);

    // Hands a step to the UI thread, after every step handed over before it; `weight`:
    // the datagrams it carries.
    void report(std::function<void()> step, std::size_t weight = 1);
    void takeReports();
    void reportTraffic(bool active, int in, int out);
    // The refresh sockets' exchange, made by the first cycle when `create`.
    std::shared_ptr<QueryExchange> refreshExchange(bool create) const;
    void runWorker(std::function<void()> job);
    // Runs `job` on a worker unless `busy` is set already; then the start is dropped.
    bool startJob(std::atomic<bool>& busy, std::function<void()> job);

    std::atomic<bool> cycleBusy_{false};
    std::atomic<bool> discoveryBusy_{false};
    std::atomic<bool> playersBusy_{false};
    std::atomic<bool> rulesBusy_{false};
    std::atomic<bool> scanBusy_{false};
    std::atomic<int> workers_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> nextLookup_{1};
    mutable std::mutex socketMutex_;
    mutable std::shared_ptr<UdpSocket> refreshSocket_;      // the legacy form's
    mutable std::shared_ptr<UdpSocket> steamRefreshSocket_; // the Steam form's
    mutable std::shared_ptr<QueryExchange> refreshExchange_;
    // Made once, before any worker runs.
    std::shared_ptr<UdpSocket> discoverySocket_;
    std::shared_ptr<UdpSocket> steamDiscoverySocket_;
    QueryExchange discoveryExchange_;
    // The exchanges of the players and rules queries and scans under way, so that stopping
    // wakes them.
    std::vector<std::shared_ptr<QueryExchange>> jobExchanges_;

    // Steps waiting for the UI thread, oldest first. Workers go on reading their sockets
    // while the UI thread works through them, so a burst waits here rather than in the
    // socket's receive buffer, which the system keeps small and which drops what does
    // not fit.
    mutable std::mutex reportMutex_;
    std::deque<Report> reports_;
    std::size_t backlog_ = 0; // the weight of reports_
    std::size_t reportBatch_ = 256;
    bool reportsScheduled_ = false; // a takeReports call is asked for or running
    bool takingReports_ = false;    // UI thread only

    // The latest traffic counts; one report carries them however often they change.
    std::atomic<bool> trafficActive_{false};
    std::atomic<int> trafficIn_{0};
    std::atomic<int> trafficOut_{0};
    std::atomic<bool> trafficPending_{false};
    std::atomic<int> serialIn_{0};
    std::atomic<int> serialOut_{0};
};

} // namespace orvane

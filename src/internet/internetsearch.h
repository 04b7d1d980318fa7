#pragma once

#include "masterfetch.h"

#include "refresh/refreshengine.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class ReplyDispatcher;
class RowUpdater;
class ServerList;
struct Settings;

// How far a search has come.
struct SearchProgress {
    int received = 0; // addresses taken from the master
    int hostile = 0;  // entries left out as addresses not to be asked
    int asked = 0;    // servers sent a details request
    int answered = 0;
    int silent = 0; // asked, and no answer in their receive window
    bool fetching = false;
    std::optional<FetchResult> ended; // how the fetch ended, once it has
};

// The status line of the Internet servers window.
QString searchStatusText(const SearchProgress& progress, std::size_t cap);

// The Internet servers: the master's list fetched page by page on a worker, each page's
// servers added to a list of their own (never saved) and asked for their details at once,
// through refresh engines of the search's own, while later pages come. Replies reach the
// rows through a dispatcher of that list, as the main list's do. UI thread only.
class InternetSearch : public QObject {
    Q_OBJECT
public:
    explicit InternetSearch(const Settings& settings, QObject* parent = nullptr);
    // Stops the fetch; the engines wait for their workers.
    ~InternetSearch() override;

    ServerList& servers() { return *servers_; }
    const SearchProgress& progress() const { return progress_; }
    std::size_t cap() const { return cap_; }

    // How the master's host name is looked up (on the fetch's worker).
    HostResolver resolveHost = lookUpIPv4;

    // A new search: the list is emptied and the fetch starts.
    void start(MasterFetchSetup setup);
    // Ends the fetch and asks no more servers; replies to requests sent still come in.
    void stop();
    // The fetch or a receive window is under way.
    bool running() const;

signals:
    void progressChanged();

private:
    struct Link;
    struct Batch {
        std::unique_ptr<RefreshEngine> engine;
        bool busy = false;
        std::vector<int> askedRows; // the rows its cycle asks
    };

    void takePage(std::vector<MasterAddress> servers, int hostile);
    void fetchEnded(FetchResult result);
    void askWaiting();
    void takeDatagrams(const std::vector<ReceivedDatagram>& datagrams);
    void takeDatagram(const ReceivedDatagram& datagram);
    void batchEnded(Batch& batch);

    const Settings& settings_;
    ServerList* servers_;
    RowUpdater* rows_;
    ReplyDispatcher* dispatcher_;
    std::array<Batch, 8> batches_;
    // The servers not asked yet, in order: made as their page comes, so a free engine
    // takes them all in one step however many have gathered.
    std::vector<QueryTarget> waiting_;
    // By row: 1 once the row's server has answered. Rows are only ever added during a
    // search, so a row number names the same server until the next search; a batch's end
    // finds its silent rows here without visiting every record it asked.
    std::vector<std::uint8_t> answeredRows_;
    std::shared_ptr<Link> link_;
    std::shared_ptr<MasterFetch> fetch_;
    std::size_t cap_ = 0;
    bool stopped_ = false;
    SearchProgress progress_;
};

} // namespace orvane

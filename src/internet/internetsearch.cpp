#include "internetsearch.h"

#include "core/serverentry.h"
#include "refresh/querytarget.h"
#include "refresh/replydispatch.h"
#include "refresh/rowupdate.h"
#include "servers/serverlist.h"
#include "store/settings.h"

#include <QLocale>

#include <mutex>
#include <thread>
#include <utility>

namespace orvane {

// The fetch's worker posts to the search through this; once the search is gone the posts
// go nowhere.
struct InternetSearch::Link {
    std::mutex mutex;
    InternetSearch* search = nullptr;

    template <class Step> void post(Step step) {
        std::lock_guard lock(mutex);
        if (search)
            QMetaObject::invokeMethod(search, std::move(step), Qt::QueuedConnection);
    }
};

namespace {

// Replies handed to the search a step (see RefreshEngine::setReportBatch).
constexpr std::size_t INTERNET_REPORT_BATCH = 64;

QString count(int n) {
    return QLocale::c().toString(n).replace(QLatin1Char(','), QLatin1Char(' '));
}

QString endText(const FetchResult& result, std::size_t cap) {
    const QString host = QString::fromStdString(result.host);
    switch (result.end) {
    case FetchEnd::EndOfList:
        return QStringLiteral("The whole list came.");
    case FetchEnd::CapReached:
        return QStringLiteral("The list was cut at %1 servers.").arg(count(int(cap)));
    case FetchEnd::SeedRepeated:
        return QStringLiteral("The master server sent a page again; the fetch ended there.");
    case FetchEnd::NoReply:
        return QStringLiteral("Page %1 did not come, asked three times; the fetch ended there.")
            .arg(result.pages + 1);
    case FetchEnd::MalformedPage:
        return QStringLiteral("Page %1 was no server list; the fetch ended there.")
            .arg(result.pages + 1);
    case FetchEnd::BadMaster:
        return QStringLiteral("The master server setting names no host and port.");
    case FetchEnd::LookupFailed:
        return QStringLiteral("The master server %1 could not be found.").arg(host);
    case FetchEnd::SocketFailed:
        return QStringLiteral("No request could be sent.");
    case FetchEnd::Stopped:
        return QStringLiteral("Stopped.");
    }
    return {};
}

} // namespace

QString searchStatusText(const SearchProgress& progress, std::size_t cap) {
    QString text =
        QStringLiteral("%1 addresses received, %2 servers asked, %3 answered")
            .arg(count(progress.received), count(progress.asked), count(progress.answered));
    if (progress.hostile > 0)
        text += QStringLiteral(", %1 left out").arg(count(progress.hostile));
    text += QStringLiteral(". ");
    if (progress.fetching)
        text += QStringLiteral("Fetching...");
    else if (progress.ended)
        text += endText(*progress.ended, cap);
    return text.trimmed();
}

InternetSearch::InternetSearch(const Settings& settings, QObject* parent)
    : QObject(parent), settings_(settings), servers_(new ServerList(this)),
      rows_(new RowUpdater(*servers_, this)),
      dispatcher_(new ReplyDispatcher(*servers_, *rows_, this)), link_(std::make_shared<Link>()) {
    link_->search = this;
}

InternetSearch::~InternetSearch() {
    {
        std::lock_guard lock(link_->mutex);
        link_->search = nullptr;
    }
    if (fetch_)
        fetch_->stop();
    // The engines wait for their workers while serving events; a late report must not
    // reach the rows being taken down.
    for (Batch& batch : batches_)
        if (batch.engine)
            batch.engine->disconnect(this);
}

bool InternetSearch::running() const {
    if (progress_.fetching)
        return true;
    for (const Batch& batch : batches_)
        if (batch.busy)
            return true;
    return !waiting_.empty() && !stopped_;
}

void InternetSearch::start(MasterFetchSetup setup) {
    stop();
    // A new link: pages of the old fetch still on their way are not taken.
    {
        std::lock_guard lock(link_->mutex);
        link_->search = nullptr;
    }
    link_ = std::make_shared<Link>();
    link_->search = this;
    // Replies to the old rows' requests may still come: they find no row.
    for (Batch& batch : batches_)
        batch.askedRows.clear();
    waiting_.clear();
    answeredRows_.clear();
    servers_->reset();
    progress_ = {};
    progress_.fetching = true;
    stopped_ = false;
    cap_ = setup.cap;

    fetch_ = std::make_shared<MasterFetch>(std::move(setup), resolveHost);
    std::thread([fetch = fetch_, link = link_] {
        const FetchResult result = fetch->run([&](std::vector<MasterAddress> servers, int hostile) {
            link->post([servers = std::move(servers), hostile, link] {
                if (link->search)
                    link->search->takePage(servers, hostile);
            });
        });
        link->post([result, link] {
            if (link->search)
                link->search->fetchEnded(result);
        });
    }).detach();
    emit progressChanged();
}

void InternetSearch::stop() {
    if (fetch_)
        fetch_->stop();
    stopped_ = true;
    waiting_.clear();
}

void InternetSearch::takePage(std::vector<MasterAddress> servers, int hostile) {
    if (stopped_)
        return;
    progress_.hostile += hostile;
    std::vector<ServerRow> rows;
    rows.reserve(servers.size());
    for (const MasterAddress& server : servers) {
        auto entry = std::make_shared<ServerEntry>();
        entry->address = server.text();
        const int row = servers_->count() + int(rows.size());
        if (auto target = targetOfServer(*entry, settings_.queryDialect)) {
            target->row = row;
            waiting_.push_back(std::move(*target));
        }
        rows.push_back({entry->address, std::move(entry)});
    }
    progress_.received += int(rows.size());
    servers_->appendRows(std::move(rows));
    answeredRows_.resize(std::size_t(servers_->count()), 0);
    askWaiting();
    emit progressChanged();
}

void InternetSearch::fetchEnded(FetchResult result) {
    progress_.fetching = false;
    progress_.ended = result;
    emit progressChanged();
}

// Every engine free takes whatever waits: the first pages go out at once, one an engine,
// and pages that come while all are in their receive window go out together after.
void InternetSearch::askWaiting() {
    for (Batch& batch : batches_) {
        if (waiting_.empty())
            return;
        if (batch.busy)
            continue;
        if (!batch.engine) {
            batch.engine = std::make_unique<RefreshEngine>();
            // A reply here costs several times what one of the main list does (new rows,
            // a sorted list, the counts): smaller batches keep each event short.
            batch.engine->setReportBatch(INTERNET_REPORT_BATCH);
            connect(batch.engine.get(), &RefreshEngine::datagramsReceived, this,
                    &InternetSearch::takeDatagrams);
            connect(batch.engine.get(), &RefreshEngine::cycleWindowClosed, this,
                    [this, &batch] { batchEnded(batch); });
        }
        std::vector<int> rows;
        rows.reserve(waiting_.size());
        for (const QueryTarget& target : waiting_)
            rows.push_back(target.row);
        // Never refused: an engine's cycle is free again before it reports its window
        // closed, which is when `busy` clears.
        if (!batch.engine->startCycle(std::exchange(waiting_, {})))
            continue;
        batch.busy = true;
        progress_.asked += int(rows.size());
        batch.askedRows = std::move(rows);
    }
}

// The list's views hear of the batch's rows once, after the last of them.
void InternetSearch::takeDatagrams(const std::vector<ReceivedDatagram>& datagrams) {
    const ServerList::HeldChanges held(*servers_);
    for (const ReceivedDatagram& datagram : datagrams)
        takeDatagram(datagram);
}

// The reply's first row, found from the row its request was made for when that is the
// only one with its address.
void InternetSearch::takeDatagram(const ReceivedDatagram& datagram) {
    const EndpointText sender = endpointTextOf(datagram.from);
    const std::vector<int> rows = servers_->rowsWithAddress(sender.view(), datagram.row);
    const int row = rows.empty() ? -1 : rows.front();
    ServerEntry* entry = nullptr;
    bool wasAnswered = true;
    if (servers_->contains(row)) {
        entry = &servers_->entry(row);
        wasAnswered = entry->answered;
    }
    dispatcher_->dispatchReply(sender.view(), datagram.bytes, datagram.ping, datagram.form,
                               datagram.challenge, row);
    if (entry && !wasAnswered && entry->answered) {
        if (std::size_t(row) < answeredRows_.size())
            answeredRows_[std::size_t(row)] = 1;
        ++progress_.answered;
        emit progressChanged();
    }
}

// The servers of the window that stayed silent are marked so; the next waiting ones go.
void InternetSearch::batchEnded(Batch& batch) {
    batch.busy = false;
    {
        const ServerList::HeldChanges held(*servers_);
        for (int row : batch.askedRows) {
            if (std::size_t(row) < answeredRows_.size() && answeredRows_[std::size_t(row)])
                continue;
            rows_->markTimeout(row);
            ++progress_.silent;
        }
    }
    batch.askedRows.clear();
    if (!stopped_)
        askWaiting();
    emit progressChanged();
}

} // namespace orvane

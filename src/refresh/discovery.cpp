// Local network discovery: one details request to the broadcast address on every refresh
// start; servers that answer and are not in the list yet appear as "Local" rows, which
// go again at the start of the discovery after the first one they miss.
#include "refreshcontroller.h"
#include "replydispatch.h"

#include "core/querydialect.h"
#include "core/replyarea.h"
#include "core/serverentry.h"
#include "servers/serverlist.h"
#include "store/settings.h"

namespace orvane {

namespace {

// New "Local" rows one discovery cycle may add.
constexpr int LOCAL_ROWS_PER_DISCOVERY = 256;

} // namespace

void RefreshController::startDiscovery() {
    if (discoveryRunning_)
        return;
    std::vector<int> stale;
    for (int r = 0; r < servers_.count(); ++r)
        if (servers_.label(r) == LOCAL_LABEL && !servers_.entry(r).localSeen)
            stale.push_back(r);
    servers_.removeRows(std::move(stale));
    for (int r = 0; r < servers_.count(); ++r)
        if (servers_.label(r) == LOCAL_LABEL)
            servers_.entry(r).localSeen = false;
    localRowsAdded_ = 0;
    if (settings_.showLocalServers == 0)
        return;
    QueryTarget target = discoveryTarget;
    target.forms = formsToAsk(settings_.queryDialect, ServerEntry{});
    discoveryRunning_ = engine_.startDiscovery(std::move(target));
}

// Only the first row of the server is updated; a server not in the list gets a "Local"
// row at its end.
void RefreshController::takeLocalReply(const ReceivedDatagram& datagram) {
    const DetailsReply details =
        dialectOf(datagram.form).readDetails(detailsArea(datagram.bytes));
    const std::string sender = datagram.sender();
    const std::vector<int> rows = servers_.rowsWithAddress(sender);
    int row = rows.empty() ? -1 : rows.front();
    if (row < 0) {
        // Anyone on the network can answer from many addresses: a cycle adds a bounded
        // number of rows, and the servers past it wait for the next cycle.
        if (localRowsAdded_ >= LOCAL_ROWS_PER_DISCOVERY)
            return;
        ++localRowsAdded_;
        auto entry = std::make_shared<ServerEntry>();
        entry->isLocal = true;
        entry->address = fitEntryText(sender);
        row = servers_.insert(servers_.count(), LOCAL_LABEL, std::move(entry));
    }
    servers_.entry(row).localSeen = true;
    dispatcher_.takeDetails(row, details, datagram.ping, datagram.form);
}

} // namespace orvane

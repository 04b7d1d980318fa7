// Local network discovery: one details request to the broadcast address on every refresh
// start; servers that answer and are not in the list yet appear as "Local" rows, which
// go again at the start of the cycle after the first one they miss.
#include "refreshengine.h"
#include "rowupdate.h"
#include "uithread.h"

#include "core/queries.h"
#include "core/replyreaders.h"
#include "core/serverentry.h"
#include "core/tickcount.h"
#include "core/udpsocket.h"
#include "listview/listview.h"
#include "store/settings.h"

namespace orvane {

void RefreshEngine::discoverLocal() {
    if (discoveryBusy_.exchange(true))
        return;
    bool showLocal = false;
    onUi([&] {
        ListModel& model = *list_.listModel();
        // From the last row up, so the rows still to visit keep their positions.
        for (int r = model.rowCount() - 1; r >= 0; --r) {
            const auto entry = model.rowEntry(r);
            if (model.itemText(r, 0) == LOCAL_LABEL && !(entry && entry->localSeen)) {
                model.deleteListRow(r);
                infoList_.listModel()->deleteListRow(r);
            }
        }
        for (int r = 0; r < model.rowCount(); ++r)
            if (const auto entry = model.rowEntry(r); entry && model.itemText(r, 0) == LOCAL_LABEL)
                entry->localSeen = 0;
        showLocal = settings_.SHOWLOCAL != 0;
    });
    if (showLocal && !stopping_) {
        discoverySocket_->setBroadcast(true);
        discoverySocket_->bind("0.0.0.0", 0); // already bound after the first cycle
        const std::uint32_t sent = tickCount();
        discoverySocket_->sendTo(queryDatagram(QueryKind::Details), discoveryTarget.host,
                                 discoveryTarget.port);
        const std::uint32_t windowStart = tickCount();
        ReplyArea buffer;
        std::string sender;
        while (!stopping_ && waitReadable(*discoverySocket_, windowStart) > 0) {
            const int received = discoverySocket_->receive(buffer, sender);
            const int ping = static_cast<int>(tickCount() - sent);
            if (received <= 0 || replyType(buffer) != REPLY_DETAILS)
                continue;
            onUi([&] { takeLocalReply(sender, buffer, ping); });
        }
    }
    discoveryBusy_ = false;
}

// Only the first row of the server is updated; a server not in the list gets a "Local"
// row at the end of both server lists.
void RefreshEngine::takeLocalReply(const std::string& sender, const ReplyArea& buffer, int ping) {
    ListModel& model = *list_.listModel();
    const std::vector<int> rows = index_.rowsWithAddress(sender);
    if (!rows.empty()) {
        const int row = rows.front();
        const auto entry = model.rowEntry(row);
        entry->localSeen = 1;
        entry->detailsReply = buffer;
        entry->answered = 1;
        rows_.updateRow(row, ping);
        return;
    }
    auto entry = std::make_shared<ServerEntry>();
    entry->detailsReply = buffer;
    entry->answered = 1;
    entry->isLocal = 1;
    entry->address = fitEntryText(sender);
    entry->localSeen = 1;
    const int row = model.insertListRow(model.rowCount(), LOCAL_LABEL, std::move(entry));
    infoList_.listModel()->insertListRow(infoList_.listModel()->rowCount(), LOCAL_LABEL);
    rows_.updateRow(row, ping);
}

} // namespace orvane

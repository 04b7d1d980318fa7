#include "replydispatch.h"
#include "rowupdate.h"

#include "core/querydialect.h"
#include "core/replyarea.h"
#include "core/tickcount.h"
#include "servers/serverlist.h"

#include <optional>

namespace orvane {

ReplyDispatcher::ReplyDispatcher(ServerList& servers, RowUpdater& rows, const QueryDialect& dialect,
                                 QObject* parent)
    : QObject(parent), servers_(servers), rows_(rows), dialect_(dialect) {}

void ReplyDispatcher::dispatchReply(const std::string& sender,
                                    std::span<const std::uint8_t> datagram, int ping) {
    datagram = datagram.first(std::min(datagram.size(), REPLY_SIZE));
    const ReplyKind kind = dialect_.classify(datagram);
    if (kind == ReplyKind::Unknown)
        return;
    // Decoded once, whatever the number of rows it goes to.
    std::optional<DetailsReply> details;
    if (kind == ReplyKind::Details)
        details = dialect_.readDetails(datagram);

    // Every row of the server, in order: a server listed twice updates both rows. A row
    // update may run a connect, whose dialogs let other work change the list, so each
    // row is checked again before it is touched.
    for (int row : servers_.rowsWithAddress(sender)) {
        if (!servers_.contains(row) || servers_.entry(row).address != sender)
            continue;
        ServerEntry& entry = servers_.entry(row);
        switch (kind) {
        case ReplyKind::Details:
            takeDetails(row, datagram, *details, ping);
            break;
        case ReplyKind::Players:
            entry.playersReply.assign(datagram.begin(), datagram.end());
            entry.playersTime = tickCount();
            emit playersReplyStored(row);
            break;
        case ReplyKind::Rules:
            entry.rulesReply.assign(datagram.begin(), datagram.end());
            emit rulesReplyStored(row);
            break;
        default:
            rows_.markBanned(row);
            break;
        }
    }
}

void ReplyDispatcher::takeDetails(int row, std::span<const std::uint8_t> datagram,
                                  const DetailsReply& details, int ping) {
    ServerEntry& entry = servers_.entry(row);
    entry.answered = true;
    entry.detailsReply.assign(datagram.begin(), datagram.end());
    rows_.updateRow(row, ping, applyDetails(entry, details));
}

} // namespace orvane

#include "replydispatch.h"
#include "rowupdate.h"

#include "core/querydialect.h"
#include "core/replyarea.h"
#include "core/tickcount.h"
#include "servers/serverlist.h"

#include <optional>

namespace orvane {

ReplyDispatcher::ReplyDispatcher(ServerList& servers, RowUpdater& rows, QObject* parent)
    : QObject(parent), servers_(servers), rows_(rows) {}

const QueryDialect& ReplyDispatcher::storedReplies() {
    return steamDialect();
}

// Details are read from their first REPLY_SIZE bytes and kept decoded. Players and rules
// replies are kept whole: a legacy one is never longer, as its socket reads no more, and
// a Steam one, joined from its pieces, is bounded by the joining.
void ReplyDispatcher::dispatchReply(Endpoint sender, std::span<const std::uint8_t> datagram,
                                    int ping, QueryForm form,
                                    std::optional<std::uint32_t> challenge, int likelyRow) {
    dispatchReply(endpointTextOf(sender).view(), datagram, ping, form, challenge, likelyRow);
}

void ReplyDispatcher::dispatchReply(std::string_view sender, std::span<const std::uint8_t> datagram,
                                    int ping, QueryForm form,
                                    std::optional<std::uint32_t> challenge, int likelyRow) {
    const QueryDialect& dialect = dialectOf(form);
    const ReplyKind kind = dialect.classify(datagram);
    if (kind == ReplyKind::Unknown)
        return;
    // Decoded once, whatever the number of rows it goes to.
    std::optional<DetailsReply> details;
    if (kind == ReplyKind::Details) {
        datagram = detailsArea(datagram);
        details = dialect.readDetails(datagram);
    } else if (kind == ReplyKind::Challenge) {
        challenge = readChallenge(datagram);
    }

    // Every row of the server, in order: a server listed twice updates both rows. A row
    // update may run a connect, whose dialogs let other work change the list, so each
    // row is checked again before it is touched.
    for (int row : servers_.rowsWithAddress(sender, likelyRow)) {
        if (!servers_.contains(row) || servers_.entry(row).address != sender)
            continue;
        ServerEntry& entry = servers_.entry(row);
        if (challenge)
            entry.challenge = challenge;
        switch (kind) {
        case ReplyKind::Details:
            takeDetails(row, *details, ping, form);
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
        case ReplyKind::Challenge:
            break;
        case ReplyKind::Banned:
            rows_.markBanned(row);
            break;
        case ReplyKind::Unknown:
            break;
        }
    }
}

void ReplyDispatcher::takeDetails(int row, const DetailsReply& details, int ping,
                                  QueryForm form) {
    ServerEntry& entry = servers_.entry(row);
    entry.answered = true;
    if (!entry.answeredForm)
        entry.answeredForm = form;
    rows_.updateRow(row, ping, applyDetails(entry, details));
}

} // namespace orvane

#include "replydispatch.h"
#include "addressindex.h"
#include "rowupdate.h"

#include "core/replyreaders.h"
#include "core/tickcount.h"
#include "listview/listview.h"

namespace orvane {

ReplyDispatcher::ReplyDispatcher(ListView& mainList, RowUpdater& rows, AddressIndex& index)
    : list_(mainList), rows_(rows), index_(index) {}

void ReplyDispatcher::dispatchReply(const std::string& sender, const ReplyArea& buffer, int ping) {
    const std::uint8_t type = replyType(buffer);
    if (type != REPLY_DETAILS && type != REPLY_PLAYERS && type != REPLY_RULES &&
        type != REPLY_BANNED)
        return;
    // Every row of the server, in order: a server listed twice updates both rows. A row
    // update may run a connect, whose dialogs let other work change the list, so each
    // row is checked again before it is touched.
    for (int row : index_.rowsWithAddress(sender)) {
        const auto entry = list_.listModel()->rowEntry(row);
        if (!entry || entry->address != sender)
            continue;
        switch (type) {
        case REPLY_DETAILS:
            entry->answered = 1;
            entry->detailsReply = buffer;
            rows_.updateRow(row, ping);
            break;
        case REPLY_PLAYERS:
            entry->playersReply = buffer;
            entry->playersTime = tickCount();
            if (showInfoDetails)
                showInfoDetails();
            break;
        case REPLY_RULES:
            entry->rulesReply = buffer;
            if (showInfoRules)
                showInfoRules();
            break;
        default:
            rows_.markBanned(row);
            break;
        }
    }
}

} // namespace orvane

#pragma once

#include "core/replyarea.h"

#include <functional>
#include <string>

namespace orvane {

class AddressIndex;
class ListView;
class RowUpdater;

// Hands every received datagram to the rows whose address is its sender's, by the
// reply's type: details are stored and the row redrawn with the ping, players and rules
// are stored for the info window, a ban reply marks the row. UI thread only.
class ReplyDispatcher {
public:
    ReplyDispatcher(ListView& mainList, RowUpdater& rows, AddressIndex& index);

    // `sender` is "a.b.c.d:port"; `ping` in milliseconds, or -1 where none was measured.
    void dispatchReply(const std::string& sender, const ReplyArea& buffer, int ping);

    // Redraws of the server info window after a players or rules reply was stored.
    std::function<void()> showInfoDetails;
    std::function<void()> showInfoRules;

private:
    ListView& list_;
    RowUpdater& rows_;
    AddressIndex& index_;
};

} // namespace orvane

#pragma once

#include "core/queries.h"
#include "core/udpsocket.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane {

class QueryDialect;
struct DetailsReply;
class RowUpdater;
class ServerList;

// Hands every received datagram to the rows whose address is its sender's, by the kind
// of reply the dialect of its form reads in it: details are decoded once into the
// records and the rows redrawn with the ping, players and rules replies are kept for the
// server info window, a ban reply marks the rows; the challenge a reply's request carried
// is kept for the next requests. UI thread only.
class ReplyDispatcher : public QObject {
    Q_OBJECT
public:
    ReplyDispatcher(ServerList& servers, RowUpdater& rows, QObject* parent = nullptr);

    // `sender` is "a.b.c.d:port"; `ping` in milliseconds, or -1 where none was measured;
    // `form` the form of the request it answers, `challenge` the challenge that request
    // carried after the server asked for one.
    // `likelyRow` is the row the request was made for, or -1 (ServerList::rowsWithAddress).
    void dispatchReply(std::string_view sender, std::span<const std::uint8_t> datagram, int ping,
                       QueryForm form = QueryForm::Legacy,
                       std::optional<std::uint32_t> challenge = {}, int likelyRow = -1);
    // The same for a sender given as its six bytes.
    void dispatchReply(Endpoint sender, std::span<const std::uint8_t> datagram, int ping,
                       QueryForm form = QueryForm::Legacy,
                       std::optional<std::uint32_t> challenge = {}, int likelyRow = -1);

    // A decoded details reply into a row's record, the row redrawn with the ping; the
    // form it came in is the row's until the server falls silent. Discovery's replies
    // come this way too.
    void takeDetails(int row, const DetailsReply& details, int ping, QueryForm form);

    // Reads the stored players and rules replies, whichever form brought them.
    static const QueryDialect& storedReplies();

signals:
    // A players or rules reply was stored in a row's record.
    void playersReplyStored(int row);
    void rulesReplyStored(int row);

private:
    ServerList& servers_;
    RowUpdater& rows_;
};

} // namespace orvane

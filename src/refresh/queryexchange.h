#pragma once

#include "querytarget.h"

#include "core/queries.h"
#include "core/splitreplies.h"
#include "core/udpsocket.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace orvane {

// A datagram as a worker read it: its ping in milliseconds from the request it answers,
// the form of the request it answers and, for the answer to a request sent again after a
// challenge, when that request left and the challenge it carried.
struct ReceivedDatagram : Datagram {
    int ping = 0;
    QueryForm form = QueryForm::Legacy;
    std::optional<std::uint32_t> resentAt{};
    std::optional<std::uint32_t> challenge{};
};

// Steam replies are read whole up to this size: the pieces of a split reply are about
// 1400 bytes each.
constexpr std::size_t STEAM_READ_SIZE = 4096;

// One job's requests of one kind and their replies, in both forms: the legacy form leaves
// from one socket and the Steam form from another, so the socket a reply comes on tells
// which form the server answered. On the Steam socket the pieces of a split reply are
// joined, and a challenge is answered at once by sending the request again with it: at
// most twice a server in a round, and only to a server asked in this round.
//
// `send` may be called from any thread; the receiving side from one worker at a time.
class QueryExchange {
public:
    static constexpr int MAX_RESENDS = 2;

    // Either socket may be null: the targets are then not asked in that form.
    QueryExchange(QueryKind kind, std::shared_ptr<UdpSocket> legacy,
                  std::shared_ptr<UdpSocket> steam);

    // Wakes every wait on the sockets; receiving ends.
    void shutdownReading();
    // A new round: the servers asked before are forgotten, resends counted anew.
    void beginRound();
    // Sends the request in each form the target is asked in; the bytes sent.
    int send(const QueryTarget& target);
    // Challenges from servers that were not asked by address (the answers to a broadcast)
    // are answered too, for at most `senders` servers a round.
    void answerUnaskedSenders(std::size_t senders);

    // Waits until either socket has a datagram, or the window that opened at tick `start`
    // ends; >0 when one has.
    int wait(std::uint32_t start) const;
    // Hands on every datagram waiting on the sockets, legacy ones first: a split reply
    // once its last piece came. A challenge is answered here and not handed on, nor are
    // empty datagrams and lone pieces.
    // A further batch is read from a socket while `more` says so.
    void takeWaiting(const std::function<void(ReceivedDatagram)>& take,
                     const std::function<bool()>& more);

    // The bytes sent again for challenges in this round.
    int resentBytes() const;

private:
    struct Asked {
        int resends = 0;
        std::uint32_t resentAt = 0;
        std::uint32_t challenge = 0; // the latest one, once resends > 0
    };

    void takeFrom(UdpSocket& socket, QueryForm form,
                  const std::function<void(ReceivedDatagram)>& take,
                  const std::function<bool()>& more);
    void answerChallenge(const ReceivedDatagram& datagram);
    // Marks the answer to a resend with its time and challenge.
    void markResent(ReceivedDatagram& datagram) const;

    const QueryKind kind_;
    const std::shared_ptr<UdpSocket> legacy_;
    const std::shared_ptr<UdpSocket> steam_;
    SplitReassembler pieces_; // the receiving worker's only
    // A socket nothing was sent from has nothing to read.
    std::atomic<bool> legacyUsed_{false};
    std::atomic<bool> steamUsed_{false};

    mutable std::mutex mutex_;
    std::unordered_map<std::string, Asked> asked_; // by "a.b.c.d:port"
    std::size_t unaskedSenders_ = 0;               // still answerable without an ask
    int resentBytes_ = 0;
};

} // namespace orvane

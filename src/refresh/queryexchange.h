#pragma once

#include "querytarget.h"

#include "core/queries.h"
#include "core/splitreplies.h"
#include "core/udpsocket.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane {

// A datagram as a worker read it: its ping in milliseconds from the request it answers,
// the form of the request it answers, when that request left (for a server asked by
// address in this round) and, for the answer to a request sent again after a challenge,
// when that request left and the challenge it carried.
struct ReceivedDatagram : Datagram {
    int ping = 0;
    // The tick at which the system took the datagram in, when it tells.
    std::optional<std::uint32_t> arrivedAt{};
    // The row the request it answers was made for (QueryTarget::row), or -1.
    int row = -1;
    QueryForm form = QueryForm::Legacy;
    std::optional<std::uint32_t> sentAt{};
    std::optional<std::uint32_t> resentAt{};
    std::optional<std::uint32_t> challenge{};
};

// Replies are read whole up to this size on both sockets: the pieces of a split reply are
// about 1400 bytes each.
constexpr std::size_t STEAM_READ_SIZE = 4096;

// One job's requests of one kind and their replies, in both forms: the legacy form leaves
// from one socket and the Steam form from another, so the socket a reply comes on tells
// which form the server answered. On both sockets the pieces of a split reply are joined
// (a legacy reply is then kept to its REPLY_SIZE area, as a single one is), and on the
// Steam socket a challenge is answered at once by sending the request again with it: at
// most twice a server in a round, and only to a server asked in this round.
//
// It also counts the requests in flight, so that a long list can be sent no faster than
// its replies are read: the replies of every request in flight fit the sockets' receive
// buffers together, however long the reader is kept from reading.
//
// `send` may be called from any thread; the receiving side from one worker at a time.
class QueryExchange {
public:
    static constexpr int MAX_RESENDS = 2;
    // A request unanswered for this long no longer counts in flight: its server is taken
    // as silent.
    static constexpr std::uint32_t IN_FLIGHT_MS = 500;

    // Either socket may be null: the targets are then not asked in that form.
    QueryExchange(QueryKind kind, std::shared_ptr<UdpSocket> legacy,
                  std::shared_ptr<UdpSocket> steam);

    // Wakes every wait on the sockets; receiving ends.
    void shutdownReading();
    // A new round: the servers asked before are forgotten, resends counted anew, nothing in
    // flight. `expected` is how many requests the round will send (a server asked in both
    // forms counts twice), if known.
    void beginRound(std::size_t expected = 0);
    // The round is over and its window closed: what it kept of the servers asked is freed
    // (the next round starts afresh anyway).
    void endRound();
    // Sends the request in each form the target is asked in; the bytes sent.
    int send(const QueryTarget& target);
    // The same for every target, a batch of datagrams a system call.
    int send(std::span<const QueryTarget> targets);
    // Challenges from servers that were not asked by address (the answers to a broadcast)
    // are answered too, for at most `senders` servers a round.
    void answerUnaskedSenders(std::size_t senders);

    // Servers asked in this round, less than IN_FLIGHT_MS ago, that no datagram has
    // answered yet, in either form; a challenge's resend is one more.
    std::size_t inFlight();
    // How many requests may be in flight at once: as many replies as the receive buffers
    // of the sockets in use hold, with room to spare.
    std::size_t replyRoom() const;

    // Waits until either socket has a datagram, or the window that opened at tick `start`
    // ends; >0 when one has.
    int wait(std::uint32_t start) const;
    // The same for at most `ms` milliseconds.
    int waitFor(int ms) const;
    // Waits as `wait` does, but for at most `ms` milliseconds: 0 when those passed first.
    int waitWithin(std::uint32_t start, int ms) const;
    // Hands on every datagram waiting on the sockets, legacy ones first: a split reply
    // once its last piece came. A challenge is answered here and not handed on, nor are
    // empty datagrams and lone pieces.
    // A further batch is read from a socket while `more` says so.
    void takeWaiting(const std::function<void(ReceivedDatagram)>& take,
                     const std::function<bool()>& more);

    // The bytes sent again for challenges in this round.
    int resentBytes() const;

private:
    // Laid out to fill 32 bytes, a table slot 40 with its key: a round over a long list
    // keeps one of these for each server and form asked.
    struct Asked {
        std::uint64_t sending = 0; // the sending that request left in
        std::uint32_t sentAt = 0;
        std::uint32_t resentAt = 0;
        std::uint32_t challenge = 0; // the latest one, once resends > 0
        std::int32_t row = -1;       // the target's
        std::uint16_t resends = 0;
        bool byAddress = false; // asked in this round, not only answered after a broadcast
        bool answered = false;  // the latest request to it
    };
    // The servers asked in this round, by endpoint and form: open addressing over one
    // array that lives from round to round. A probe starts from the server alone, so its
    // two forms sit side by side: a reply's look-up of both costs one trip to memory.
    class AskedTable {
    public:
        // Starts loading a key's slot, so that a look-up of it soon finds it in the
        // cache: a batch's keys are fetched together, not one miss after another.
        void prefetch(std::uint64_t key) const;
        Asked* find(std::uint64_t key);
        Asked& insert(std::uint64_t key);
        // Empties the table, with room for `expected` keys without growing.
        void clear(std::size_t expected = 0);
        // Empties the table and frees its memory.
        void release();

    private:
        struct Slot {
            std::uint64_t key = 0; // 0: empty
            Asked asked;
        };
        Slot* slotOf(std::uint64_t key);
        std::size_t firstSlotOf(std::uint64_t key) const;
        std::vector<Slot> slots_;
        std::size_t used_ = 0;
    };

    // Requests that left together, for the count in flight.
    struct Sending {
        std::uint32_t at = 0;
        std::uint32_t requests = 0;
        std::uint32_t answered = 0;
    };

    void takeFrom(UdpSocket& socket, QueryForm form,
                  const std::function<void(ReceivedDatagram)>& take,
                  const std::function<bool()>& more);
    // Counts a datagram from `from` as the answer to its request, once; what is known of
    // that request, when it was asked in this round.
    std::optional<Asked> answer(Endpoint from, QueryForm form);
    void answerChallenge(std::span<const std::uint8_t> reply, Endpoint from);
    // A sending of requests, leaving now (under the lock).
    std::uint64_t beginSending(std::uint32_t now);
    // Nothing in flight and no sending counted any more (under the lock).
    void forgetSendings();
    void expireSendings(std::uint32_t now);

    const QueryKind kind_;
    const std::shared_ptr<UdpSocket> legacy_;
    const std::shared_ptr<UdpSocket> steam_;
    SplitReassembler legacyPieces_; // the receiving worker's only
    SplitReassembler steamPieces_;
    // A socket nothing was sent from has nothing to read.
    std::atomic<bool> legacyUsed_{false};
    std::atomic<bool> steamUsed_{false};

    mutable std::mutex mutex_;
    AskedTable asked_;
    std::size_t unaskedSenders_ = 0; // still answerable without an ask
    int resentBytes_ = 0;
    std::size_t inFlight_ = 0;
    std::deque<Sending> sendings_;   // the latest IN_FLIGHT_MS's
    std::uint64_t firstSending_ = 0; // the number of sendings_.front()
};

} // namespace orvane

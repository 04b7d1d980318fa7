#include "queryexchange.h"

#include "core/querydialect.h"
#include "core/replyarea.h"
#include "core/replyreaders.h"
#include "core/spreadkey.h"
#include "core/tickcount.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <utility>

namespace orvane {

namespace {

// Datagrams read a system call, and requests sent a batch.
constexpr std::size_t READ_BATCH = 64;

// What the system charges a socket's receive buffer for one datagram of a reply of the
// kind, measured on Linux: 832 bytes up to about 500 bytes of data (a details reply, a
// challenge), 2,315 up to 1,500 (a piece of a split reply). A quarter of the buffer is
// left over for what the count cannot see: late replies to requests taken as silent,
// longer replies, the pieces of split ones.
std::size_t replyCost(QueryKind kind) {
    return kind == QueryKind::Details ? 832 : 2315;
}

constexpr std::size_t LEAST_ROOM = 16;

// A table key: the server's six bytes and the form it was asked in.
std::uint64_t askedKey(Endpoint endpoint, QueryForm form) {
    return (endpoint.key() << 1 | (form == QueryForm::Steam ? 1u : 0u)) | (1ull << 63);
}

} // namespace

std::size_t QueryExchange::AskedTable::firstSlotOf(std::uint64_t key) const {
    // The key without its form bit.
    return spreadKey(key >> 1) & (slots_.size() - 1);
}

void QueryExchange::AskedTable::prefetch(std::uint64_t key) const {
    if (!slots_.empty())
        __builtin_prefetch(&slots_[firstSlotOf(key)]);
}

QueryExchange::Asked* QueryExchange::AskedTable::find(std::uint64_t key) {
    if (slots_.empty())
        return nullptr;
    Slot* slot = slotOf(key);
    return slot->key == key ? &slot->asked : nullptr;
}

QueryExchange::AskedTable::Slot* QueryExchange::AskedTable::slotOf(std::uint64_t key) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = firstSlotOf(key);; i = (i + 1) & mask)
        if (slots_[i].key == key || slots_[i].key == 0)
            return &slots_[i];
}

QueryExchange::Asked& QueryExchange::AskedTable::insert(std::uint64_t key) {
    // At most half full, so a probe ends soon.
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
        old.swap(slots_);
        used_ = 0;
        for (const Slot& slot : old)
            if (slot.key != 0)
                insert(slot.key) = slot.asked;
    }
    Slot* slot = slotOf(key);
    if (slot->key == 0) {
        slot->key = key;
        ++used_;
    }
    slot->asked = Asked{};
    return slot->asked;
}

void QueryExchange::AskedTable::clear(std::size_t expected) {
    // At most half full.
    std::size_t wanted = 64;
    while (wanted < 2 * expected)
        wanted *= 2;
    if (slots_.size() < wanted)
        slots_.assign(wanted, Slot{});
    else
        std::fill(slots_.begin(), slots_.end(), Slot{});
    used_ = 0;
}

void QueryExchange::AskedTable::release() {
    std::vector<Slot>().swap(slots_);
    used_ = 0;
}

QueryExchange::QueryExchange(QueryKind kind, std::shared_ptr<UdpSocket> legacy,
                             std::shared_ptr<UdpSocket> steam)
    : kind_(kind), legacy_(std::move(legacy)), steam_(std::move(steam)) {
    // Whole datagrams on both sockets: a legacy reply may come in pieces too.
    if (legacy_)
        legacy_->setReadSize(STEAM_READ_SIZE);
    if (steam_)
        steam_->setReadSize(STEAM_READ_SIZE);
}

void QueryExchange::shutdownReading() {
    if (legacy_)
        legacy_->shutdownReading();
    if (steam_)
        steam_->shutdownReading();
}

void QueryExchange::beginRound(std::size_t expected) {
    std::lock_guard lock(mutex_);
    asked_.clear(expected);
    unaskedSenders_ = 0;
    resentBytes_ = 0;
    forgetSendings();
}

void QueryExchange::endRound() {
    std::lock_guard lock(mutex_);
    asked_.release();
    forgetSendings();
}

void QueryExchange::forgetSendings() {
    inFlight_ = 0;
    firstSending_ += sendings_.size();
    sendings_.clear();
}

std::uint64_t QueryExchange::beginSending(std::uint32_t now) {
    if (sendings_.empty() || sendings_.back().at != now)
        sendings_.push_back({now, 0, 0});
    return firstSending_ + sendings_.size() - 1;
}

void QueryExchange::expireSendings(std::uint32_t now) {
    while (!sendings_.empty() && now - sendings_.front().at >= IN_FLIGHT_MS) {
        const Sending& gone = sendings_.front();
        inFlight_ -= std::min<std::size_t>(inFlight_, gone.requests - gone.answered);
        sendings_.pop_front();
        ++firstSending_;
    }
}

int QueryExchange::send(const QueryTarget& target) {
    return send(std::span<const QueryTarget>(&target, 1));
}

int QueryExchange::send(std::span<const QueryTarget> targets) {
    const std::span<const std::uint8_t> legacyRequest = queryDatagram(kind_);
    const std::vector<std::uint8_t> steamRequest = steamQueryDatagram(kind_, std::nullopt);
    int sent = 0;
    while (!targets.empty()) {
        const std::span<const QueryTarget> batch =
            targets.first(std::min(targets.size(), READ_BATCH));
        targets = targets.subspan(batch.size());
        std::array<OutgoingDatagram, READ_BATCH> legacyOut{};
        std::array<OutgoingDatagram, READ_BATCH> steamOut{};
        std::array<std::vector<std::uint8_t>, READ_BATCH> withChallenge{};
        std::size_t legacyCount = 0;
        std::size_t steamCount = 0;
        std::array<std::optional<Endpoint>, READ_BATCH> endpoints;
        for (std::size_t i = 0; i < batch.size(); ++i)
            endpoints[i] = endpointOf(batch[i].host, batch[i].port);
        const std::uint32_t now = tickCount();
        {
            std::lock_guard lock(mutex_);
            // Either form's key will do: both start at the server's slot.
            for (std::size_t i = 0; i < batch.size(); ++i)
                if (endpoints[i])
                    asked_.prefetch(askedKey(*endpoints[i], QueryForm::Legacy));
            const std::uint64_t sending = beginSending(now);
            Asked asked;
            asked.sending = sending;
            asked.sentAt = now;
            asked.byAddress = true;
            // A server asked both ways answers one of them: it counts once in flight.
            std::size_t servers = 0;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const QueryTarget& target = batch[i];
                const std::optional<Endpoint>& to = endpoints[i];
                if (!to)
                    continue;
                if ((target.forms.legacy && legacy_) || (target.forms.steam && steam_))
                    ++servers;
                if (target.forms.legacy && legacy_) {
                    (asked_.insert(askedKey(*to, QueryForm::Legacy)) = asked).row = target.row;
                    legacyOut[legacyCount++] = {legacyRequest, *to};
                }
                if (target.forms.steam && steam_) {
                    (asked_.insert(askedKey(*to, QueryForm::Steam)) = asked).row = target.row;
                    std::span<const std::uint8_t> request = steamRequest;
                    if (target.challenge) {
                        withChallenge[steamCount] = steamQueryDatagram(kind_, target.challenge);
                        request = withChallenge[steamCount];
                    }
                    steamOut[steamCount++] = {request, *to};
                }
            }
            inFlight_ += servers;
            sendings_.back().requests += std::uint32_t(servers);
        }
        if (legacyCount > 0) {
            legacyUsed_ = true;
            sent += legacy_->sendBatch(std::span(legacyOut).first(legacyCount));
        }
        if (steamCount > 0) {
            steamUsed_ = true;
            sent += steam_->sendBatch(std::span(steamOut).first(steamCount));
        }
    }
    return sent;
}

void QueryExchange::answerUnaskedSenders(std::size_t senders) {
    std::lock_guard lock(mutex_);
    unaskedSenders_ = senders;
}

std::size_t QueryExchange::inFlight() {
    std::lock_guard lock(mutex_);
    expireSendings(tickCount());
    return inFlight_;
}

std::size_t QueryExchange::replyRoom() const {
    std::size_t room = SIZE_MAX;
    for (const auto& socket : {legacy_, steam_})
        if (socket)
            room =
                std::min(room, std::size_t(socket->receiveBufferSize()) * 3 / 4 / replyCost(kind_));
    return std::max(room == SIZE_MAX ? 0 : room, LEAST_ROOM);
}

std::optional<QueryExchange::Asked> QueryExchange::answer(Endpoint from, QueryForm form) {
    std::lock_guard lock(mutex_);
    Asked* asked = asked_.find(askedKey(from, form));
    if (!asked)
        return std::nullopt;
    if (!asked->answered && asked->byAddress) {
        asked->answered = true;
        // A server asked both ways in one sending counts once: its first answer in
        // either form takes it out of the count.
        const Asked* other = asked_.find(
            askedKey(from, form == QueryForm::Steam ? QueryForm::Legacy : QueryForm::Steam));
        const bool counted =
            other && other->byAddress && other->answered && other->sending == asked->sending;
        // Nor does a sending that expired already, and took it out of the count with it.
        if (!counted && asked->sending >= firstSending_) {
            ++sendings_[std::size_t(asked->sending - firstSending_)].answered;
            inFlight_ -= std::min<std::size_t>(inFlight_, 1);
        }
    }
    return *asked;
}

int QueryExchange::wait(std::uint32_t start) const {
    const std::array<const UdpSocket*, 2> sockets{legacyUsed_ ? legacy_.get() : nullptr,
                                                  steamUsed_ ? steam_.get() : nullptr};
    return waitAnyReadable(sockets, start);
}

int QueryExchange::waitFor(int ms) const {
    std::array<pollfd, 2> polled{};
    std::size_t count = 0;
    if (legacyUsed_ && legacy_ && legacy_->isOpen())
        polled[count++] = {legacy_->descriptor(), POLLIN, 0};
    if (steamUsed_ && steam_ && steam_->isOpen())
        polled[count++] = {steam_->descriptor(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(polled.data(), count, ms);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

int QueryExchange::waitWithin(std::uint32_t start, int ms) const {
    const std::optional<WaitTime> left = receiveWaitTime(tickCount() - start);
    if (!left)
        return -1;
    const int windowMs = int(left->seconds * 1000 + (left->microseconds + 999) / 1000);
    return waitFor(std::min(ms, windowMs));
}

void QueryExchange::takeWaiting(const std::function<void(ReceivedDatagram)>& take,
                                const std::function<bool()>& more) {
    if (legacy_ && legacyUsed_)
        takeFrom(*legacy_, QueryForm::Legacy, take, more);
    if (steam_ && steamUsed_ && more())
        takeFrom(*steam_, QueryForm::Steam, take, more);
}

// The datagrams are read into one buffer a batch; only those handed on are copied.
void QueryExchange::takeFrom(UdpSocket& socket, QueryForm form,
                             const std::function<void(ReceivedDatagram)>& take,
                             const std::function<bool()>& more) {
    SplitReassembler& pieces = form == QueryForm::Steam ? steamPieces_ : legacyPieces_;
    const auto handOn = [&](std::span<const std::uint8_t> bytes, int size, Endpoint from,
                            std::uint32_t arrivedAt) {
        if (size == 0)
            return;
        std::optional<std::vector<std::uint8_t>> whole;
        if (size > 0 && isSplitPiece(bytes)) {
            whole = pieces.take(endpointText(from), bytes, tickCount());
            if (!whole)
                return;
            bytes = *whole;
            size = static_cast<int>(whole->size());
        }
        const std::optional<Asked> asked = answer(from, form);
        if (form == QueryForm::Steam && steamDialect().classify(bytes) == ReplyKind::Challenge) {
            answerChallenge(bytes, from);
            return;
        }
        ReceivedDatagram datagram;
        // A legacy reply keeps its area, as it always has: a longer single datagram is
        // cut to it and told as too long, a joined one cut to it.
        if (form == QueryForm::Legacy && bytes.size() > REPLY_SIZE) {
            bytes = bytes.first(REPLY_SIZE);
            if (!whole)
                size = -1;
        }
        datagram.bytes.assign(bytes.begin(), bytes.end());
        datagram.from = from;
        datagram.size = size;
        datagram.form = form;
        datagram.arrivedAt = arrivedAt;
        if (asked && asked->byAddress) {
            datagram.sentAt = asked->sentAt;
            datagram.row = asked->row;
        }
        if (asked && asked->resends > 0) {
            datagram.resentAt = asked->resentAt;
            datagram.challenge = asked->challenge;
        }
        take(std::move(datagram));
    };
    // A batch is read whole before any of it is handed on: its requests' records are
    // fetched together first.
    struct Read {
        std::span<const std::uint8_t> bytes;
        int size;
        Endpoint from;
        std::uint32_t arrivedAt;
    };
    std::array<Read, READ_BATCH> batch;
    while (true) {
        std::size_t count = 0;
        const int read =
            socket.receiveBatch(READ_BATCH, [&](std::span<const std::uint8_t> bytes, int size,
                                                Endpoint from, std::uint32_t arrivedAt) {
                batch[count++] = {bytes, size, from, arrivedAt};
            });
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < count; ++i)
                asked_.prefetch(askedKey(batch[i].from, form));
        }
        for (std::size_t i = 0; i < count; ++i)
            handOn(batch[i].bytes, batch[i].size, batch[i].from, batch[i].arrivedAt);
        if (read < 0) {
            ReceivedDatagram failed;
            failed.size = -1;
            failed.form = form;
            take(std::move(failed)); // a failed receive, as receive gives it
            return;
        }
        if (std::size_t(read) < READ_BATCH || !more())
            return;
    }
}

// Sends the request again with the challenge, unless the server was not asked or has had
// its resends: a server that answers every request with a new challenge costs two.
void QueryExchange::answerChallenge(std::span<const std::uint8_t> reply, Endpoint from) {
    const std::optional<std::uint32_t> challenge = readChallenge(reply);
    if (!challenge)
        return;
    {
        std::lock_guard lock(mutex_);
        const std::uint64_t key = askedKey(from, QueryForm::Steam);
        Asked* asked = asked_.find(key);
        if (!asked) {
            if (unaskedSenders_ == 0)
                return;
            --unaskedSenders_;
            asked = &asked_.insert(key);
        }
        if (asked->resends >= MAX_RESENDS)
            return;
        const std::uint32_t now = tickCount();
        ++asked->resends;
        asked->resentAt = now;
        asked->challenge = *challenge;
        // In flight anew, as a request of its own.
        if (asked->byAddress) {
            asked->answered = false;
            asked->sending = beginSending(now);
            ++sendings_.back().requests;
            ++inFlight_;
        }
    }
    const std::vector<std::uint8_t> request = steamQueryDatagram(kind_, challenge);
    const OutgoingDatagram again{request, from};
    const int sent = steam_->sendBatch(std::span(&again, 1));
    std::lock_guard lock(mutex_);
    if (sent > 0)
        resentBytes_ += sent;
}

int QueryExchange::resentBytes() const {
    std::lock_guard lock(mutex_);
    return resentBytes_;
}

} // namespace orvane

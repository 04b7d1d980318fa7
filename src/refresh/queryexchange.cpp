#include "queryexchange.h"

#include "core/address.h"
#include "core/querydialect.h"
#include "core/replyreaders.h"
#include "core/tickcount.h"

#include <array>
#include <utility>

namespace orvane {

namespace {

// Datagrams read a system call.
constexpr std::size_t READ_BATCH = 64;

// The text a reply's sender has for a target: the port as the socket sends to it.
std::string senderKey(const std::string& host, int port) {
    return host + ':' + std::to_string(static_cast<std::uint16_t>(port));
}

} // namespace

QueryExchange::QueryExchange(QueryKind kind, std::shared_ptr<UdpSocket> legacy,
                             std::shared_ptr<UdpSocket> steam)
    : kind_(kind), legacy_(std::move(legacy)), steam_(std::move(steam)) {
    if (steam_)
        steam_->setReadSize(STEAM_READ_SIZE);
}

void QueryExchange::shutdownReading() {
    if (legacy_)
        legacy_->shutdownReading();
    if (steam_)
        steam_->shutdownReading();
}

void QueryExchange::beginRound() {
    std::lock_guard lock(mutex_);
    asked_.clear();
    unaskedSenders_ = 0;
    resentBytes_ = 0;
}

int QueryExchange::send(const QueryTarget& target) {
    int sent = 0;
    if (target.forms.legacy && legacy_) {
        legacyUsed_ = true;
        sent += legacy_->sendTo(queryDatagram(kind_), target.host, target.port);
    }
    if (target.forms.steam && steam_) {
        steamUsed_ = true;
        {
            std::lock_guard lock(mutex_);
            asked_[senderKey(target.host, target.port)] = Asked{};
        }
        sent +=
            steam_->sendTo(steamQueryDatagram(kind_, target.challenge), target.host, target.port);
    }
    return sent;
}

void QueryExchange::answerUnaskedSenders(std::size_t senders) {
    std::lock_guard lock(mutex_);
    unaskedSenders_ = senders;
}

int QueryExchange::wait(std::uint32_t start) const {
    const std::array<const UdpSocket*, 2> sockets{legacyUsed_ ? legacy_.get() : nullptr,
                                                  steamUsed_ ? steam_.get() : nullptr};
    return waitAnyReadable(sockets, start);
}

void QueryExchange::takeWaiting(const std::function<void(ReceivedDatagram)>& take,
                                const std::function<bool()>& more) {
    if (legacy_ && legacyUsed_)
        takeFrom(*legacy_, QueryForm::Legacy, take, more);
    if (steam_ && steamUsed_ && more())
        takeFrom(*steam_, QueryForm::Steam, take, more);
}

void QueryExchange::takeFrom(UdpSocket& socket, QueryForm form,
                             const std::function<void(ReceivedDatagram)>& take,
                             const std::function<bool()>& more) {
    while (true) {
        std::vector<Datagram> batch = socket.receiveWaitingBatch(READ_BATCH);
        for (Datagram& read : batch) {
            if (read.size == 0)
                continue;
            ReceivedDatagram datagram{std::move(read)};
            datagram.form = form;
            if (form == QueryForm::Steam && datagram.size > 0 && isSplitPiece(datagram.bytes)) {
                std::optional<std::vector<std::uint8_t>> whole =
                    pieces_.take(datagram.sender, datagram.bytes, tickCount());
                if (!whole)
                    continue;
                datagram.bytes = std::move(*whole);
                datagram.size = static_cast<int>(datagram.bytes.size());
            }
            if (form == QueryForm::Steam) {
                if (steamDialect().classify(datagram.bytes) == ReplyKind::Challenge) {
                    answerChallenge(datagram);
                    continue;
                }
                markResent(datagram);
            }
            take(std::move(datagram));
        }
        if (batch.size() < READ_BATCH || !more())
            return;
    }
}

// Sends the request again with the challenge, unless the server was not asked or has had
// its resends: a server that answers every request with a new challenge costs two.
void QueryExchange::answerChallenge(const ReceivedDatagram& datagram) {
    const std::optional<std::uint32_t> challenge = readChallenge(datagram.bytes);
    if (!challenge || datagram.sender.empty())
        return;
    {
        std::lock_guard lock(mutex_);
        auto asked = asked_.find(datagram.sender);
        if (asked == asked_.end()) {
            if (unaskedSenders_ == 0)
                return;
            --unaskedSenders_;
            asked = asked_.emplace(datagram.sender, Asked{}).first;
        }
        if (asked->second.resends >= MAX_RESENDS)
            return;
        ++asked->second.resends;
        asked->second.resentAt = tickCount();
        asked->second.challenge = *challenge;
    }
    std::string host = datagram.sender;
    const int port = splitHostPort(host);
    const int sent = steam_->sendTo(steamQueryDatagram(kind_, challenge), host, port);
    std::lock_guard lock(mutex_);
    if (sent > 0)
        resentBytes_ += sent;
}

void QueryExchange::markResent(ReceivedDatagram& datagram) const {
    std::lock_guard lock(mutex_);
    const auto asked = asked_.find(datagram.sender);
    if (asked == asked_.end() || asked->second.resends == 0)
        return;
    datagram.resentAt = asked->second.resentAt;
    datagram.challenge = asked->second.challenge;
}

int QueryExchange::resentBytes() const {
    std::lock_guard lock(mutex_);
    return resentBytes_;
}

} // namespace orvane

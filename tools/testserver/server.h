#pragma once

// One emulated server: the scenario's description of it plus what changes over time.

#include "encoder.h"
#include "scenario.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace testserver {

class EmulatedServer {
public:
    // `index` counts the endpoints of the section from 1 and fills the {n} placeholder.
    EmulatedServer(const ServerSpec& setup, const Endpoint& endpoint, int index);

    const Endpoint& endpoint() const { return endpoint_; }
    int delayMs() const { return setup_->delayMs; }

    // Whether a request from `peer` arriving `nowMs` after the start is let through the
    // rate limit; a request that is not is dropped unanswered.
    bool admit(const Endpoint& peer, std::int64_t nowMs);

    // The datagrams that answer a request from `peer` arriving `nowMs` after the start:
    // none for silence, several for a reply split into pieces.
    std::vector<Datagram> replyTo(const Query& query, const Endpoint& peer, std::int64_t nowMs);

private:
    struct LivePlayer {
        PlayerInfo info;
        std::int64_t joinedMs = 0;
    };

    bool answers(Dialect dialect) const;
    std::uint32_t challengeFor(const Endpoint& peer, std::uint32_t round) const;
    Datagram encode(Request request, Dialect dialect, std::int64_t nowMs);
    DetailsInfo detailsAt(std::int64_t nowMs) const;
    void advanceTo(std::int64_t nowMs);
    void churnStep(std::int64_t atMs);
    void join(std::int64_t atMs);
    void leave();
    std::uint32_t random();
    std::string placeholders(const std::string& text) const;

    const ServerSpec* setup_;
    Endpoint endpoint_;
    int index_;
    std::string address_;
    std::string name_;
    std::string description_;
    std::vector<LivePlayer> players_;
    std::vector<RuleInfo> rules_;
    std::int64_t nextChurnMs_ = 0;
    int churnSteps_ = 0;
    bool rising_ = true;
    bool playersAnswered_ = false;
    std::uint32_t seed_;
    std::uint32_t challengeRound_ = 0; // counts the new challenges of a challenge loop
    std::uint32_t replyId_ = 0;        // counts Steam replies; the id of a split one
    // Per client address: when its requests let through in the last second were.
    std::unordered_map<std::uint64_t, std::deque<std::int64_t>> admitted_;
    std::size_t pruneAt_ = 64;
};

} // namespace testserver

#pragma once

// One emulated server: the scenario's description of it plus what changes over time.

#include "encoder.h"
#include "scenario.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testserver {

class EmulatedServer {
public:
    // `index` counts the endpoints of the section from 1 and fills the {n} placeholder.
    EmulatedServer(const ServerSpec& setup, const Endpoint& endpoint, int index);

    const Endpoint& endpoint() const { return endpoint_; }
    int delayMs() const { return setup_->delayMs; }

    // The reply to a request arriving `nowMs` after the start, or nothing for silence.
    std::optional<Datagram> replyTo(Request request, std::int64_t nowMs);

private:
    struct LivePlayer {
        PlayerInfo info;
        std::int64_t joinedMs = 0;
    };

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
};

} // namespace testserver

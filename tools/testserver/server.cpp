#include "server.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace testserver {

namespace {

// Names for players who join while the emulator runs.
constexpr const char* JOINING_NAMES[] = {
    "Viper",      "Hawkeye",  "Mr.Flash", "Gandalf", "Nightcrawler", "Razor",  "Doc",     "Ghost",
    "Blaze",      "Kowalski", "Tank",     "Pixel",   "Shadow",       "Frosty", "Jackal",  "Moose",
    "Nova",       "Rusty",    "Sarge",    "Twitch",  "Wolverine",    "Zed",    "Bandit",  "Cobra",
    "[TDM]Krill", "Sn1per",   "h4x0r",    "Lucky",   "Mako",         "Orca",   "Pilgrim", "Quasar",
    "Rook",       "Spectre",  "Tempest",  "Umbra",
};

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

EmulatedServer::EmulatedServer(const ServerSpec& setup, const Endpoint& endpoint, int index)
    : setup_(&setup), endpoint_(endpoint), index_(index),
      seed_(endpoint.address * 2654435761u ^ endpoint.port) {
    address_ = placeholders(setup.address.value_or(endpointText(endpoint)));
    name_ = placeholders(setup.name);
    description_ = placeholders(setup.description);
    for (const PlayerInfo& player : setup.players)
        players_.push_back({{placeholders(player.name), player.score, player.seconds}, 0});
    rules_ = setup.rules;
    for (RuleInfo& rule : rules_)
        rule.value = placeholders(rule.value);
    nextChurnMs_ = static_cast<std::int64_t>(setup.churnSeconds * 1000);
}

std::string EmulatedServer::placeholders(const std::string& text) const {
    if (text.find('{') == std::string::npos)
        return text;
    std::string out = text;
    replaceAll(out, "{n}", std::to_string(index_));
    replaceAll(out, "{addr}", endpointText(endpoint_));
    return out;
}

std::uint32_t EmulatedServer::random() {
    // xorshift: the same scenario gives the same history on every run.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return seed_;
}

void EmulatedServer::join(std::int64_t atMs) {
    const auto taken = [this](const std::string& name) {
        return std::any_of(players_.begin(), players_.end(),
                           [&](const LivePlayer& p) { return p.info.name == name; });
    };
    const std::size_t poolSize = std::size(JOINING_NAMES);
    std::string name;
    for (std::size_t tries = 0, start = random() % poolSize; tries < poolSize; ++tries) {
        name = JOINING_NAMES[(start + tries) % poolSize];
        if (!taken(name))
            break;
    }
    for (int suffix = 2; taken(name); ++suffix)
        name = std::string(JOINING_NAMES[0]) + std::to_string(suffix);
    players_.push_back({{name, 0, 0}, atMs});
}

void EmulatedServer::leave() {
    if (!players_.empty())
        players_.erase(players_.begin() + random() % players_.size());
}

void EmulatedServer::churnStep(std::int64_t atMs) {
    const std::size_t count = players_.size();
    const std::size_t max = setup_->maxPlayers;
    switch (setup_->churnMode) {
    case ChurnMode::Join:
        if (count < max)
            join(atMs);
        break;
    case ChurnMode::Leave:
        leave();
        break;
    case ChurnMode::Bounce:
        if (rising_ && count >= max)
            rising_ = false;
        else if (!rising_ && count == 0)
            rising_ = true;
        if (rising_)
            join(atMs);
        else
            leave();
        break;
    case ChurnMode::Random:
        if (count == 0 || (count < max && random() % 2 == 0))
            join(atMs);
        else
            leave();
        break;
    }
    // Someone scores now and then, so the info window has changes to show.
    if (!players_.empty() && random() % 3 == 0)
        ++players_[random() % players_.size()].info.score;
}

void EmulatedServer::advanceTo(std::int64_t nowMs) {
    if (setup_->churnSeconds <= 0)
        return;
    const auto period = static_cast<std::int64_t>(setup_->churnSeconds * 1000);
    while (nowMs >= nextChurnMs_) {
        churnStep(nextChurnMs_);
        nextChurnMs_ += period;
    }
}

std::optional<Datagram> EmulatedServer::replyTo(Request request, std::int64_t nowMs) {
    const int kind = static_cast<int>(request);
    if (setup_->silent[kind])
        return std::nullopt;
    if (setup_->raw[kind])
        return *setup_->raw[kind];
    if (setup_->ban)
        return encodeBan("You have been banned from this server.\n");

    advanceTo(nowMs);
    switch (request) {
    case Request::Details: {
        DetailsInfo details;
        details.address = address_;
        details.name = name_;
        std::size_t map = 0;
        if (setup_->mapSeconds > 0)
            map = static_cast<std::size_t>(nowMs / (setup_->mapSeconds * 1000)) % setup_->maps.size();
        details.map = setup_->maps[map];
        details.gameDir = setup_->gameDir;
        details.description = description_;
        details.players =
            setup_->detailsPlayers.value_or(static_cast<std::uint8_t>(players_.size()));
        details.maxPlayers = setup_->maxPlayers;
        details.protocol = setup_->protocol;
        details.serverType = setup_->serverType;
        details.os = setup_->os;
        details.password = setup_->password;
        return encodeDetails(details, setup_->faults);
    }
    case Request::Players: {
        std::vector<PlayerInfo> players;
        players.reserve(players_.size());
        for (const LivePlayer& player : players_) {
            PlayerInfo info = player.info;
            if (setup_->advance)
                info.seconds += static_cast<float>(nowMs - player.joinedMs) / 1000.0f;
            players.push_back(std::move(info));
        }
        // A scripted change: every later reply lists the next players.
        if (!std::exchange(playersAnswered_, true) && !setup_->nextPlayers.empty()) {
            players_.clear();
            for (const PlayerInfo& player : setup_->nextPlayers)
                players_.push_back({{placeholders(player.name), player.score, player.seconds},
                                    nowMs});
        }
        return encodePlayers(players, setup_->faults);
    }
    case Request::Rules:
        return encodeRules(rules_, setup_->faults);
    case Request::Other:
        break;
    }
    return std::nullopt;
}

} // namespace testserver

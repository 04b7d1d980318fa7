/*
 * Emulates one game server's answers to queries, keeping its player list changing over time.
 * replyTo decides for each request whether to stay silent, send a fixed or ban reply, hand out a
 * challenge, or encode a reply and split it into pieces. encode first calls advanceTo, which
 * replays the churn steps that fell due, using a seed taken from the endpoint so each run repeats.
 * Placeholders in the address, name, description, player names and rule values are filled in once,
 * at construction. admit keeps a one-second window of accepted request times for each client
 * address.
 */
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

// A generated rule's number as three digits at least: fill_rule_007.
std::string fillNumber(int number) {
    std::string digits = std::to_string(number);
    // Left-pads with zeros to three digits: 7 gives "007", 42 gives "042", and 1234 stays "1234".
    return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

std::uint64_t clientKey(const Endpoint& peer) {
    // The 32-bit address sits above the 16-bit port, so two endpoints get the same key only if
    // both parts match.
    return std::uint64_t{peer.address} << 16 | peer.port;
}

// Real servers count a client's requests by its address: a client cannot get past the
// limit by sending from many ports.
std::uint64_t rateKey(const Endpoint& peer) {
    return peer.address;
}

// splitmix64's finaliser: a well-spread hash of a 64-bit value.
std::uint64_t mix(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    // The search resumes after the inserted text, so a replacement that itself contains `what` is
    // not replaced again and the loop ends.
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
    for (int number = 1; number <= setup.ruleFill; ++number)
        rules_.push_back({"fill_rule_" + fillNumber(number), "value_" + fillNumber(number)});
    // The first churn step falls one period after the start; when churnSeconds is 0, advanceTo
    // never runs steps.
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
    // Walks the pool in a circle from a random start and takes the first free name.
    for (std::size_t tries = 0, start = random() % poolSize; tries < poolSize; ++tries) {
        name = JOINING_NAMES[(start + tries) % poolSize];
        if (!taken(name))
            break;
    }
    // When all the pool's names are taken, the first name gets a growing suffix until it is free:
    // "Viper2", then "Viper3", and so on.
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
        // The direction flips at full and at empty, so with maxPlayers 2 the count goes 0, 1, 2,
        // 1, 0, 1 and so on.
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
        // An empty server always gains a player; below the maximum it is a coin toss; a full
        // server always loses one.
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
    // Catches up on every period missed since the last query and stamps each step with its
    // scheduled time. With period 1000, nextChurnMs_ 1000 and nowMs 3500, steps run at 1000, 2000
    // and 3000, and the next is due at 4000.
    while (nowMs >= nextChurnMs_) {
        churnStep(nextChurnMs_);
        nextChurnMs_ += period;
    }
}

bool EmulatedServer::admit(const Endpoint& peer, std::int64_t nowMs) {
    if (setup_->rateLimit <= 0)
        return true;
    // A time a full second old or more no longer counts against the limit.
    const auto stale = [nowMs](std::int64_t ms) { return ms <= nowMs - 1000; };
    // Clients that went quiet are forgotten, so the table does not grow without end.
    if (admitted_.size() >= pruneAt_) {
        // Each stored deque keeps at least one time, because every call either finds it full or
        // pushes onto it, so back() is valid here.
        std::erase_if(admitted_, [&](const auto& entry) { return stale(entry.second.back()); });
        // The next prune waits until the table has roughly doubled, so pruning cost stays in
        // proportion to growth.
        pruneAt_ = 2 * admitted_.size() + 64;
    }
    std::deque<std::int64_t>& times = admitted_[rateKey(peer)];
    while (!times.empty() && stale(times.front()))
        times.pop_front();
    // Refused requests are not recorded. With rateLimit 2, requests at 0 and 300 pass, one at 600
    // is refused, and one at 1000 passes because 0 is then stale.
    if (times.size() >= static_cast<std::size_t>(setup_->rateLimit))
        return false;
    times.push_back(nowMs);
    return true;
}

bool EmulatedServer::answers(Dialect dialect) const {
    switch (setup_->dialects) {
    case Dialects::Legacy:
        return dialect == Dialect::Legacy;
    case Dialects::Steam:
        return dialect == Dialect::Steam;
    case Dialects::Both:
        // Both dialects are answered.
        break;
    }
    return true;
}

std::uint32_t EmulatedServer::challengeFor(const Endpoint& peer, std::uint32_t round) const {
    // Stable for one client of one server for the whole run (round 0), and different
    // between servers, so a client that hands one server's challenge to another fails.
    const std::uint64_t hash =
        mix(mix(mix(clientKey(endpoint_)) ^ clientKey(peer)) ^ std::uint64_t{round});
    const auto challenge = static_cast<std::uint32_t>(hash);
    // The result never equals NO_CHALLENGE; a hash that lands on it is moved down by one.
    return challenge == NO_CHALLENGE ? challenge - 1 : challenge;
}

std::vector<Datagram> EmulatedServer::replyTo(const Query& query, const Endpoint& peer,
                                              std::int64_t nowMs) {
    // A request of a dialect the server does not speak is just an unknown datagram.
    const Request request = answers(query.dialect) ? query.kind : Request::Other;
    const int kind = static_cast<int>(request);
    // A silent or raw setting for a kind takes precedence over ban.
    if (setup_->silent[kind])
        return {};
    if (setup_->raw[kind])
        return {*setup_->raw[kind]};
    if (setup_->ban)
        return {encodeBan("You have been banned from this server.\n")};
    if (request == Request::Other)
        return {};
    // Real servers split long legacy replies too, always in the Half-Life form's pieces.
    if (query.dialect == Dialect::Legacy)
        return splitReply(encode(request, query.dialect, nowMs), setup_->splitSize, ++replyId_,
                          SplitForm::HalfLife);

    // Each request draws a challenge from a new round, so the client is always challenged and
    // never answered.
    if (setup_->challengeLoop)
        return {encodeChallenge(challengeFor(peer, ++challengeRound_))};
    // The client must send back the round-0 challenge for this server and its own endpoint.
    if (setup_->challenge && query.challenge != challengeFor(peer, 0))
        return {encodeChallenge(challengeFor(peer, 0))};
    return splitReply(encode(request, query.dialect, nowMs), setup_->splitSize, ++replyId_,
                      setup_->splitForm);
}

DetailsInfo EmulatedServer::detailsAt(std::int64_t nowMs) const {
    DetailsInfo details;
    details.address = address_;
    details.name = name_;
    std::size_t map = 0;
    if (setup_->mapSeconds > 0)
        map = static_cast<std::size_t>(nowMs / (setup_->mapSeconds * 1000)) % setup_->maps.size();
    details.map = setup_->maps[map];
    details.gameDir = setup_->gameDir;
    details.description = description_;
    // A scenario override wins; otherwise the live count is narrowed to 8 bits.
    details.players = setup_->detailsPlayers.value_or(static_cast<std::uint8_t>(players_.size()));
    details.maxPlayers = setup_->maxPlayers;
    details.protocol = setup_->protocol;
    details.serverType = setup_->serverType;
    details.os = setup_->os;
    details.password = setup_->password;
    details.appId = setup_->appId;
    details.bots = setup_->bots;
    details.vac = setup_->vac;
    details.version = setup_->version;
    details.gamePort = endpoint_.port;
    return details;
}

Datagram EmulatedServer::encode(Request request, Dialect dialect, std::int64_t nowMs) {
    // Churn is applied before any reply is built, so the details count and the player list agree
    // with the clock.
    advanceTo(nowMs);
    if (request == Request::Details) {
        if (dialect == Dialect::Steam && !setup_->steamInfoAsDetails)
            return encodeInfo(detailsAt(nowMs), setup_->faults);
        return encodeDetails(detailsAt(nowMs), setup_->faults);
    }
    if (request == Request::Rules)
        return encodeRules(rules_, setup_->faults);

    // The players reply.
    std::vector<PlayerInfo> players;
    players.reserve(players_.size());
    for (const LivePlayer& player : players_) {
        PlayerInfo info = player.info;
        // Scenario players have joinedMs 0, so they gain all of the elapsed time; joined players
        // gain the time since their churn step.
        if (setup_->advance)
            info.seconds += static_cast<float>(nowMs - player.joinedMs) / 1000.0f;
        players.push_back(std::move(info));
    }
    // A scripted change: every later reply lists the next players.
    if (!std::exchange(playersAnswered_, true) && !setup_->nextPlayers.empty()) {
        players_.clear();
        for (const PlayerInfo& player : setup_->nextPlayers)
            players_.push_back({{placeholders(player.name), player.score, player.seconds}, nowMs});
    }
    return encodePlayers(players, setup_->faults);
}

} // namespace testserver

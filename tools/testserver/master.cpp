/*
 * Parses the --master command-line options and answers master server list queries from one fixed
 * list: the scenario's endpoints or generated loopback addresses, followed in either case by any
 * --master-entry endpoints. replyTo checks the request's shape, applies a per-client rate limit,
 * keeps the listed servers that pass the request's key/value filter, and returns the page that
 * follows the seed endpoint. Options can make chosen pages go unanswered, restart at the first
 * entry, or carry bytes that hold no whole entry. Two things persist across calls: the request
 * times of each client and the number of requests dropped for each page.
 */
#include "master.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace testserver {

namespace {

// The first byte every request must carry; PAGE_HEADER opens every page sent back, garbage pages
// included.
constexpr std::uint8_t QUERY_TYPE = 0x31;
constexpr std::uint8_t PAGE_HEADER[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x66, 0x0A};

// The whole text must be a number and not negative: "12x" and "-1" both fail, so a failed read
// leaves the caller to report the value.
bool readInt(const char* text, int& value) {
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, value);
    return error == std::errc() && at == end && value >= 0;
}

std::optional<Endpoint> readEndpoint(std::string_view text) {
    Endpoint endpoint;
    for (int part = 0; part < 4; ++part) {
        unsigned value = 0;
        const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        const char separator = part < 3 ? '.' : ':';
        if (error != std::errc() || value > 255 || at == text.data() + text.size() ||
            *at != separator)
            return std::nullopt;
        text.remove_prefix(std::size_t(at - text.data()) + 1);
        endpoint.address = endpoint.address << 8 | value;
    }
    unsigned port = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || at != text.data() + text.size() || port > 65535)
        return std::nullopt;
    endpoint.port = std::uint16_t(port);
    return endpoint;
}

// The filter's keys and values: "\gamedir\cstrike\map\de_dust2" gives two pairs.
std::map<std::string, std::string> filterKeys(std::string_view filter) {
    std::map<std::string, std::string> keys;
    std::vector<std::string> parts;
    std::size_t at = 0;
    // A leading backslash opens the first key; without one the text still splits the same way.
    if (!filter.empty() && filter.front() == '\\')
        at = 1;
    // Using <= keeps an empty last part, so "\map\" gives parts "map" and "", and map maps to an
    // empty value.
    while (at <= filter.size()) {
        const std::size_t next = std::min(filter.find('\\', at), filter.size());
        parts.emplace_back(filter.substr(at, next - at));
        at = next + 1;
    }
    // Parts pair up as key, value; an odd last part with no value is ignored, and a repeated key
    // keeps its last value.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        keys[parts[i]] = parts[i + 1];
    return keys;
}

// An explicit players key overrides the count of listed players, so the empty and full filters see
// the same number the details reply reports.
int playersOf(const ServerSpec& setup) {
    return setup.detailsPlayers ? int(*setup.detailsPlayers) : int(setup.players.size());
}

// Only keys present in the filter restrict anything, and unknown keys are ignored. empty, full,
// password, dedicated and secure restrict only for the one value tested; map is matched against
// the first map of a cycle.
bool passes(const ListedServer& server, const std::map<std::string, std::string>& keys) {
    if (!server.setup)
        return true;
    const ServerSpec& s = *server.setup;
    for (const auto& [key, value] : keys) {
        if (key == "gamedir" && value != s.gameDir)
            return false;
        if (key == "map" && (s.maps.empty() || value != s.maps.front()))
            return false;
        if (key == "empty" && value == "1" && playersOf(s) == 0)
            return false;
        if (key == "full" && value == "1" && playersOf(s) >= s.maxPlayers)
            return false;
        if (key == "password" && value == "0" && s.password != 0)
            return false;
        if (key == "dedicated" && value == "1" && s.serverType != 'd')
            return false;
        if (key == "secure" && value == "1" && s.vac == 0)
            return false;
        if (key == "appid" && value != std::to_string(s.appId))
            return false;
    }
    return true;
}

// Six bytes an entry, the address and then the port, both most significant byte first.
void addEntry(Datagram& page, const Endpoint& endpoint) {
    for (int shift = 24; shift >= 0; shift -= 8)
        page.push_back(std::uint8_t(endpoint.address >> shift));
    page.push_back(std::uint8_t(endpoint.port >> 8));
    page.push_back(std::uint8_t(endpoint.port));
}

} // namespace

// Any argument starting with --master is claimed, and it always consumes the next argument as its
// value. A misspelt --master-x therefore reports "unknown option" instead of being taken for a
// scenario path.
bool takeMasterOption(int argc, char** argv, int& i, MasterOptions& options, std::string& error) {
    const std::string arg = argv[i];
    if (!arg.starts_with("--master"))
        return false;
    if (i + 1 >= argc) {
        error = arg + " needs a value";
        return true;
    }
    const char* value = argv[++i];
    const auto number = [&](int& into) {
        if (!readInt(value, into))
            error = arg + ": not a number: " + value;
    };
    if (arg == "--master" || arg == "--master-entry") {
        const std::optional<Endpoint> endpoint = readEndpoint(value);
        if (!endpoint)
            error = arg + ": not ADDRESS:PORT: " + value;
        else if (arg == "--master" && (endpoint->address >> 24) != 127)
            error = "--master binds only 127.0.0.0/8 addresses";
        else if (arg == "--master")
            options.bind = endpoint;
        else
            options.entries.push_back(*endpoint);
    } else if (arg == "--master-servers") {
        number(options.generated);
    } else if (arg == "--master-page") {
        number(options.pageSize);
        if (error.empty() && options.pageSize < 1)
            error = "--master-page must be 1 or more";
    } else if (arg == "--master-rate") {
        number(options.ratePerMinute);
    } else if (arg == "--master-loop") {
        number(options.loopPage);
    } else if (arg == "--master-garbage") {
        number(options.garbagePage);
    } else if (arg == "--master-drop") {
        // "3x2" drops the first two requests for page 3; "3" alone keeps dropCount at 1.
        std::string text = value;
        const std::size_t times = text.find('x');
        options.dropCount = 1;
        bool ok = readInt(text.substr(0, times).c_str(), options.dropPage);
        if (times != std::string::npos)
            ok = ok && readInt(text.substr(times + 1).c_str(), options.dropCount);
        if (!ok)
            error = "--master-drop: not PAGE or PAGExCOUNT: " + text;
    } else {
        error = "unknown option " + arg;
    }
    return true;
}

MasterServer::MasterServer(const MasterOptions& options, std::vector<ListedServer> servers)
    : options_(options) {
    if (options.generated > 0) {
        // 127.1.0.1 on: loopback, where nothing answers unless a scenario binds there.
        for (int n = 0; n < options.generated; ++n)
            servers_.push_back({{(127u << 24) | (1u << 16) | std::uint32_t(n / 250) << 8 |
                                     std::uint32_t(n % 250 + 1),
                                 27015},
                                nullptr});
    } else {
        servers_ = std::move(servers);
    }
    for (const Endpoint& entry : options.entries)
        servers_.push_back({entry, nullptr});
}

// A sliding window of 60000 ms per client address and port. At a rate of 2, requests at 0 and 10
// ms pass and one at 20 ms is refused; at 60000 ms the entry from 0 expires and the request
// passes. Refused requests are not recorded, so they never extend the wait.
bool MasterServer::admit(const Endpoint& peer, std::int64_t nowMs) {
    if (options_.ratePerMinute <= 0)
        return true;
    std::deque<std::int64_t>& times = admitted_[std::uint64_t(peer.address) << 16 | peer.port];
    while (!times.empty() && times.front() <= nowMs - 60000)
        times.pop_front();
    if (int(times.size()) >= options_.ratePerMinute)
        return false;
    times.push_back(nowMs);
    return true;
}

std::optional<Datagram> MasterServer::replyTo(std::span<const std::uint8_t> request,
                                              const Endpoint& peer, std::int64_t nowMs) {
    // 0x31, the region, the seed and the filter, each text ended by a NUL.
    if (request.size() < 4 || request[0] != QUERY_TYPE)
        return std::nullopt;
    // Byte 1, the region, is skipped and never checked. The size check of 4 covers the type, the
    // region and the two NULs of empty texts.
    const std::string_view rest(reinterpret_cast<const char*>(request.data()) + 2,
                                request.size() - 2);
    // Exactly two NULs must appear, the second as the last byte; any other layout is dropped
    // without an answer.
    const std::size_t seedEnd = rest.find('\0');
    if (seedEnd == std::string_view::npos || rest.back() != '\0' ||
        rest.find('\0', seedEnd + 1) != rest.size() - 1)
        return std::nullopt;
    const std::optional<Endpoint> seed = readEndpoint(rest.substr(0, seedEnd));
    if (!seed)
        return std::nullopt;
    // Admission comes after parsing, so malformed requests use up no part of a client's rate.
    if (!admit(peer, nowMs))
        return std::nullopt;

    // The filter text runs from after the seed's NUL up to, but not including, the final NUL.
    const auto keys = filterKeys(rest.substr(seedEnd + 1, rest.size() - seedEnd - 2));
    std::vector<Endpoint> listed;
    for (const ListedServer& server : servers_)
        if (passes(server, keys))
            listed.push_back(server.endpoint);

    // The page after the seed: the first one for 0.0.0.0:0, otherwise the one that
    // follows the seed's page; an unknown seed ends the list.
    const std::size_t size = std::size_t(options_.pageSize);
    // first starts at the end of the list, so an unknown seed gets a page with only the end mark.
    std::size_t first = listed.size();
    int page = 1;
    if (seed->address == 0 && seed->port == 0) {
        first = 0;
    } else {
        const auto found = std::find_if(listed.begin(), listed.end(), [&](const Endpoint& e) {
            return e.address == seed->address && e.port == seed->port;
        });
        if (found != listed.end()) {
            first = std::size_t(found - listed.begin()) + 1;
            // With a page size of 231, a seed at index 230, the last entry of page 1, gives first
            // 231 and page 2.
            page = int(first / size) + 1;
        }
    }
    // dropped_ counts per page and outlives the request, so after COUNT drops every later request
    // for that page is answered.
    if (page == options_.dropPage && dropped_[page] < options_.dropCount) {
        ++dropped_[page];
        return std::nullopt;
    }
    // Only the starting point resets; the page number stays. Every request that computes as the
    // loop page gets the first entries again, so a client following seeds never reaches the end.
    if (page == options_.loopPage)
        first = 0;

    Datagram reply(std::begin(PAGE_HEADER), std::end(PAGE_HEADER));
    // The header, then seven bytes, which is not a multiple of the six-byte entry size.
    if (page == options_.garbagePage) {
        // Seven bytes: no whole entry.
        reply.insert(reply.end(), {1, 2, 3, 4, 5, 6, 7});
        return reply;
    }
    std::size_t taken = 0;
    for (std::size_t at = first; at < listed.size() && taken < size; ++at, ++taken)
        addEntry(reply, listed[at]);
    // Endpoint{} is written as the end mark only when the list runs out on this page with room to
    // spare. With 231 entries and a page of 231, the first page has no mark, and the request
    // seeded with the last entry gets a page holding the mark alone.
    if (first + taken >= listed.size() && taken < size)
        addEntry(reply, Endpoint{});
    return reply;
}

} // namespace testserver

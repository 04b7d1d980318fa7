/*
 * Builds the master server's requests and reads its replies. A MasterFilter becomes a
 * backslash-keyed filter text, which masterRequest puts after the region byte and the seed's text;
 * readMasterPage turns a reply into addresses up to the end-of-list entry, and mayAskListedServer
 * decides which of them may be contacted. Addresses are carried as a host-order ip and a port,
 * written and parsed as "a.b.c.d:port".
 */
#include "masterprotocol.h"

#include <array>
#include <charconv>

namespace orvane {

namespace {

constexpr std::array<std::uint8_t, 6> PAGE_HEADER{0xFF, 0xFF, 0xFF, 0xFF, 0x66, 0x0A};
constexpr std::size_t ENTRY_SIZE = 6;
constexpr std::uint8_t REQUEST_TYPE = 0x31;
// Typed filter texts are cut here; no game folder or map name is longer.
constexpr std::size_t FILTER_TEXT_MAX = 63;

// The app ids of the Half-Life engine's own games, by game folder.
struct KnownGame {
    std::string_view gameDir;
    int appId;
};
constexpr KnownGame KNOWN_GAMES[] = {
    {"cstrike", 10}, {"tfc", 20},      {"dod", 30},   {"dmc", 40},
    {"gearbox", 50}, {"ricochet", 60}, {"valve", 70}, {"czero", 80},
};

// A typed "de_\dust2" is sent as "de_dust2"; a text longer than 63 characters keeps its first 63.
std::string filterValue(std::string_view typed) {
    std::string value;
    for (const char c : typed)
        if (c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            value += c;
    if (value.size() > FILTER_TEXT_MAX)
        value.resize(FILTER_TEXT_MAX);
    return value;
}

void addKey(std::string& text, std::string_view key, std::string_view value) {
    text += '\\';
    text += key;
    text += '\\';
    text += value;
}

bool inBlock(std::uint32_t ip, std::uint32_t block, int bits) {
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
    return (ip & mask) == (block & mask);
}

constexpr std::uint32_t ipOf(int a, int b, int c, int d) {
    return std::uint32_t(a) << 24 | std::uint32_t(b) << 16 | std::uint32_t(c) << 8 |
           std::uint32_t(d);
}

bool isLoopback(std::uint32_t ip) {
    return inBlock(ip, ipOf(127, 0, 0, 0), 8);
}

bool isPrivate(std::uint32_t ip) {
    return inBlock(ip, ipOf(10, 0, 0, 0), 8) || inBlock(ip, ipOf(172, 16, 0, 0), 12) ||
           inBlock(ip, ipOf(192, 168, 0, 0), 16) || inBlock(ip, ipOf(169, 254, 0, 0), 16) ||
           inBlock(ip, ipOf(100, 64, 0, 0), 10);
}

// Reads the leading digits and moves text past them; no digit, a value above most or one too large
// for unsigned gives none and leaves text as it was. Leading zeros are taken, so "010" reads as
// 10.
std::optional<unsigned> readNumber(std::string_view& text, unsigned most) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() || value > most)
        return std::nullopt;
    text.remove_prefix(std::size_t(end - text.data()));
    return value;
}

} // namespace

std::string MasterAddress::text() const {
    return std::to_string(ip >> 24) + '.' + std::to_string(ip >> 16 & 0xFF) + '.' +
           std::to_string(ip >> 8 & 0xFF) + '.' + std::to_string(ip & 0xFF) + ':' +
           std::to_string(port);
}

std::optional<MasterAddress> parseMasterAddress(std::string_view text) {
    MasterAddress address;
    for (int part = 0; part < 4; ++part) {
        const auto value = readNumber(text, 255);
        const char separator = part < 3 ? '.' : ':';
        if (!value || text.empty() || text.front() != separator)
            return std::nullopt;
        text.remove_prefix(1);
        address.ip = address.ip << 8 | *value;
    }
    const auto port = readNumber(text, 65535);
    if (!port || !text.empty())
        return std::nullopt;
    address.port = std::uint16_t(*port);
    return address;
}

MasterRegion masterRegionOf(int value) {
    // 3 gives Europe; 9 or -1 gives All.
    return (value >= 0 && value <= 7) ? MasterRegion(value) : MasterRegion::All;
}

std::string masterFilterText(const MasterFilter& filter) {
    std::string text;
    const std::string gameDir = filterValue(filter.gameDir);
    const std::string map = filterValue(filter.map);
    if (!gameDir.empty())
        addKey(text, "gamedir", gameDir);
    if (!map.empty())
        addKey(text, "map", map);
    if (filter.notEmpty)
        addKey(text, "empty", "1");
    if (filter.notFull)
        addKey(text, "full", "1");
    if (filter.noPassword)
        addKey(text, "password", "0");
    if (filter.dedicated)
        addKey(text, "dedicated", "1");
    if (filter.secure)
        addKey(text, "secure", "1");
    // The app id is matched on the cleaned game folder and comes last in the text; an empty folder
    // or one not in the table adds no app id.
    for (const KnownGame& game : KNOWN_GAMES)
        if (game.gameDir == gameDir)
            addKey(text, "appid", std::to_string(game.appId));
    return text;
}

std::vector<std::uint8_t> masterRequest(MasterRegion region, const MasterAddress& seed,
                                        std::string_view filterText) {
    std::vector<std::uint8_t> request{REQUEST_TYPE, static_cast<std::uint8_t>(region)};
    const std::string seedText = seed.text();
    request.insert(request.end(), seedText.begin(), seedText.end());
    request.push_back(0);
    request.insert(request.end(), filterText.begin(), filterText.end());
    request.push_back(0);
    return request;
}

std::optional<MasterPage> readMasterPage(std::span<const std::uint8_t> reply) {
    if (reply.size() < PAGE_HEADER.size() ||
        !std::equal(PAGE_HEADER.begin(), PAGE_HEADER.end(), reply.begin()))
        return std::nullopt;
    const std::span<const std::uint8_t> entries = reply.subspan(PAGE_HEADER.size());
    if (entries.size() % ENTRY_SIZE != 0)
        return std::nullopt;
    MasterPage page;
    page.entries.reserve(entries.size() / ENTRY_SIZE);
    for (std::size_t at = 0; at < entries.size(); at += ENTRY_SIZE) {
        const MasterAddress entry{
            ipOf(entries[at], entries[at + 1], entries[at + 2], entries[at + 3]),
            static_cast<std::uint16_t>(entries[at + 4] << 8 | entries[at + 5])};
        // The LIST_START entry ends the list; whatever follows it in the datagram is ignored.
        if (entry == LIST_START) {
            page.endOfList = true;
            break;
        }
        page.entries.push_back(entry);
    }
    return page;
}

bool mayAskListedServer(const MasterAddress& server, std::uint32_t masterIp) {
    const std::uint32_t ip = server.ip;
    // These blocks are refused whatever the master is; only after them do loopback and private
    // addresses depend on where the master itself sits.
    if (server.port == 0 || inBlock(ip, 0, 8) || inBlock(ip, ipOf(224, 0, 0, 0), 4) ||
        inBlock(ip, ipOf(240, 0, 0, 0), 4))
        return false;
    if (isLoopback(ip))
        return isLoopback(masterIp);
    if (isPrivate(ip))
        return isPrivate(masterIp);
    return true;
}

} // namespace orvane

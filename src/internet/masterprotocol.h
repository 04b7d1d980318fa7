#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One server address as the master lists it: an IPv4 address and a port.
struct MasterAddress {
    std::uint32_t ip = 0; // host byte order
    std::uint16_t port = 0;

    // "a.b.c.d:port"
    std::string text() const;
    friend bool operator==(const MasterAddress&, const MasterAddress&) = default;
};

// Reads "a.b.c.d:port" (all four parts and the port written); none for anything else.
std::optional<MasterAddress> parseMasterAddress(std::string_view text);

// The region byte of a request.
enum class MasterRegion : std::uint8_t {
    UsEast = 0x00,
    UsWest = 0x01,
    SouthAmerica = 0x02,
    Europe = 0x03,
    Asia = 0x04,
    Australia = 0x05,
    MiddleEast = 0x06,
    Africa = 0x07,
    All = 0xFF,
};

// A region byte as read from the options: an unknown one is All.
MasterRegion masterRegionOf(int value);

// What the master is asked to list.
struct MasterFilter {
    std::string gameDir = "cstrike"; // empty: any game
    std::string map;                 // empty: any map
    bool notEmpty = false;
    bool notFull = false;
    bool noPassword = false;
    bool dedicated = false;
    bool secure = false;
};

// The filter text, e.g. "\gamedir\cstrike\map\de_dust2\empty\1\full\1\password\0
// \dedicated\1\secure\1\appid\10". The game folders of the Half-Life engine's own games
// add their app id, which the master needs to find them. Backslashes and control
// characters are left out of the typed texts, so they cannot add keys of their own.
std::string masterFilterText(const MasterFilter& filter);

// The seed of a first request, and the entry that ends the list.
inline constexpr MasterAddress LIST_START{};

// A request for the page after `seed`: 0x31, the region, the seed as text and the filter,
// each text ended by a NUL.
std::vector<std::uint8_t> masterRequest(MasterRegion region, const MasterAddress& seed,
                                        std::string_view filterText);

// The largest reply taken: a page is 6 + 6 * 231 bytes at most from the real master.
inline constexpr std::size_t MASTER_READ_SIZE = 4096;

// One page of a reply: FF FF FF FF 66 0A, then 6-byte entries. Entries after the
// end-of-list entry are not read.
struct MasterPage {
    std::vector<MasterAddress> entries; // without the end-of-list entry
    bool endOfList = false;
};

// None for a malformed page: a wrong header, or entries that are not whole.
std::optional<MasterPage> readMasterPage(std::span<const std::uint8_t> reply);

// Whether an address the master listed may be asked: not port 0, not 0.0.0.0/8,
// multicast, the reserved block or broadcast; a loopback or private address only from a
// master that is itself on one of the same kind, so a master out on the internet cannot
// point the program at the machine or the network it runs in.
bool mayAskListedServer(const MasterAddress& server, std::uint32_t masterIp);

} // namespace orvane

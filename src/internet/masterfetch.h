#pragma once

#include "masterprotocol.h"

#include "core/udpsocket.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace orvane {

// What a fetch asks and how far it goes.
struct MasterFetchSetup {
    std::string master; // "host:port" as the MASTER= setting holds it
    MasterRegion region = MasterRegion::All;
    std::string filterText;  // masterFilterText
    std::size_t cap = 30000; // addresses taken at most
    int pageWaitMs = 1500;   // for each try of a page
    int resends = 2;         // tries of a page after the first
};

// How a fetch ended.
enum class FetchEnd {
    EndOfList,     // the master listed its last entry
    CapReached,    // the cap was reached; the master had more
    SeedRepeated,  // the master sent a page it had sent before: it loops
    NoReply,       // a page did not come, asked three times
    MalformedPage, // a reply that is no page
    BadMaster,     // the setting names no host and port
    LookupFailed,  // the master's host name could not be looked up
    SocketFailed,  // the request could not be sent
    Stopped,       // stop() was called
};

struct FetchResult {
    FetchEnd end = FetchEnd::Stopped;
    int pages = 0;    // pages taken
    std::string host; // the master's host as the setting names it
};

// The master server's list, page by page, on the calling thread (a worker): each page is
// asked with the last entry of the one before as its seed, and asked again when it does
// not come within the wait. Only datagrams from the master's own address are read. Each
// page's addresses that may be asked (mayAskListedServer), not listed before and within
// the cap go to `page`, with the number of entries left out as hostile.
class MasterFetch {
public:
    using Resolver = std::function<std::optional<std::string>(const std::string& host)>;
    using PageTaken = std::function<void(std::vector<MasterAddress> servers, int hostile)>;

    MasterFetch(MasterFetchSetup setup, Resolver resolve);

    FetchResult run(const PageTaken& page);
    // From any thread: the fetch ends at its next step, a wait at once.
    void stop();

private:
    enum class Wait { Page, Silence, Malformed, Stopped };
    Wait waitForPage(const MasterAddress& master, const MasterAddress& seed, MasterPage& page);

    MasterFetchSetup setup_;
    Resolver resolve_;
    UdpSocket socket_;
    std::atomic<bool> stopped_{false};
};

} // namespace orvane

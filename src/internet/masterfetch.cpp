/*
 * Fetches the master server's list over UDP, one page per request, on the caller's thread. run
 * turns the setting into a numeric address, looking the host up only when needed, then loops:
 * waitForPage asks for the page after the current seed and resends when nothing comes, and run
 * filters the entries, hands them to the callback and takes the last as the next seed. stop, from
 * any thread, sets the atomic flag and shuts the socket's reading so that a wait ends at once.
 */
#include "masterfetch.h"

#include "core/address.h"
#include "core/tickcount.h"

#include <poll.h>

#include <cerrno>
#include <set>

namespace orvane {

namespace {

// Waits up to `ms` for the socket to become readable; >0 when it has.
int waitReadableFor(const UdpSocket& socket, int ms) {
    // A signal that interrupts poll restarts it with the full wait; 0 (time out) and below 0 both
    // mean no datagram to the caller.
    pollfd polled{socket.descriptor(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&polled, 1, ms);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

std::optional<MasterAddress> numericAddress(const std::string& host, int port) {
    if (port <= 0 || port > 65535)
        return std::nullopt;
    return parseMasterAddress(host + ':' + std::to_string(port));
}

} // namespace

MasterFetch::MasterFetch(MasterFetchSetup setup, Resolver resolve)
    : setup_(std::move(setup)), resolve_(std::move(resolve)) {
    socket_.setReadSize(MASTER_READ_SIZE);
}

void MasterFetch::stop() {
    stopped_ = true;
    socket_.shutdownReading();
}

FetchResult MasterFetch::run(const PageTaken& page) {
    FetchResult result;
    std::string host = setup_.master;
    const int port = splitHostPort(host);
    result.host = host;
    if (host.empty() || port <= 0 || port > 65535) {
        result.end = FetchEnd::BadMaster;
        return result;
    }
    std::optional<MasterAddress> master = numericAddress(host, port);
    // Only a host that is not a written address is looked up, and not after a stop; the answer
    // must parse as an address as well.
    if (!master && resolve_ && !stopped_)
        if (const auto found = resolve_(host); found && !found->empty())
            master = numericAddress(*found, port);
    if (!master) {
        result.end = FetchEnd::LookupFailed;
        return result;
    }
    if (!socket_.isOpen()) {
        result.end = FetchEnd::SocketFailed;
        return result;
    }

    std::unordered_set<std::uint64_t> listed;
    std::set<std::pair<std::uint32_t, std::uint16_t>> seeds;
    std::size_t taken = 0;
    MasterAddress seed = LIST_START;
    for (;;) {
        MasterPage received;
        switch (waitForPage(*master, seed, received)) {
        case Wait::Page:
            break;
        case Wait::Silence:
            result.end = FetchEnd::NoReply;
            return result;
        case Wait::Malformed:
            result.end = FetchEnd::MalformedPage;
            return result;
        case Wait::Stopped:
            result.end = FetchEnd::Stopped;
            return result;
        }
        ++result.pages;
        std::vector<MasterAddress> servers;
        int hostile = 0;
        bool capped = false;
        for (const MasterAddress& entry : received.entries) {
            if (!mayAskListedServer(entry, master->ip)) {
                ++hostile;
                continue;
            }
            if (!listed.insert(std::uint64_t(entry.ip) << 16 | entry.port).second)
                continue;
            // With a cap of 3 and five new entries, three go out and the fourth sets capped;
            // hostile and repeated entries are skipped before this test and never count.
            if (taken == setup_.cap) {
                capped = true;
                break;
            }
            servers.push_back(entry);
            ++taken;
        }
        if (!servers.empty() || hostile > 0)
            page(std::move(servers), hostile);
        // Reaching the cap on a page's last entry counts as CapReached only if the master has
        // more; otherwise the end of the list is reported.
        if (capped || (taken == setup_.cap && !received.endOfList)) {
            result.end = FetchEnd::CapReached;
            return result;
        }
        // A page without entries has no seed to go on from.
        if (received.endOfList || received.entries.empty()) {
            result.end = FetchEnd::EndOfList;
            return result;
        }
        seed = received.entries.back();
        if (!seeds.insert({seed.ip, seed.port}).second) {
            result.end = FetchEnd::SeedRepeated;
            return result;
        }
    }
}

// A page is the first reply from the master that is not a late copy of the page before
// (one that ends with the seed just sent, which the answer to a resend can be).
MasterFetch::Wait MasterFetch::waitForPage(const MasterAddress& master, const MasterAddress& seed,
                                           MasterPage& page) {
    const std::vector<std::uint8_t> request = masterRequest(setup_.region, seed, setup_.filterText);
    const std::string masterHost = master.text().substr(0, master.text().rfind(':'));
    const std::string masterText = master.text();
    for (int attempt = 0; attempt <= setup_.resends; ++attempt) {
        if (stopped_)
            return Wait::Stopped;
        socket_.sendTo(request, masterHost, master.port);
        const std::uint32_t sent = tickCount();
        for (;;) {
            // The time is counted from the send, so datagrams from other senders do not lengthen
            // the wait; the unsigned tick difference stays right when the counter wraps.
            const int left = setup_.pageWaitMs - static_cast<int>(tickCount() - sent);
            if (stopped_)
                return Wait::Stopped;
            if (left <= 0 || waitReadableFor(socket_, left) <= 0)
                break;
            // stop() shutting the socket's reading wakes poll as readable, so the flag is looked
            // at again before a read.
            if (stopped_)
                return Wait::Stopped;
            const Datagram datagram = socket_.receiveDatagram();
            if (datagram.sender() != masterText)
                continue;
            if (datagram.size < 0)
                return Wait::Malformed;
            std::optional<MasterPage> read = readMasterPage(datagram.bytes);
            if (!read)
                return Wait::Malformed;
            // The current seed is the previous page's last entry, so a reply that ends with it is
            // that page answered late to a resend, and it is skipped.
            if (seed != LIST_START && !read->entries.empty() && read->entries.back() == seed)
                continue;
            page = std::move(*read);
            return Wait::Page;
        }
    }
    return Wait::Silence;
}

} // namespace orvane

#pragma once

// The emulator's master server: it lists servers page by page in answer to the master
// server query (0x31, region, seed, filter), as the real master does, with options to
// misbehave. Its wire format is written here, apart from the client's.

#include "encoder.h"
#include "scenario.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testserver {

struct MasterOptions {
    std::optional<Endpoint> bind;  // --master: where the master answers; none: no master
    int generated = 0;             // --master-servers N: N made-up addresses, not the own servers
    std::vector<Endpoint> entries; // --master-entry: listed after the others, as given
    int pageSize = 231;            // --master-page: entries a page at most, the end mark included
    int ratePerMinute = 0;         // --master-rate: requests a minute and client answered; 0 all
    int loopPage = 0;              // --master-loop: this page is the first page again
    int garbagePage = 0;           // --master-garbage: this page is no list
    int dropPage = 0;              // --master-drop PAGE[xCOUNT]: its first COUNT requests
    int dropCount = 0;             //     go unanswered (1 when no count is given)
};

// Takes the master option at argv[i] (and its value, moving i past it). False when
// argv[i] is no master option; `error` is set when it is one but its value is wrong.
bool takeMasterOption(int argc, char** argv, int& i, MasterOptions& options, std::string& error);

// A server the master may list: where it answers and what it is.
struct ListedServer {
    Endpoint endpoint;
    const ServerSpec* setup = nullptr; // none for a made-up address: it passes every filter
};

class MasterServer {
public:
    MasterServer(const MasterOptions& options, std::vector<ListedServer> servers);

    // The page that answers a request from `peer` at `nowMs`; none for a request that is
    // not a master query, one over the rate limit, or one dropped on purpose.
    std::optional<Datagram> replyTo(std::span<const std::uint8_t> request, const Endpoint& peer,
                                    std::int64_t nowMs);

private:
    bool admit(const Endpoint& peer, std::int64_t nowMs);

    MasterOptions options_;
    std::vector<ListedServer> servers_;
    std::map<std::uint64_t, std::deque<std::int64_t>> admitted_; // by client
    std::map<int, int> dropped_;                                 // requests dropped, by page
};

} // namespace testserver

#pragma once

#include "core/queries.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

struct ServerEntry;

// Where a request goes, a dotted host and a port, and how the server is asked there: in
// which forms, and with the challenge it gave last.
struct QueryTarget {
    std::string host;
    int port = 0;
    AskedForms forms{};
    std::optional<std::uint32_t> challenge{};
    // The list row the target was made for, if any: its reply comes back with it, so that
    // the row is found without a look-up.
    int row = -1;
};

// Addresses are read into 128-character buffers by every sender.
constexpr std::size_t ADDRESS_READ_MAX = 127;

// The forms a server is asked in under the query setting (QueryDialectChoice): in
// Automatic the form it answered in, or both until it has answered.
AskedForms formsToAsk(int queryDialect, const ServerEntry& entry);

// Where a server's requests go ("a.b.c.d:port" of its address) and how it is asked; none
// for an address not known yet or too long to be read.
std::optional<QueryTarget> targetOfServer(const ServerEntry& entry, int queryDialect);

// The sender text ("a.b.c.d:port") a reply from the target comes with.
std::string senderOfTarget(const QueryTarget& target);

} // namespace orvane

// Name resolution: rows without an address get it from their label's host name, at most
// four lookups started a second, and are asked for their details at once.
#include "refreshcontroller.h"
#include "rowupdate.h"

#include "core/address.h"
#include "core/serverentry.h"
#include "servers/serverlist.h"
#include "store/settings.h"

namespace orvane {

namespace {

constexpr int RESOLVERS_PER_TICK = 4;
constexpr std::size_t LABEL_READ_MAX = 127;

} // namespace

void RefreshController::startResolvers() {
    int started = 0;
    for (int r = 0; r < servers_.count() && started < RESOLVERS_PER_TICK; ++r) {
        const std::shared_ptr<ServerEntry>& entry = servers_.sharedEntry(r);
        // A row whose lookup is still running gets no second one; an empty label (a row
        // being typed) names no host yet.
        if (!entry->address.empty() || resolving_.count(entry.get()))
            continue;
        std::string host = servers_.label(r).substr(0, LABEL_READ_MAX);
        if (host.empty())
            continue;
        const int port = splitHostPort(host);
        resolving_.insert(entry.get());
        lookups_[engine_.startLookup(std::move(host))] = Lookup{entry, port};
        ++started;
    }
}

// The answer goes only to the record the lookup was for, and only while a row shows it.
void RefreshController::takeLookup(std::uint64_t lookup, const std::string& host,
                                   const std::optional<std::string>& address) {
    const auto it = lookups_.find(lookup);
    if (it == lookups_.end())
        return;
    const Lookup done = it->second;
    lookups_.erase(it);
    resolving_.erase(done.entry.get());
    if (!address) {
        emit lookupFailed(host);
        if (const int row = servers_.rowOf(done.entry.get()); row >= 0)
            rows_.markResolving(row, false);
        return;
    }
    const int row = servers_.rowOf(done.entry.get());
    if (row < 0)
        return;
    servers_.setAddress(row, fitEntryText(*address + ':' + std::to_string(done.port)));
    if (std::optional<QueryTarget> target = targetOfServer(*done.entry, settings_.queryDialect))
        engine_.sendDetails(*target);
}

} // namespace orvane

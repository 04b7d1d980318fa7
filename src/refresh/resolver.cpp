// Name resolution: rows without an address get it from their label's host name, at most
// four lookups started a second, and are asked for their details at once.
#include "refreshengine.h"
#include "rowupdate.h"
#include "uithread.h"

#include "core/address.h"
#include "core/queries.h"
#include "core/serverentry.h"
#include "core/udpsocket.h"
#include "listview/listview.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace orvane {

namespace {

constexpr int RESOLVERS_PER_TICK = 4;
constexpr std::size_t LABEL_READ_MAX = 127;

} // namespace

// getaddrinfo is safe to call from several threads at once, unlike gethostbyname.
std::optional<std::string> lookUpIPv4(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    if (!ok)
        return std::nullopt;
    return std::string(text);
}

void RefreshEngine::startResolvers() {
    const ListModel& model = *list_.listModel();
    int started = 0;
    for (int r = 0; r < model.rowCount() && started < RESOLVERS_PER_TICK; ++r) {
        std::shared_ptr<ServerEntry> entry = model.rowEntry(r);
        // A row whose lookup is still running gets no second one; an empty label (a row
        // being typed) names no host yet.
        if (!entry || !entry->address.empty() || resolving_.count(entry.get()))
            continue;
        std::string label = model.itemText(r, 0).substr(0, LABEL_READ_MAX);
        if (label.empty())
            continue;
        resolving_.insert(entry.get());
        ++started;
        runWorker([this, entry = std::move(entry), label = std::move(label)]() mutable {
            resolveThread(std::move(entry), std::move(label));
        });
    }
}

// Writes only into the record it started for, and only while that record is in the list.
void RefreshEngine::resolveThread(std::shared_ptr<ServerEntry> entry, std::string label) {
    std::string host = label;
    const int port = splitHostPort(host);
    const std::optional<std::string> address = resolveHost ? resolveHost(host) : std::nullopt;
    bool query = false;
    onUi([&] {
        resolving_.erase(entry.get());
        if (!address) {
            if (resolveFailed)
                resolveFailed(host);
            if (const int row = rowOfEntry(entry.get()); row >= 0)
                markResolving(row, false);
            return;
        }
        if (rowOfEntry(entry.get()) < 0)
            return;
        entry->address = fitEntryText(*address + ':' + std::to_string(port));
        index_.invalidate();
        query = true;
    });
    if (query)
        queryResolved(entry);
}

// The reply is taken in by whichever refresh cycle receives next.
void RefreshEngine::queryResolved(const std::shared_ptr<ServerEntry>& entry) {
    const std::shared_ptr<UdpSocket> socket = refreshSocket(false);
    if (!socket)
        return;
    std::string target;
    onUi([&] {
        if (const int row = rowOfEntry(entry.get()); row >= 0)
            copyRowAddress(row, target);
    });
    if (target.empty())
        return;
    const int port = splitHostPort(target);
    showTraffic(true, 0, socket->sendTo(queryDatagram(QueryKind::Details), target, port));
}

} // namespace orvane

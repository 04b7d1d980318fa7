// Host names of the server list are looked up on worker threads.
#include "refreshengine.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace orvane {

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

} // namespace orvane

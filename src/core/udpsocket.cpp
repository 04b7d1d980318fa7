#include "udpsocket.h"
#include "tickcount.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace orvane {

namespace {

std::string senderText(const sockaddr_in& from) {
    char host[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &from.sin_addr, host, sizeof host))
        return {};
    return std::string(host) + ':' + std::to_string(ntohs(from.sin_port));
}

bool makeTarget(const std::string& host, int port, sockaddr_in& target) {
    target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    return inet_aton(host.c_str(), &target.sin_addr) != 0;
}

} // namespace

UdpSocket::UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    if (fd_ >= 0) {
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
}

UdpSocket::~UdpSocket() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool UdpSocket::setBroadcast(bool on) {
    const int value = on ? 1 : 0;
    return ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
}

bool UdpSocket::setReceiveBufferSize(int bytes) {
    return ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool UdpSocket::bind(const std::string& host, int port) {
    sockaddr_in local{};
    if (!makeTarget(host, port, local))
        return false;
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

void UdpSocket::shutdownReading() {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RD);
}

int UdpSocket::localPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

int UdpSocket::sendTo(std::span<const std::uint8_t> datagram, const std::string& host, int port) {
    sockaddr_in target{};
    if (fd_ < 0 || !makeTarget(host, port, target))
        return -1;
    const ssize_t sent = ::sendto(fd_, datagram.data(), datagram.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&target), sizeof target);
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int UdpSocket::receive(ReplyArea& buffer, std::string& sender) {
    return receiveWith(buffer, sender, 0).value_or(-1);
}

std::optional<int> UdpSocket::receiveWaiting(ReplyArea& buffer, std::string& sender) {
    return receiveWith(buffer, sender, MSG_DONTWAIT);
}

std::optional<int> UdpSocket::receiveWith(ReplyArea& buffer, std::string& sender, int flags) {
    buffer.fill(0);
    sender.clear();
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC makes the call report the datagram's real length, so a datagram longer
    // than the buffer can be told apart from one that fills it exactly.
    ssize_t received;
    do {
        received = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC | flags,
                              reinterpret_cast<sockaddr*>(&from), &fromLength);
    } while (received < 0 && errno == EINTR);
    if (received < 0 && (flags & MSG_DONTWAIT) && (errno == EAGAIN || errno == EWOULDBLOCK))
        return std::nullopt;
    if (received < 0)
        return -1;
    sender = senderText(from);
    if (static_cast<std::size_t>(received) > buffer.size())
        return -1;
    return static_cast<int>(received);
}

std::optional<WaitTime> receiveWaitTime(std::uint32_t elapsedMs) {
    const long seconds = 3 - static_cast<long>(elapsedMs / 1000);
    if (seconds < 0)
        return std::nullopt;
    return WaitTime{seconds, 1000 - static_cast<long>(elapsedMs % 1000)};
}

int waitReadable(const UdpSocket& socket, std::uint32_t start) {
    const std::optional<WaitTime> wait = receiveWaitTime(tickCount() - start);
    if (!wait || !socket.isOpen() || socket.descriptor() >= FD_SETSIZE)
        return -1;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket.descriptor(), &readable);
    timeval timeout{wait->seconds, wait->microseconds};
    return ::select(socket.descriptor() + 1, &readable, nullptr, nullptr, &timeout);
}

} // namespace orvane

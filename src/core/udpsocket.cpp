#include "udpsocket.h"
#include "tickcount.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace orvane {

namespace {

Endpoint endpointFrom(const sockaddr_in& from) {
    return {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
}

sockaddr_in socketAddress(Endpoint endpoint) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(endpoint.port);
    target.sin_addr.s_addr = htonl(endpoint.address);
    return target;
}

bool makeTarget(const std::string& host, int port, sockaddr_in& target) {
    const std::optional<Endpoint> endpoint = endpointOf(host, port);
    target = endpoint ? socketAddress(*endpoint) : sockaddr_in{};
    return endpoint.has_value();
}

} // namespace

std::optional<Endpoint> endpointOf(const std::string& host, int port) {
    in_addr address{};
    if (inet_aton(host.c_str(), &address) == 0)
        return std::nullopt;
    return Endpoint{ntohl(address.s_addr), static_cast<std::uint16_t>(port)};
}

// Made by hand: the C library's inet_ntop formats with sprintf, which costs more than the
// rest of a reply's handling.
EndpointText endpointTextOf(Endpoint endpoint) {
    EndpointText made;
    char* at = made.text.data();
    char* const end = made.text.data() + made.text.size();
    for (int shift = 24; shift >= 0; shift -= 8) {
        at = std::to_chars(at, end, (endpoint.address >> shift) & 0xFFu).ptr;
        if (at < end)
            *at++ = shift > 0 ? '.' : ':';
    }
    at = std::to_chars(at, end, endpoint.port).ptr;
    made.length = std::size_t(at - made.text.data());
    return made;
}

std::string endpointText(Endpoint endpoint) {
    return std::string(endpointTextOf(endpoint).view());
}

// No SO_REUSEADDR: with it, another local user could bind the same port and take the
// replies meant for this program. Close-on-exec, so the game the program starts does not
// keep the port.
//
// The system stamps each datagram with the time it came in, so a datagram read late (a
// batch is read at once) still gives its true ping.
UdpSocket::UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    const int on = 1;
    if (fd_ >= 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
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

int UdpSocket::receiveBufferSize() const {
    int size = 0;
    socklen_t length = sizeof size;
    if (fd_ < 0 || ::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0)
        return 0;
    return size;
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

int UdpSocket::sendBatch(std::span<const OutgoingDatagram> datagrams) {
    constexpr std::size_t CALL_MAX = 64;
    std::array<sockaddr_in, CALL_MAX> targets{};
    std::array<iovec, CALL_MAX> parts{};
    std::array<mmsghdr, CALL_MAX> messages{};
    int sent = 0;
    while (fd_ >= 0 && !datagrams.empty()) {
        const std::size_t count = std::min(datagrams.size(), CALL_MAX);
        for (std::size_t i = 0; i < count; ++i) {
            targets[i] = socketAddress(datagrams[i].to);
            // sendmmsg takes a non-const pointer, but never writes through it.
            parts[i] = {const_cast<std::uint8_t*>(datagrams[i].bytes.data()),
                        datagrams[i].bytes.size()};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &targets[i];
            messages[i].msg_hdr.msg_namelen = sizeof targets[i];
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        int done;
        do {
            done = ::sendmmsg(fd_, messages.data(), static_cast<unsigned>(count), 0);
        } while (done < 0 && errno == EINTR);
        if (done <= 0) {
            // The first datagram was refused (no route, say): it is passed over, as a single
            // send's failure would be, and the rest go on.
            datagrams = datagrams.subspan(1);
            continue;
        }
        for (int i = 0; i < done; ++i)
            sent += static_cast<int>(messages[std::size_t(i)].msg_len);
        datagrams = datagrams.subspan(std::size_t(done));
    }
    return sent;
}

int UdpSocket::receive(ReplyArea& buffer, std::string& sender) {
    buffer.fill(0);
    Endpoint from;
    const int size = receiveInto(buffer, from);
    sender = from == Endpoint{} ? std::string() : endpointText(from);
    return size;
}

int UdpSocket::receiveInto(std::span<std::uint8_t> buffer, Endpoint& sender) {
    sender = {};
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC makes the call report the datagram's real length, so a datagram longer
    // than the buffer can be told apart from one that fills it exactly. MSG_DONTWAIT: the
    // caller waited for the socket to be readable, but the system may still drop the
    // datagram in between (a bad checksum), and a blocking read would then wait forever.
    ssize_t received;
    do {
        received = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
                              reinterpret_cast<sockaddr*>(&from), &fromLength);
    } while (received < 0 && errno == EINTR);
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0; // as an empty datagram: nothing to take, wait again
    if (received < 0)
        return -1;
    sender = endpointFrom(from);
    if (static_cast<std::size_t>(received) > buffer.size())
        return -1;
    return static_cast<int>(received);
}

Datagram UdpSocket::receiveDatagram() {
    Datagram datagram;
    datagram.bytes.resize(readSize_);
    datagram.size = receiveInto(datagram.bytes, datagram.from);
    const std::size_t kept = datagram.size > 0 ? std::size_t(datagram.size)
                             : datagram.size == 0 || !datagram.hasSender() ? 0
                                                                           : readSize_;
    datagram.bytes.resize(kept);
    return datagram;
}

std::vector<Datagram> UdpSocket::receiveWaitingBatch(std::size_t most) {
    std::vector<Datagram> datagrams;
    const int read = receiveBatch(
        most, [&](std::span<const std::uint8_t> bytes, int size, Endpoint from, std::uint32_t) {
            datagrams.push_back({{bytes.begin(), bytes.end()}, from, size});
        });
    if (read < 0)
        datagrams.push_back({{}, {}, -1}); // a failed receive, as receive gives it
    return datagrams;
}

int UdpSocket::receiveBatch(std::size_t most, const TakeRead& take) {
    constexpr std::size_t BATCH_MAX = 64;
    most = std::min(most, BATCH_MAX);
    if (fd_ < 0 || most == 0)
        return 0;
    // The buffers of one batch, kept for the thread's next call.
    // Grown only: a thread reading sockets of both read sizes does not clear it again
    // at every switch.
    thread_local std::vector<std::uint8_t> storage;
    if (storage.size() < BATCH_MAX * readSize_)
        storage.resize(BATCH_MAX * readSize_);
    struct alignas(cmsghdr) Control {
        std::array<char, CMSG_SPACE(sizeof(timespec))> bytes;
    };
    std::array<sockaddr_in, BATCH_MAX> from{};
    std::array<iovec, BATCH_MAX> parts{};
    std::array<mmsghdr, BATCH_MAX> messages{};
    std::array<Control, BATCH_MAX> controls;
    for (std::size_t i = 0; i < most; ++i) {
        parts[i] = {storage.data() + i * readSize_, readSize_};
        messages[i].msg_hdr.msg_name = &from[i];
        messages[i].msg_hdr.msg_namelen = sizeof from[i];
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_control = controls[i].bytes.data();
        messages[i].msg_hdr.msg_controllen = controls[i].bytes.size();
    }
    int received;
    do {
        // MSG_TRUNC: each length is the datagram's real one, as for a single receive.
        received = ::recvmmsg(fd_, messages.data(), static_cast<unsigned>(most),
                              MSG_DONTWAIT | MSG_TRUNC, nullptr);
    } while (received < 0 && errno == EINTR);
    if (received < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    // The stamps are wall-clock times: each becomes a tick by how long before now it is.
    const std::uint32_t nowTick = tickCount();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    for (int i = 0; i < received; ++i) {
        const mmsghdr& message = messages[std::size_t(i)];
        const std::size_t length = message.msg_len;
        const std::uint8_t* buffer = storage.data() + std::size_t(i) * readSize_;
        std::uint32_t arrivedAt = nowTick;
        for (const cmsghdr* part = CMSG_FIRSTHDR(&message.msg_hdr); part;
             part = CMSG_NXTHDR(const_cast<msghdr*>(&message.msg_hdr), const_cast<cmsghdr*>(part)))
            if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(part), sizeof stamp);
                const long long agoMs =
                    (now.tv_sec - stamp.tv_sec) * 1000LL + (now.tv_nsec - stamp.tv_nsec) / 1000000;
                // A stamp from the future (the clock was set back) or from before the
                // window is no better than the time of reading.
                if (agoMs > 0 && agoMs < 10000)
                    arrivedAt = nowTick - std::uint32_t(agoMs);
            }
        take({buffer, std::min(length, readSize_)},
             length > readSize_ ? -1 : static_cast<int>(length), endpointFrom(from[std::size_t(i)]),
             arrivedAt);
    }
    return received;
}

std::optional<WaitTime> receiveWaitTime(std::uint32_t elapsedMs) {
    const long seconds = 3 - static_cast<long>(elapsedMs / 1000);
    if (seconds < 0)
        return std::nullopt;
    return WaitTime{seconds, 1000 - static_cast<long>(elapsedMs % 1000)};
}

int waitReadable(const UdpSocket& socket, std::uint32_t start) {
    if (!socket.isOpen())
        return -1;
    const std::array<const UdpSocket*, 1> one{&socket};
    return waitAnyReadable(one, start);
}

int waitAnyReadable(std::span<const UdpSocket* const> sockets, std::uint32_t start) {
    const std::optional<WaitTime> wait = receiveWaitTime(tickCount() - start);
    if (!wait)
        return -1;
    std::vector<pollfd> polled;
    for (const UdpSocket* socket : sockets)
        if (socket && socket->isOpen())
            polled.push_back({socket->descriptor(), POLLIN, 0});
    const int timeoutMs =
        static_cast<int>(wait->seconds * 1000 + (wait->microseconds + 999) / 1000);
    int ready;
    do {
        ready = ::poll(polled.data(), polled.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

} // namespace orvane

#pragma once

#include "replyarea.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// An IPv4 address and port, both in host byte order: the six bytes that name a server.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    // The six bytes as one number, for tables keyed by server.
    std::uint64_t key() const { return std::uint64_t(address) << 16 | port; }
    bool operator==(const Endpoint&) const = default;
};

// The endpoint of a dotted host (as the C library's inet_aton reads it, octal and hex parts
// included) and a port (taken modulo 65536); none for a host that does not read.
std::optional<Endpoint> endpointOf(const std::string& host, int port);
// "a.b.c.d:port", as inet_ntop and a decimal port write it.
std::string endpointText(Endpoint endpoint);
// The same text in a buffer of its own, for a look-up that keeps no copy.
struct EndpointText {
    std::array<char, sizeof "255.255.255.255:65535"> text{};
    std::size_t length = 0;
    std::string_view view() const { return {text.data(), length}; }
};
EndpointText endpointTextOf(Endpoint endpoint);

// A datagram as read: its first bytes (at most the socket's read size), its sender (all
// zero when unknown), and what the receive returned: its size, 0 for an empty datagram,
// -1 for a failure or a datagram longer than the read size. The sender is kept as its
// six bytes: a reply is matched to its rows by them, and only a new row needs its text.
struct Datagram {
    std::vector<std::uint8_t> bytes;
    Endpoint from;
    int size = 0;

    bool hasSender() const { return from.address != 0 || from.port != 0; }
    // "a.b.c.d:port", or empty when the sender is unknown.
    std::string sender() const { return hasSender() ? endpointText(from) : std::string(); }
};

// A datagram to send and where it goes; the bytes are the caller's.
struct OutgoingDatagram {
    std::span<const std::uint8_t> bytes;
    Endpoint to;
};

// One IPv4 UDP socket. Safe to share between threads: sending, waiting and receiving
// are single system calls on the descriptor.
class UdpSocket {
public:
    UdpSocket(); // AF_INET datagram socket, its address not shared with other sockets
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }

    bool setBroadcast(bool on);
    // The longest datagram receiveDatagram and receiveWaitingBatch take whole; REPLY_SIZE
    // unless set.
    void setReadSize(std::size_t bytes) { readSize_ = bytes; }
    bool setReceiveBufferSize(int bytes);
    // The receive buffer the system granted, in bytes as it counts them (each datagram
    // costs more than its length), or 0.
    int receiveBufferSize() const;
    // Binds to a dotted address ("0.0.0.0" for any) and port (0 for any).
    bool bind(const std::string& host, int port);
    // Wakes every wait on the socket and makes further receives return 0; used to stop
    // the workers that wait on it.
    void shutdownReading();
    // The port the socket is bound to, or 0.
    int localPort() const;

    // Sends one datagram to a dotted host (as the C library's inet_addr reads it,
    // octal and hex parts included) and port (taken modulo 65536). Returns the bytes
    // sent or -1.
    int sendTo(std::span<const std::uint8_t> datagram, const std::string& host, int port);
    // Sends each datagram to its endpoint, as many a system call as the system takes.
    // Returns the bytes sent; a datagram the system refused counts nothing.
    int sendBatch(std::span<const OutgoingDatagram> datagrams);

    // Receives one datagram into `buffer`, which is cleared first, without waiting: call
    // it once the socket is readable. Returns its size, 0 for an empty datagram or for
    // none waiting after all, or -1 for a failure. A datagram longer than the buffer is
    // a failure too, but its first REPLY_SIZE bytes are in the buffer and `sender` is set.
    // `sender` is the source as "a.b.c.d:port", or empty when unknown.
    int receive(ReplyArea& buffer, std::string& sender);
    // The same as a Datagram, up to the read size: a failure keeps no bytes, a longer
    // datagram its first read-size bytes.
    Datagram receiveDatagram();
    // Up to `most` datagrams that are waiting, in one system call; none when none is.
    std::vector<Datagram> receiveWaitingBatch(std::size_t most);
    // The same without a copy: each datagram is handed to `take` as read, its first bytes
    // up to the read size (valid until this thread's next call), its size as receive
    // gives it, its sender and the tick (tickCount) at which the system took it in, which
    // may be some time before it was read. Returns the datagrams read, 0 when none was
    // waiting, -1 for a failure.
    using TakeRead = std::function<void(std::span<const std::uint8_t> bytes, int size,
                                        Endpoint from, std::uint32_t arrivedAt)>;
    int receiveBatch(std::size_t most, const TakeRead& take);

private:
    int receiveInto(std::span<std::uint8_t> buffer, Endpoint& from);

    int fd_ = -1;
    std::size_t readSize_ = REPLY_SIZE;
};

// How long one wait of the receive window may last, given the milliseconds elapsed since
// the window opened: 3 seconds less the whole seconds elapsed, plus 1000 less the
// elapsed milliseconds within the second, in microseconds. No wait at 4 s or later.
struct WaitTime {
    long seconds;
    long microseconds;
};
std::optional<WaitTime> receiveWaitTime(std::uint32_t elapsedMs);

// Waits until `socket` is readable or the receive window that opened at tick `start`
// ends. Returns >0 when readable, 0 on time-out, -1 on error or when the window is over.
int waitReadable(const UdpSocket& socket, std::uint32_t start);
// The same for several sockets: >0 once any of them is readable. Null sockets are left
// out; with none left, the wait just lasts its time.
int waitAnyReadable(std::span<const UdpSocket* const> sockets, std::uint32_t start);

} // namespace orvane

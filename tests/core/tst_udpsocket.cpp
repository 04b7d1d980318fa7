#include "core/tickcount.h"
#include "core/udpsocket.h"

#include <QTest>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace orvane;

class UdpSocketTest : public QObject {
    Q_OBJECT
private slots:
    // The wait of the receive window ends at most 3 s plus the milliseconds within the
    // current second after the window opened; from 4 s on there is no wait.
    void receiveWaitTime_data() {
        QTest::addColumn<uint>("elapsed");
        QTest::addColumn<bool>("waits");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("microseconds");
        QTest::newRow("window opens") << 0u << true << 3 << 1000;
        QTest::newRow("reply at 1.6 s") << 1600u << true << 2 << 400;
        QTest::newRow("reply at 1.2 s") << 1200u << true << 2 << 800;
        QTest::newRow("at 3.999 s") << 3999u << true << 0 << 1;
        QTest::newRow("at 4 s") << 4000u << false << 0 << 0;
        QTest::newRow("tick wrapped backwards") << 0xFFFFFFF0u << false << 0 << 0;
    }
    void receiveWaitTime() {
        QFETCH(uint, elapsed);
        QFETCH(bool, waits);
        const std::optional<WaitTime> wait = orvane::receiveWaitTime(elapsed);
        QCOMPARE(wait.has_value(), waits);
        if (waits) {
            QTEST(int(wait->seconds), "seconds");
            QTEST(int(wait->microseconds), "microseconds");
            // Where the wait ends, counted from the opening of the window.
            const long endMs = long(elapsed) + wait->seconds * 1000 + wait->microseconds / 1000;
            QVERIFY(endMs >= 3000 + long(elapsed % 1000) && endMs <= 3001 + long(elapsed % 1000));
        }
    }

    void datagramsOnLoopback() {
        UdpSocket socket;
        QVERIFY(socket.bind("127.0.0.1", 0));
        const int port = socket.localPort();
        QVERIFY(port > 0);
        const std::string self = "127.0.0.1:" + std::to_string(port);

        // The port wraps at 16 bits, as the socket address holds it.
        const std::vector<std::uint8_t> hello{'h', 'i'};
        QCOMPARE(socket.sendTo(hello, "127.0.0.1", port + 65536), 2);
        QVERIFY(waitReadable(socket, tickCount()) > 0);
        ReplyArea buffer;
        std::string sender;
        QCOMPARE(socket.receive(buffer, sender), 2);
        QCOMPARE(sender, self);
        QCOMPARE(buffer[1], std::uint8_t('i'));
        QCOMPARE(buffer[2], std::uint8_t(0));

        // A datagram longer than the buffer fails, but leaves its first bytes and sender.
        std::vector<std::uint8_t> big(1500);
        for (std::size_t i = 0; i < big.size(); ++i)
            big[i] = std::uint8_t(i % 251);
        QCOMPARE(socket.sendTo(big, "127.0.0.1", port), 1500);
        QVERIFY(waitReadable(socket, tickCount()) > 0);
        QCOMPARE(socket.receive(buffer, sender), -1);
        QCOMPARE(sender, self);
        QVERIFY(std::equal(buffer.begin(), buffer.end(), big.begin()));

        // An empty datagram is a receive of 0 bytes.
        QCOMPARE(socket.sendTo({}, "127.0.0.1", port), 0);
        QVERIFY(waitReadable(socket, tickCount()) > 0);
        QCOMPARE(socket.receive(buffer, sender), 0);
    }

    // Reading while requests still leave: nothing waiting gives nothing, at once; what is
    // waiting comes in one batch, each datagram as a single receive would give it, and a
    // batch never holds more than asked for. The sender is written from a peer whose
    // address has parts of one, two and three digits.
    void receiveWaitingBatch() {
        UdpSocket socket;
        QVERIFY(socket.bind("127.0.0.1", 0));
        const int port = socket.localPort();
        QElapsedTimer timer;
        timer.start();
        QVERIFY(socket.receiveWaitingBatch(64).empty());
        QVERIFY(timer.elapsed() < 500);

        UdpSocket peer;
        QVERIFY(peer.bind("127.10.200.3", 0));
        const std::string from = "127.10.200.3:" + std::to_string(peer.localPort());
        const std::vector<std::uint8_t> hello{'h', 'i', '!'};
        std::vector<std::uint8_t> big(1500, 7);
        QCOMPARE(peer.sendTo(hello, "127.0.0.1", port), 3);
        QCOMPARE(peer.sendTo({}, "127.0.0.1", port), 0);
        QCOMPARE(peer.sendTo(big, "127.0.0.1", port), 1500);
        QCOMPARE(peer.sendTo(hello, "127.0.0.1", port), 3);
        QVERIFY(waitReadable(socket, tickCount()) > 0);
        QTest::qWait(50);

        const std::vector<Datagram> first = socket.receiveWaitingBatch(3);
        QCOMPARE(first.size(), std::size_t(3));
        QCOMPARE(first[0].size, 3);
        QCOMPARE(first[0].bytes, hello);
        QCOMPARE(first[0].sender(), from);
        QCOMPARE(first[1].size, 0);
        QVERIFY(first[1].bytes.empty());
        QCOMPARE(first[2].size, -1);
        QCOMPARE(first[2].bytes, std::vector<std::uint8_t>(REPLY_SIZE, 7));
        QCOMPARE(first[2].sender(), from);
        const std::vector<Datagram> rest = socket.receiveWaitingBatch(64);
        QCOMPARE(rest.size(), std::size_t(1));
        QCOMPARE(rest[0].bytes, hello);
    }

    // Another socket, even one that asks to share addresses, cannot bind the port the
    // program receives its replies on.
    void portIsNotShared() {
        UdpSocket socket;
        QVERIFY(socket.bind("127.0.0.1", 0));
        const int other = ::socket(AF_INET, SOCK_DGRAM, 0);
        QVERIFY(other >= 0);
        const int on = 1;
        ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(socket.localPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int bound =
            ::bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::close(other);
        QCOMPARE(bound, -1);
    }

    // A read after the wait never blocks: when the datagram the wait saw is gone, it
    // gives nothing at once. (A read that blocked would be woken after 2 s here.)
    void receiveDoesNotBlock() {
        UdpSocket socket;
        QVERIFY(socket.bind("127.0.0.1", 0));
        std::thread waker([&] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            socket.shutdownReading();
        });
        QElapsedTimer timer;
        timer.start();
        ReplyArea buffer;
        std::string sender = "stale";
        const int received = socket.receive(buffer, sender);
        const qint64 took = timer.elapsed();
        waker.join();
        QCOMPARE(received, 0);
        QCOMPARE(sender, std::string());
        QVERIFY2(took < 1000, QByteArray::number(took));
    }

    void sendToRefusesTextThatIsNoAddress() {
        UdpSocket socket;
        const std::vector<std::uint8_t> hello{'h'};
        QCOMPARE(socket.sendTo(hello, "cs.example.net", 27015), -1);
        QCOMPARE(socket.sendTo(hello, "", 27015), -1);
    }

    void waitEndsWhenTheWindowIsOver() {
        UdpSocket socket;
        QVERIFY(socket.bind("127.0.0.1", 0));
        QCOMPARE(waitReadable(socket, tickCount() - 4000), -1);
        // 3.9 s into the window the wait lasts at most about 0.1 s.
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(waitReadable(socket, tickCount() - 3900), 0);
        QVERIFY(timer.elapsed() < 1000);
    }
};

QTEST_APPLESS_MAIN(UdpSocketTest)
#include "tst_udpsocket.moc"

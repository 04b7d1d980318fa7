// Name resolution and local discovery against the emulator on loopback. Lookups go to a
// fake, except "localhost", which the hosts file answers; discovery goes to an emulator
// server instead of the broadcast address.

#include "refreshfixture.h"

#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using namespace orvane;
using namespace orvane::test;

namespace {

const QByteArray SCENARIO = R"(
[server]
bind = 127.0.0.1:27081
name = Localhost Server

[server]
bind = 127.0.82.1:27015-27016
name = Resolved {addr}

[server]
bind = 127.0.82.2:27015
name = Resolved Later

[server]
bind = 127.0.84.1:27015
name = Bravo LAN
map = de_nuke

[server]
bind = 127.0.84.2:27015
name = Charlie LAN
)";

// A server on its own emulator, so that it can stop answering.
const QByteArray LAN_SERVER = R"(
[server]
bind = 127.0.85.1:27015
name = Alpha LAN
map = cs_italy
game = valve
players = 5
max = 10
)";

// Lookups that fail, held until the gate opens; records every host asked.
class HeldLookups {
public:
    std::optional<std::string> lookUp(const std::string& host) {
        std::unique_lock lock(mutex_);
        asked_.push_back(host);
        opened_.wait(lock, [&] { return open_; });
        return std::nullopt;
    }
    void setOpen(bool open) {
        {
            std::lock_guard lock(mutex_);
            open_ = open;
        }
        opened_.notify_all();
    }
    std::vector<std::string> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = true;
    std::vector<std::string> asked_;
};

std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

int peerPort(const LoggedDatagram& datagram) {
    return datagram.peer.section(':', 1).toInt();
}

} // namespace

class ResolverDiscoveryTest : public QObject {
    Q_OBJECT

    TestServerProcess emulator;

private slots:
    void initTestCase() { QVERIFY2(emulator.start(SCENARIO), qPrintable(emulator.errorString())); }

    // Labels become addresses (port 27015 unless the label gives one); nothing is sent
    // before the first cycle has made the socket, and a row resolved after it is asked at
    // once.
    void resolvedRowsAreQueried() {
        RefreshFixture m;
        m.engine->resolveHost = [](const std::string& host) -> std::optional<std::string> {
            if (host == "localhost")
                return lookUpIPv4(host);
            if (host == "alpha.test" || host == "beta.test")
                return "127.0.82.1";
            if (host == "gamma.test")
                return "127.0.82.2";
            return std::nullopt;
        };
        const auto local = m.addRow("localhost:27081", "");
        const auto alpha = m.addRow("alpha.test", "");
        const auto beta = m.addRow("beta.test:27016", "");
        QVERIFY(m.showRows(4));

        m.controller->startResolvers();
        QTRY_VERIFY(m.controller->idle());
        QCOMPARE(local->address, std::string("127.0.0.1:27081"));
        QCOMPARE(alpha->address, std::string("127.0.82.1:27015"));
        QCOMPARE(beta->address, std::string("127.0.82.1:27016"));
        for (const char* server : {"127.0.0.1:27081", "127.0.82.1:27015", "127.0.82.1:27016"})
            QVERIFY(requestsTo(emulator, server).isEmpty());

        QVERIFY(m.refresh() >= 0);
        QCOMPARE(m.cell(0, COLUMN_NAME), std::string("Localhost Server"));
        QCOMPARE(m.cell(1, COLUMN_NAME), std::string("Resolved 127.0.82.1:27015"));
        QCOMPARE(m.cell(2, COLUMN_NAME), std::string("Resolved 127.0.82.1:27016"));
        for (int r = 0; r < 3; ++r)
            QVERIFY2(pingOf(m.status(r)), m.status(r).c_str());
        QVERIFY(m.failedHosts.empty());

        m.addRow("gamma.test", "");
        m.controller->startResolvers();
        QTRY_COMPARE(requestsTo(emulator, "127.0.82.2:27015").size(), 1);
        QCOMPARE(peerPort(requestsTo(emulator, "127.0.82.2:27015")[0]), m.engine->refreshPort());
        QTRY_COMPARE(m.titles.last(),
                     QStringLiteral("Orvane v.1.55 Refreshing... [out: 15, in: 0 bytes]"));
        QTRY_VERIFY(m.controller->idle());
    }

    // At most four lookups start per call, a row whose lookup still runs gets no second
    // one, and each failure is reported and marks its row; failed rows are tried again.
    void failedLookups() {
        RefreshFixture m;
        auto lookups = std::make_shared<HeldLookups>();
        m.engine->resolveHost = [lookups](const std::string& host) {
            return lookups->lookUp(host);
        };
        const auto release = qScopeGuard([&] { lookups->setOpen(true); });
        m.addRow("known", "127.0.89.1:27015", "5");
        for (const char* label :
             {"bad1.test", "bad2.test", "bad3.test", "bad4.test", "bad5.test", "bad6.test:999"})
            m.addRow(label, "");

        lookups->setOpen(false);
        const auto askedAfter = [&](std::size_t count) {
            if (!QTest::qWaitFor([&] { return lookups->asked().size() >= count; }))
                return false;
            QTest::qWait(100); // time for any lookup beyond the count to show
            return lookups->asked().size() == count;
        };
        m.controller->startResolvers();
        QVERIFY(askedAfter(4));
        m.controller->startResolvers();
        QVERIFY(askedAfter(6));
        const std::vector<std::string> all = {"bad1.test", "bad2.test", "bad3.test",
                                              "bad4.test", "bad5.test", "bad6.test"};
        QCOMPARE(sorted(lookups->asked()), all);

        lookups->setOpen(true);
        QTRY_VERIFY(m.controller->idle());
        QCOMPARE(sorted(m.failedHosts), all);
        for (int r = 1; r <= 6; ++r)
            QCOMPARE(m.status(r), std::string("not resolved"));
        QCOMPARE(m.status(0), std::string("5"));

        m.controller->startResolvers();
        QTRY_VERIFY(m.controller->idle());
        QCOMPARE(lookups->asked().size(), std::size_t(10));
        QCOMPARE(m.failedHosts.size(), std::size_t(10));
    }

    // Cycle by cycle: a new server gets a "Local" row; a listed one updates its row; a
    // "Local" row that misses a cycle stays through it and goes at the start of the next;
    // with local servers off, the rows go after two cycles. Refresh cycles running beside
    // discovery leave "Local" rows' statuses alone, in view or not.
    void discovery() {
        TestServerProcess lan;
        QVERIFY2(lan.start(LAN_SERVER), qPrintable(lan.errorString()));
        RefreshFixture m;
        m.addRow("bravo", "127.0.84.1:27015");
        const auto discover = [&] {
            m.controller->startDiscovery();
            return QTest::qWaitFor([&] { return m.controller->idle(); }, 10000);
        };

        // A server not in the list.
        m.controller->discoveryTarget = {"127.0.85.1", 27015};
        QVERIFY(discover());
        QCOMPARE(m.servers.count(), 2);
        QCOMPARE(m.servers.label(1), std::string("Local"));
        QCOMPARE(m.cell(1, COLUMN_IP_PORT), std::string("127.0.85.1:27015"));
        QCOMPARE(m.cell(1, COLUMN_NAME), std::string("Alpha LAN"));
        QCOMPARE(m.cell(1, COLUMN_MAP), std::string("cs_italy"));
        QCOMPARE(m.cell(1, COLUMN_MOD), std::string("valve"));
        QCOMPARE(m.cell(1, COLUMN_PLAYERS), std::string("5/10"));
        const std::string alphaPing = m.status(1);
        QVERIFY2(pingOf(alphaPing), alphaPing.c_str());
        QCOMPARE(m.cell(0, COLUMN_NAME), std::string());

        // A listed server, while the first has stopped; a refresh cycle has the silent
        // "Local" row in view and the listed one above it.
        QCOMPARE(lan.stop(), 0);
        m.controller->discoveryTarget = {"127.0.84.1", 27015};
        QVERIFY(m.showRows(1, 1));
        m.controller->startCycle(-1);
        m.controller->startDiscovery();
        QString problem = m.finish();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(m.servers.count(), 2);
        QCOMPARE(m.cell(0, COLUMN_NAME), std::string("Bravo LAN"));
        QCOMPARE(m.cell(0, COLUMN_MAP), std::string("de_nuke"));
        const QList<LoggedDatagram> toBravo = requestsTo(emulator, "127.0.84.1:27015");
        QCOMPARE(toBravo.size(), 1);
        QVERIFY(peerPort(toBravo[0]) != m.engine->refreshPort());
        QCOMPARE(m.servers.label(1), std::string("Local"));
        QCOMPARE(m.status(1), alphaPing);

        // The row that missed the last cycle goes; another server comes.
        m.controller->discoveryTarget = {"127.0.84.2", 27015};
        QVERIFY(discover());
        QCOMPARE(m.servers.count(), 2);
        QCOMPARE(m.cell(1, COLUMN_IP_PORT), std::string("127.0.84.2:27015"));
        QCOMPARE(m.cell(1, COLUMN_NAME), std::string("Charlie LAN"));
        const std::string charliePing = m.status(1);
        QVERIFY2(pingOf(charliePing), charliePing.c_str());

        // Local servers off: nothing is sent, the row seen last time stays through this
        // cycle, below the view of a refresh cycle, and goes with the next.
        m.settings.showLocalServers = 0;
        QVERIFY(m.showRows(1, 0));
        m.controller->startCycle(-1);
        m.controller->startDiscovery();
        problem = m.finish();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(m.servers.count(), 2);
        QCOMPARE(m.status(1), charliePing);
        QVERIFY2(pingOf(m.status(0)), m.status(0).c_str());
        QCOMPARE(requestsTo(emulator, "127.0.84.2:27015").size(), 1);

        QVERIFY(discover());
        QCOMPARE(m.servers.count(), 1);
        QCOMPARE(m.servers.label(0), std::string("bravo"));
    }

    // Anyone on the network can answer discovery from many addresses: one cycle adds at
    // most 256 "Local" rows, and listed servers are still updated past that.
    void localFloodIsBounded() {
        RefreshFixture m;
        m.settings.showLocalServers = 0; // nothing is sent; the replies come from here
        m.addRow("listed", "10.9.0.1:27015");
        m.controller->startDiscovery();
        const auto reply = [](const std::string& sender) {
            std::string bytes = "\xFF\xFF\xFF\xFFm" + sender + '\0' + "LAN" + '\0' + "de_nuke" +
                                '\0' + "cstrike" + '\0' + "CS" + '\0' +
                                "\x03\x0A\x2F"
                                "dl";
            bytes += '\0';
            ReceivedDatagram datagram;
            datagram.bytes.assign(bytes.begin(), bytes.end());
            const std::size_t colon = sender.rfind(':');
            datagram.from =
                *endpointOf(sender.substr(0, colon), std::stoi(sender.substr(colon + 1)));
            datagram.size = int(bytes.size());
            return datagram;
        };
        for (int i = 0; i < 1000; ++i)
            emit m.engine->localDatagramReceived(reply("10.8." + std::to_string(i / 256) + "." +
                                                       std::to_string(i % 256) + ":27015"));
        emit m.engine->localDatagramReceived(reply("10.9.0.1:27015"));
        QCOMPARE(m.servers.count(), 1 + 256);
        QCOMPARE(m.servers.label(256), std::string("Local"));
        QCOMPARE(m.cell(256, COLUMN_IP_PORT), std::string("10.8.0.255:27015"));
        QCOMPARE(m.cell(0, COLUMN_MAP), std::string("de_nuke"));

        // The next cycle: the rows heard stay for it, and 256 more servers may come.
        m.controller->startDiscovery();
        for (int i = 256; i < 600; ++i)
            emit m.engine->localDatagramReceived(reply("10.8." + std::to_string(i / 256) + "." +
                                                       std::to_string(i % 256) + ":27015"));
        QCOMPARE(m.servers.count(), 1 + 512);
        m.controller->startDiscovery();
        m.controller->startDiscovery();
        QCOMPARE(m.servers.count(), 1);
    }
};

QTEST_MAIN(ResolverDiscoveryTest)
#include "tst_resolverdiscovery.moc"

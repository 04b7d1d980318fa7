// The master server query: the filter and request bytes, the page reader, which listed
// addresses may be asked, the fetch against a scripted master on loopback, and the label
// a listed server gets in the user's list.

#include "core/address.h"
#include "core/tickcount.h"
#include "core/udpsocket.h"
#include "internet/listedlabel.h"
#include "internet/masterfetch.h"
#include "internet/masterprotocol.h"

#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

using namespace orvane;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies a Qt byte array into the byte vector that readMasterPage takes.
Bytes bytes(const QByteArray& data) {
    return Bytes(data.begin(), data.end());
}

// Wraps a byte vector back into a QByteArray so QCOMPARE can print and compare it; the size is
// cast to qsizetype because the vector's size type is unsigned.
QByteArray text(const Bytes& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

// Calls value() on the parsed optional, so text that does not parse throws
// std::bad_optional_access; only literal addresses the tests know to be valid go through it.
MasterAddress address(const char* text) {
    return parseMasterAddress(text).value();
}

// A page of these entries: FF FF FF FF 66 0A, then 4 address bytes and the port, high
// byte first.
Bytes page(std::initializer_list<const char*> entries) {
    Bytes page{0xFF, 0xFF, 0xFF, 0xFF, 0x66, 0x0A};
    for (const char* entry : entries) {
        const MasterAddress a = address(entry);
        for (int shift = 24; shift >= 0; shift -= 8)
            page.push_back(std::uint8_t(a.ip >> shift));
        // The port goes high byte first, so 27015 becomes 105 then 135 (105 × 256 + 135).
        page.push_back(std::uint8_t(a.port >> 8));
        page.push_back(std::uint8_t(a.port));
    }
    // An empty list gives just the six header bytes, which readMasterPage accepts as a page with
    // no entries.
    return page;
}

// A master on loopback that answers each request with what `answer` gives for its seed
// (nothing for none), and may send a datagram from a second socket first.
struct ScriptedMaster {
    // The master's own socket, bound to port 0 so the system picks a free port, which where()
    // reports.
    UdpSocket socket;
    // A second socket on another loopback address, so a reply can reach the fetch from an address
    // it never asked.
    UdpSocket stranger;
    std::function<std::vector<Bytes>(const std::string& seed)> answer;
    // Appended by the server thread for each request longer than two bytes, in the order they
    // arrive.
    std::vector<std::string> seeds; // of the requests, in order
    // Checked at the top of the loop and again after each receive, so a datagram that arrives
    // while the destructor runs is not answered.
    std::atomic<bool> done{false};
    std::thread thread;

    explicit ScriptedMaster(std::function<std::vector<Bytes>(const std::string&)> script)
        : answer(std::move(script)) {
        QVERIFY(socket.bind("127.0.121.1", 0));
        QVERIFY(stranger.bind("127.0.121.2", 0));
        // The server runs on its own thread because MasterFetch::run blocks the test's thread
        // until the fetch ends.
        thread = std::thread([this] {
            while (!done) {
                // A result of zero or less means no datagram is ready, so the loop goes back to
                // check done.
                if (waitReadable(socket, tickCount()) <= 0)
                    continue;
                Datagram request = socket.receiveDatagram();
                // The seed starts at byte 2, so a request of two bytes or fewer carries none and
                // is skipped.
                if (request.size <= 2 || done)
                    continue;
                const std::string seed(reinterpret_cast<const char*>(request.bytes.data()) + 2);
                seeds.push_back(seed);
                // The sender is split into host and port so that every reply goes back to the
                // socket that asked.
                std::string host = request.sender();
                const int port = splitHostPort(host);
                // Replies go out in the order the script lists them, which lets a test place a
                // stale or foreign datagram before the real page.
                for (const Bytes& reply : answer(seed)) {
                    // A reply that starts with 'S' comes from the stranger.
                    if (!reply.empty() && reply[0] == 'S')
                        stranger.sendTo(Bytes(reply.begin() + 1, reply.end()), host, port);
                    else
                        socket.sendTo(reply, host, port);
                }
            }
        });
    }
    // done is set before reading is shut down, so the wait that shutdown wakes sees the flag and
    // the loop ends before join.
    ~ScriptedMaster() {
        done = true;
        socket.shutdownReading();
        thread.join();
    }
    // The numeric address a fetch is pointed at; it needs no resolver.
    std::string where() const { return "127.0.121.1:" + std::to_string(socket.localPort()); }
};

} // namespace

class MasterProtocolTest : public QObject {
    Q_OBJECT

    static FetchResult fetchFrom(const ScriptedMaster& master, std::vector<std::string>& taken,
                                 int& hostile, std::size_t cap = 30000) {
        // Each fetch starts from a fresh setup with a cstrike filter; the given cap flows through
        // unchanged.
        MasterFetchSetup setup;
        setup.master = master.where();
        setup.filterText = "\\gamedir\\cstrike";
        setup.cap = cap;
        // A short page wait keeps the tests quick when the script sends nothing for a request.
        setup.pageWaitMs = 300;
        // An empty resolver is enough here because where() is always a numeric address.
        MasterFetch fetch(setup, {});
        // The callback collects the text of every address the fetch takes and sums the count it
        // reports as left out.
        return fetch.run([&](std::vector<MasterAddress> servers, int left) {
            for (const MasterAddress& server : servers)
                taken.push_back(server.text());
            hostile += left;
        });
    }

private slots:
    void filterText_data() {
        QTest::addColumn<QByteArray>("gameDir");
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<bool>("allChecks");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("default") << QByteArray("cstrike") << QByteArray() << false
                                 << QByteArray(R"(\gamedir\cstrike\appid\10)");
        QTest::newRow("every filter")
            << QByteArray("cstrike") << QByteArray("de_dust2") << true
            << QByteArray(R"(\gamedir\cstrike\map\de_dust2\empty\1\full\1\password\0)"
                          R"(\dedicated\1\secure\1\appid\10)");
        // No game and no map give an empty filter text, without an appid key.
        QTest::newRow("any game") << QByteArray() << QByteArray() << false << QByteArray();
        // Only some game directories add an appid: cstrike adds 10 and valve adds 70, while
        // svencoop adds none.
        QTest::newRow("a mod") << QByteArray("svencoop") << QByteArray() << false
                               << QByteArray(R"(\gamedir\svencoop)");
        // Typed backslashes and control characters cannot add keys.
        QTest::newRow("typed keys")
            << QByteArray("valve") << QByteArray("x\\password\\1\n") << false
            << QByteArray(R"(\gamedir\valve\map\xpassword1\appid\70)");
    }
    void filterText() {
        QFETCH(QByteArray, gameDir);
        QFETCH(QByteArray, map);
        QFETCH(bool, allChecks);
        QFETCH(QByteArray, expected);
        MasterFilter filter;
        filter.gameDir = gameDir.toStdString();
        filter.map = map.toStdString();
        // The chained assignment sets all five check boxes to the row's single flag.
        filter.notEmpty = filter.notFull = filter.noPassword = filter.dedicated = filter.secure =
            allChecks;
        QCOMPARE(QByteArray::fromStdString(masterFilterText(filter)), expected);
    }

    void request() {
        QCOMPARE(text(masterRequest(MasterRegion::All, LIST_START, "\\gamedir\\cstrike")),
                 QByteArray("\x31\xFF") + "0.0.0.0:0" + '\0' + "\\gamedir\\cstrike" + '\0');
        // Even an empty filter keeps its own closing zero byte, so the request ends with two zeros
        // after the seed.
        QCOMPARE(text(masterRequest(MasterRegion::Africa, address("1.2.3.4:27016"), "")),
                 QByteArray("\x31\x07") + "1.2.3.4:27016" + '\0' + '\0');
    }

    void readPage_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("endOfList");
        // 65535, the highest port, must come back through the two port bytes unchanged.
        QTest::newRow("entries") << text(page({"1.2.3.4:27015", "5.6.7.8:65535"})) << true
                                 << QStringList{"1.2.3.4:27015", "5.6.7.8:65535"} << false;
        QTest::newRow("last page") << text(page({"1.2.3.4:27015", "0.0.0.0:0", "9.9.9.9:1"}))
                                   << true << QStringList{"1.2.3.4:27015"} << true;
        QTest::newRow("header only") << text(page({})) << true << QStringList{} << false;
        // Dropping the last byte leaves five of an entry's six bytes, and the whole page is then
        // rejected.
        QTest::newRow("part of an entry")
            << text(page({"1.2.3.4:27015"})).chopped(1) << false << QStringList{} << false;
        QTest::newRow("other reply")
            << QByteArray("\xFF\xFF\xFF\xFFm") << false << QStringList{} << false;
        QTest::newRow("empty") << QByteArray() << false << QStringList{} << false;
    }
    void readPage() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, valid);
        QFETCH(QStringList, entries);
        QFETCH(bool, endOfList);
        const std::optional<MasterPage> read = readMasterPage(bytes(reply));
        QCOMPARE(read.has_value(), valid);
        // For a rejected reply only the absence of a page is checked.
        if (!read)
            return;
        QStringList texts;
        for (const MasterAddress& entry : read->entries)
            texts << QString::fromStdString(entry.text());
        QCOMPARE(texts, entries);
        QCOMPARE(read->endOfList, endOfList);
    }

    void mayAsk_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("master");
        QTest::addColumn<bool>("asked");
        // Ports of 0 and the 0/8, multicast, reserved and broadcast ranges are refused whatever
        // the master is; loopback and private servers are asked only when the master is on the
        // same kind of network.
        QTest::newRow("public") << "8.8.4.4:27015"
                                << "208.64.200.1:27011" << true;
        QTest::newRow("port 0") << "8.8.4.4:0"
                                << "208.64.200.1:27011" << false;
        QTest::newRow("this network") << "0.1.2.3:27015"
                                      << "208.64.200.1:27011" << false;
        QTest::newRow("multicast") << "224.0.0.1:27015"
                                   << "208.64.200.1:27011" << false;
        QTest::newRow("broadcast") << "255.255.255.255:27015"
                                   << "208.64.200.1:27011" << false;
        QTest::newRow("reserved") << "240.1.1.1:27015"
                                  << "208.64.200.1:27011" << false;
        QTest::newRow("loopback from afar") << "127.0.0.1:27015"
                                            << "208.64.200.1:27011" << false;
        QTest::newRow("private from afar") << "192.168.1.2:27015"
                                           << "208.64.200.1:27011" << false;
        QTest::newRow("10/8 from afar") << "10.0.0.5:27015"
                                        << "208.64.200.1:27011" << false;
        QTest::newRow("172.16/12 from afar") << "172.31.0.5:27015"
                                             << "208.64.200.1:27011" << false;
        // 172.32 lies just above the 172.16/12 block and counts as public.
        QTest::newRow("172.32 is public") << "172.32.0.5:27015"
                                          << "208.64.200.1:27011" << true;
        QTest::newRow("loopback from loopback") << "127.0.0.5:27015"
                                                << "127.0.0.9:27011" << true;
        QTest::newRow("private from private") << "10.0.0.5:27015"
                                              << "192.168.0.1:27011" << true;
        // A master on loopback may name loopback servers but not private ones; public servers it
        // names are asked.
        QTest::newRow("private from loopback") << "10.0.0.5:27015"
                                               << "127.0.0.9:27011" << false;
        QTest::newRow("public from loopback") << "8.8.4.4:27015"
                                              << "127.0.0.9:27011" << true;
    }
    void mayAsk() {
        QFETCH(QString, server);
        QFETCH(QString, master);
        QFETCH(bool, asked);
        // Only the master's IP takes part in the decision; its port is ignored.
        QCOMPARE(mayAskListedServer(address(qPrintable(server)), address(qPrintable(master)).ip),
                 asked);
    }

    void parseAddress_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("address") << "1.2.3.4:27015" << true;
        QTest::newRow("no port") << "1.2.3.4" << false;
        QTest::newRow("part over 255") << "1.2.3.256:1" << false;
        QTest::newRow("port over 65535") << "1.2.3.4:65536" << false;
        // Only numeric addresses parse; host names are left to the fetch's resolver.
        QTest::newRow("host name") << "hl2master.steampowered.com:27011" << false;
        QTest::newRow("trailing") << "1.2.3.4:5x" << false;
    }
    void parseAddress() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto parsed = parseMasterAddress(text.toStdString());
        QCOMPARE(parsed.has_value(), valid);
        // A valid address must print back exactly as it was typed.
        if (parsed)
            QCOMPARE(QString::fromStdString(parsed->text()), text);
    }

    // Pages follow each other by their seeds; a datagram from another address, and a
    // late copy of the page before (the answer to a resend), are not taken; hostile
    // entries and repeats are left out.
    void fetchFollowsSeeds() {
        // The multicast entry is the only hostile one, so the left-out count must end at 1.
        const Bytes first = page({"127.0.9.1:27015", "224.0.0.1:27015", "127.0.9.2:27015"});
        ScriptedMaster master([&](const std::string& seed) -> std::vector<Bytes> {
            if (seed == "0.0.0.0:0") {
                // The leading 'S' routes this page through the stranger socket ahead of the real
                // first page; its end-of-list entry would end the fetch at once if the page were
                // taken.
                Bytes strange = page({"127.0.66.6:27015", "0.0.0.0:0"});
                strange.insert(strange.begin(), 'S');
                return {strange, first};
            }
            if (seed == "127.0.9.2:27015")
                return {first, page({"127.0.9.1:27015", "127.0.9.3:27015", "0.0.0.0:0"})};
            return {};
        });
        std::vector<std::string> taken;
        int hostile = 0;
        const FetchResult result = fetchFrom(master, taken, hostile);
        QCOMPARE(int(result.end), int(FetchEnd::EndOfList));
        // Neither the stranger's datagram nor the late copy counts as a page.
        QCOMPARE(result.pages, 2);
        QCOMPARE(taken, (std::vector<std::string>{"127.0.9.1:27015", "127.0.9.2:27015",
                                                  "127.0.9.3:27015"}));
        QCOMPARE(hostile, 1);
        // Exactly two requests went out, so no page was asked for again.
        QCOMPARE(master.seeds, (std::vector<std::string>{"0.0.0.0:0", "127.0.9.2:27015"}));
    }

    // The cap counts the addresses taken; a master with just as many ends the list.
    void fetchCap_data() {
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("taken");
        // A cap of one ends the fetch on the first entry; a cap equal to the page's two entries is
        // met by the same page that ends the list, and that page's end-of-list result is kept.
        QTest::newRow("below") << 1 << int(FetchEnd::CapReached) << 1;
        QTest::newRow("exactly") << 2 << int(FetchEnd::EndOfList) << 2;
    }
    void fetchCap() {
        QFETCH(int, cap);
        QFETCH(int, end);
        QFETCH(int, taken);
        ScriptedMaster master([](const std::string&) -> std::vector<Bytes> {
            return {page({"127.0.9.1:27015", "127.0.9.2:27015", "0.0.0.0:0"})};
        });
        std::vector<std::string> servers;
        int hostile = 0;
        QCOMPARE(int(fetchFrom(master, servers, hostile, std::size_t(cap)).end), end);
        QCOMPARE(int(servers.size()), taken);
    }

    // The master's host name is looked up through the resolver given; none found ends
    // the fetch before anything is sent, as does a setting without a port.
    void masterLookup() {
        ScriptedMaster master([](const std::string&) -> std::vector<Bytes> {
            return {page({"127.0.9.1:27015", "0.0.0.0:0"})};
        });
        std::vector<std::string> asked;
        // The resolver records each host it is asked for and knows only master.example, which it
        // maps to the scripted master's IP.
        const auto resolver = [&](const std::string& host) -> std::optional<std::string> {
            asked.push_back(host);
            return host == "master.example" ? std::optional<std::string>("127.0.121.1")
                                            : std::nullopt;
        };
        const auto run = [&](const std::string& where) {
            MasterFetchSetup setup;
            setup.master = where;
            setup.pageWaitMs = 300;
            MasterFetch fetch(setup, resolver);
            return fetch.run([](std::vector<MasterAddress>, int) {});
        };
        // Only the port is taken from the scripted master; the host part goes through the
        // resolver.
        const std::string port = std::to_string(master.socket.localPort());
        QCOMPARE(int(run("master.example:" + port).end), int(FetchEnd::EndOfList));
        const FetchResult unknown = run("nowhere.example:" + port);
        QCOMPARE(int(unknown.end), int(FetchEnd::LookupFailed));
        QCOMPARE(unknown.host, std::string("nowhere.example"));
        // Text with no host fails before the resolver is called, which is why the asked list holds
        // just two names.
        QCOMPARE(int(run(":27011").end), int(FetchEnd::BadMaster));
        QCOMPARE(asked, (std::vector<std::string>{"master.example", "nowhere.example"}));
        // Only the first run reached the master; the other two ended before sending.
        QCOMPARE(master.seeds.size(), std::size_t(1));
    }

    // A stop ends the wait for a page that does not come at once.
    void stopEndsTheWait() {
        ScriptedMaster master([](const std::string&) { return std::vector<Bytes>{}; });
        MasterFetchSetup setup;
        setup.master = master.where();
        // The page wait is a full minute, so only stop() can end the run within the bound checked
        // below.
        setup.pageWaitMs = 60000;
        MasterFetch fetch(setup, {});
        // stop() is called from another thread while run() blocks in its wait for a page.
        std::thread stopper([&] {
            QTest::qWait(200);
            fetch.stop();
        });
        QElapsedTimer timer;
        timer.start();
        const FetchResult result = fetch.run([](std::vector<MasterAddress>, int) {});
        stopper.join();
        QCOMPARE(int(result.end), int(FetchEnd::Stopped));
        QVERIFY(timer.elapsed() < 30000);
    }

    void listedLabel_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("label");
        QTest::newRow("plain") << QByteArray("Dust 24/7") << QByteArray("Dust 24/7");
        // An equals sign becomes '-', the CR and LF become two spaces, and a leading "// " is
        // removed, so a name can neither add a key nor hide its line.
        QTest::newRow("equals") << QByteArray("a=b") << QByteArray("a-b");
        QTest::newRow("line ends")
            << QByteArray("x\r\nHLPATH=evil") << QByteArray("x  HLPATH-evil");
        QTest::newRow("comment") << QByteArray("// hidden") << QByteArray("hidden");
        // An empty or blank name, the name "Local", or a name that reads as an address falls back
        // to the server's address.
        QTest::newRow("empty") << QByteArray() << QByteArray("1.2.3.4:27015");
        QTest::newRow("blank") << QByteArray(" \t ") << QByteArray("1.2.3.4:27015");
        QTest::newRow("Local") << QByteArray("Local") << QByteArray("1.2.3.4:27015");
        QTest::newRow("an address") << QByteArray("10.0.0.1:27015") << QByteArray("1.2.3.4:27015");
        // Long names are cut to 63 bytes.
        QTest::newRow("long") << QByteArray(100, 'n') << QByteArray(63, 'n');
        // Cut before a character of two bytes that would straddle the cut.
        QTest::newRow("long UTF-8") << QByteArray(62, 'n') + "\xC3\xA9" << QByteArray(62, 'n');
    }
    void listedLabel() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, label);
        QCOMPARE(
            QByteArray::fromStdString(labelOfListedServer(name.toStdString(), "1.2.3.4:27015")),
            label);
    }
};

QTEST_MAIN(MasterProtocolTest)
#include "tst_masterprotocol.moc"

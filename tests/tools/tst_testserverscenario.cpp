// The emulator as a program: its scenario errors, its range binds, its changes over time,
// its handling of requests it does not know, and its end.

#include "core/queries.h"
#include "core/replyarea.h"
#include "core/replyreaders.h"
#include "core/tickcount.h"
#include "core/udpsocket.h"
#include "testserverprocess.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace orvane;
using orvane::test::TestServerProcess;

namespace {

// The reply to one request, or an empty area when none came.
ReplyArea ask(const std::string& host, int port, std::span<const std::uint8_t> request,
              std::string* sender = nullptr) {
    UdpSocket socket;
    ReplyArea area{};
    std::string from;
    const std::uint32_t start = tickCount();
    // The receive result is ignored. If the send fails, no reply comes, or the reply is cut, the
    // caller still gets a zero-filled area, or the part that fit, and decoders read zeros from it.
    if (socket.sendTo(request, host, port) > 0 && waitReadable(socket, start) > 0)
        socket.receive(area, from);
    // The sender is written even after a failure, and it is then empty.
    if (sender)
        *sender = from;
    return area;
}

DetailsReply details(const std::string& host, int port) {
    return readDetailsReply(ask(host, port, queryDatagram(QueryKind::Details)));
}

// The span only views the QByteArray's bytes, so it must not outlive it. A temporary QByteArray
// passed in a call stays alive until that full expression ends.
std::span<const std::uint8_t> bytesOf(const QByteArray& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.constData()),
            static_cast<std::size_t>(text.size())};
}

} // namespace

class TestServerScenario : public QObject {
    Q_OBJECT

private slots:
    void scenarioErrors_data() {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<QString>("message");
        // Each row pairs a bad scenario with a piece of the error text. The message is matched
        // with contains, so the text around it may vary.
        QTest::newRow("unknown key")
            << QByteArray("[server]\nbind = 127.0.72.1:27015\ncolour = red\n")
            << "line 3: unknown key 'colour'";
        QTest::newRow("outside loopback") << QByteArray("[server]\nbind = 192.168.1.1:27015\n")
                                          << "line 2: '192.168.1.1' is not a loopback address";
        QTest::newRow("one socket twice")
            << QByteArray("[server]\nbind = 127.0.72.1:27015\n"
                          "[server]\nbind = 127.0.72.2:27015\nbind = 127.0.72.1-127.0.72.3:27015\n")
            << "line 3: 127.0.72.1:27015 is already served by the section of line 1";
        QTest::newRow("no bind") << QByteArray("[server]\nname = Nowhere\n[server]\n")
                                 << "the [server] section of line 1 has no bind";
        QTest::newRow("player without seconds")
            << QByteArray("[server]\nbind = 127.0.72.1:27015\nplayer = Bob,12\n")
            << "line 3: player needs NAME,SCORE,SECONDS";
        QTest::newRow("unknown dialect")
            << QByteArray("[server]\nbind = 127.0.72.1:27015\ndialect = modern\n")
            << "line 3: unknown dialect 'modern' (legacy, steam, both)";
        QTest::newRow("unknown split form")
            << QByteArray("[server]\nbind = 127.0.72.1:27015\nsplitform = zip\n")
            << "line 3: unknown splitform 'zip' (halflife, source, bzip2)";
        QTest::newRow("key before any section")
            << QByteArray("name = x\n") << "line 1: a key before the first [server]";
    }

    void scenarioErrors() {
        QFETCH(QByteArray, scenario);
        QFETCH(QString, message);
        TestServerProcess server;
        // start returns false when the emulator rejects the scenario. errorString then carries the
        // emulator's message, and exitCode is 1.
        QVERIFY(!server.start(scenario));
        QVERIFY2(server.errorString().contains(message), qPrintable(server.errorString()));
        QCOMPARE(server.exitCode(), 1);
    }

    void bindFailureNamesTheSocket() {
        UdpSocket holder;
        QVERIFY(holder.bind("127.0.72.9", 27015));
        TestServerProcess server;
        QVERIFY(!server.start("[server]\nbind = 127.0.72.8-127.0.72.10:27015\n"));
        QVERIFY2(server.errorString().contains("cannot bind 127.0.72.9:27015"),
                 qPrintable(server.errorString()));
        QCOMPARE(server.exitCode(), 1);
    }

    // Benchmarks serve this many servers from one process: far more descriptors than
    // select() can watch, and more than the usual soft open-file limit.
    void tenThousandServersInOneProcess() {
        rlimit limit{};
        QVERIFY(getrlimit(RLIMIT_NOFILE, &limit) == 0);
        // 10,100 leaves room for the 10,000 bench servers, the 3 port servers and the emulator's
        // other descriptors. A limit of RLIM_INFINITY never skips.
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 10100)
            QSKIP("the hard open-file limit is below 10,100");
        TestServerProcess server;
        QVERIFY2(server.start("[server]\nbind = 127.1.0.1-127.1.39.16:27015\nname = Bench {n}\n"
                              "[server]\nbind = 127.0.72.20:27020-27022\nname = Port {n} {addr}\n",
                              30000),
                 qPrintable(server.errorString()));

        struct Case {
            std::string host;
            int port;
            const char* name;
        };
        for (const Case& c :
             {Case{"127.1.0.1", 27015, "Bench 1"}, Case{"127.1.19.136", 27015, "Bench 5000"},
              Case{"127.1.39.16", 27015, "Bench 10000"},
              Case{"127.0.72.20", 27022, "Port 3 127.0.72.20:27022"}}) {
            const DetailsReply reply = details(c.host, c.port);
            QCOMPARE(QString::fromStdString(reply.name), QString::fromLatin1(c.name));
            QCOMPARE(reply.serverAddress, c.host + ':' + std::to_string(c.port));
        }
    }

    void playersChangeOverTime_data() {
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        // An Ann row is checked against this bound. A negative value means Ann must be missing
        // from the list.
        QTest::addColumn<float>("annAtLeast"); // connected seconds; negative: Ann has left
        // Steps every 0.3 s; after a second, both have run into their bounds.
        QTest::newRow("join until full") << QByteArray("max = 3\nplayer = Ann,1,10\n"
                                                       "churnmode = join\nadvance = 1\n")
                                         << 1 << 3 << 10.9f;
        QTest::newRow("leave until empty")
            << QByteArray("max = 2\nplayer = Ann,1,10\nplayer = Ben,2,20\nchurnmode = leave\n") << 2
            << 0 << -1.0f;
    }

    void playersChangeOverTime() {
        QFETCH(QByteArray, scenario);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(float, annAtLeast);
        TestServerProcess server;
        // Each row's keys are appended to a shared section that sets the churn step to 0.3 s.
        QVERIFY2(server.start("[server]\nbind = 127.0.72.30:27015\nchurn = 0.3\n" + scenario),
                 qPrintable(server.errorString()));
        QCOMPARE(details("127.0.72.30", 27015).players, before);
        // After one second, about three churn steps have run, which is enough for the join row to
        // reach max 3 and the leave row to reach 0.
        QTest::qSleep(1000);
        QCOMPARE(details("127.0.72.30", 27015).players, after);

        const PlayersReply players =
            readPlayersReply(ask("127.0.72.30", 27015, queryDatagram(QueryKind::Players)));
        // The players reply's count must agree with the details count after the churn.
        QCOMPARE(players.listed, after);
        QSet<std::string> names;
        for (const PlayerRecord& player : players.players) {
            names.insert(player.name);
            if (player.name == "Ann")
                QVERIFY2(player.seconds >= annAtLeast, qPrintable(QString::number(player.seconds)));
        }
        QCOMPARE(names.size(), after); // nobody joins twice
        // Ann's presence must follow the row: kept after joins, gone after leaves.
        QCOMPARE(names.contains("Ann"), annAtLeast >= 0);
    }

    void unknownRequestsAndRawReplies() {
        TestServerProcess server;
        // The second server replaces two replies with the given bytes. "other" answers a request
        // of no known command, and "details" answers a details request.
        QVERIFY2(server.start("[server]\nbind = 127.0.72.40:27015\n"
                              "[server]\nbind = 127.0.72.40:27016\n"
                              "raw = other 01020304 6d 41 00\n"
                              "raw = details 00000000 6d 42 00\n"),
                 qPrintable(server.errorString()));

        // A legacy request is read as servers read a command line: its first word counts,
        // up to a zero byte (qstat sends "details\0"), and a datagram of no known command
        // gets no answer. So the first reply to arrive answers the details request sent
        // after the ping.
        UdpSocket socket;
        const std::uint32_t start = tickCount();
        const QByteArray ping = QByteArray::fromHex("ffffffff70696e67");
        const QByteArray detailsWithNul = QByteArray::fromHex("ffffffff64657461696c7300");
        for (const QByteArray& request : {ping, detailsWithNul})
            QVERIFY(socket.sendTo(bytesOf(request), "127.0.72.40", 27015) > 0);
        ReplyArea area{};
        std::string sender;
        // Both requests share one window, so the first reply must come inside it. Since the ping
        // gets nothing, that reply is the details one.
        QVERIFY(waitReadable(socket, start) > 0);
        QVERIFY(socket.receive(area, sender) > 0);
        QCOMPARE(replyType(area), REPLY_DETAILS);
        // The log can lag behind the reply, so this waits until both datagrams are logged before
        // reading the second.
        QVERIFY(server.waitForReceived(2));
        QCOMPARE(server.received().at(1).bytes, detailsWithNul);
        // Other spellings servers take as well.
        const QList<QPair<QByteArray, std::uint8_t>> spellings{
            {QByteArray("players\0", 8), REPLY_PLAYERS},
            {"  rules \n", REPLY_RULES},
            {"players and more words", REPLY_PLAYERS}};
        // Each spelling is sent after the four-byte header that every legacy request starts with,
        // and must get the reply type given with it.
        for (const auto& [text, type] : spellings)
            QCOMPARE(replyType(
                         ask("127.0.72.40", 27015, bytesOf(QByteArray("\xff\xff\xff\xff") + text))),
                     type);

        // The raw reply is shorter than 8 bytes. The zero-filled area supplies the last byte
        // compared.
        const ReplyArea other = ask("127.0.72.40", 27016, bytesOf(ping));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(other.data()), 8),
                 QByteArray::fromHex("010203046d410000"));
        // The raw details reply goes through readDetailsReply like any other, and its first string
        // becomes serverAddress.
        QCOMPARE(details("127.0.72.40", 27016).serverAddress, std::string("B"));
    }

    void endsCleanlyOnSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void endsCleanlyOnSignal() {
        QFETCH(int, signal);
        TestServerProcess server;
        // The 5000 ms delay is longer than the 3000 ms the end is given below, so a shutdown that
        // waited for the reply would fail.
        QVERIFY2(server.start("[server]\nbind = 127.0.72.50:27015\ndelay = 5000\n"),
                 qPrintable(server.errorString()));
        // A reply still waiting for its delay must not hold the end up.
        UdpSocket socket;
        // An empty datagram sends 0 bytes. It still has to appear in the log.
        QCOMPARE(socket.sendTo({}, "127.0.72.50", 27015), 0); // logged, not answered
        QVERIFY(socket.sendTo(queryDatagram(QueryKind::Details), "127.0.72.50", 27015) > 0);
        // Both datagrams are logged before the signal, so the signal arrives while the delayed
        // reply is pending.
        QVERIFY(server.waitForReceived(2));
        QCOMPARE(server.received().first().size, 0);
        QVERIFY(::kill(static_cast<pid_t>(server.processId()), signal) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(!server.isRunning(), 3000);
        // stop returns the emulator's exit code, which must be 0 after SIGTERM or SIGINT alike.
        QCOMPARE(server.stop(), 0);
    }

    void demoScenarioIsValid() {
        QProcess check;
        // --check only validates the scenario. ORVANE_SOURCE_DIR comes from the build, so the path
        // finds the file in the source tree.
        check.start(TestServerProcess::executablePath(),
                    {"--check", QStringLiteral(ORVANE_SOURCE_DIR "/tools/demo.scenario")});
        QVERIFY(check.waitForFinished(5000));
        // On failure, the emulator's stderr becomes the failure message.
        QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());
    }
};

QTEST_GUILESS_MAIN(TestServerScenario)
#include "tst_testserverscenario.moc"

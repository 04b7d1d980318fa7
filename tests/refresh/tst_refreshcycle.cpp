// Refresh cycles against the emulator on loopback: what each row shows at the end of a
// cycle, the receive window's timing, the traffic in the title, and serial refresh.

#include "refreshfixture.h"

#include <QTest>

#include <optional>

using namespace orvane;
using namespace orvane::test;

namespace {

const QByteArray SCENARIO = R"(
[server]
bind = 127.0.80.1:27015
name = Alpha One
map = de_inferno
players = 3
max = 12

[server]
bind = 127.0.80.2-127.0.80.3:27015
silent = 1

[server]
bind = 127.0.80.4:27015
ban = 1

[server]
bind = 127.0.80.5:27015
name = Big Reply
oversize = 1500

[server]
bind = 127.0.80.6:27015
name = First Late
delay = 1600

[server]
bind = 127.0.80.7:27015
name = Last Late
delay = 3400

[server]
bind = 127.0.80.8-127.0.80.9:27015
name = Out Of View

[server]
bind = 127.0.81.1:27015
name = Early
delay = 1200

[server]
bind = 127.0.81.2:27015
name = Missed
delay = 3400

[server]
bind = 127.0.83.1:27015
name = Late Server
delay = 3200

[server]
bind = 127.0.83.2-127.0.83.3:27015
silent = 1

[server]
bind = 127.0.83.4-127.0.83.5:27015
name = Prompt Server

[server]
bind = 127.0.86.1:27015
name = Before The Rows Came

[server]
bind = 127.0.86.2-127.0.86.3:27015
silent = 1
)";

// A row of a cycle and how it ends: a status word, or a ping within [minPing, maxPing].
struct RowCase {
    std::string label;
    std::string address;
    std::string statusBefore;
    std::string statusAfter; // empty: a ping
    std::string name;        // the name cell after the cycle
    int minPing = 0;
    int maxPing = 0;
};

} // namespace

class RefreshCycleTest : public QObject {
    Q_OBJECT

    TestServerProcess emulator;

private slots:
    void initTestCase() { QVERIFY2(emulator.start(SCENARIO), qPrintable(emulator.errorString())); }

    // Rows 1 to 9 are in view. Replies come at once, at 1.6 s and at 3.4 s: the wait that
    // begins after the 1.6 s datagram lasts until 3.6 s, so the last one is still taken.
    void fullCycle() {
        const std::vector<RowCase> cases = {
            {"above", "127.0.80.8:27015", "", "not updated", ""},
            {"alpha", "127.0.80.1:27015", "", "", "Alpha One", 0, 1000},
            {"went quiet", "127.0.80.2:27015", "12", "timeout", ""},
            {"came into view", "127.0.80.3:27015", "not updated", "timeout", ""},
            {"host.test", "", "resolving...", "resolving...", ""},
            {"gone.test", "", "not resolved", "not resolved", ""},
            {"banned", "127.0.80.4:27015", "", "banned", ""},
            {"big", "127.0.80.5:27015", "", "", "Big Reply", 0, 1000},
            {"first late", "127.0.80.6:27015", "", "", "First Late", 1550, 2600},
            {"last late", "127.0.80.7:27015", "", "", "Last Late", 3350, 3700},
            {"below", "127.0.80.9:27015", "", "not updated", ""},
        };
        RefreshFixture m;
        for (const RowCase& c : cases)
            m.addRow(c.label, c.address, c.statusBefore);
        QVERIFY(m.showRows(9, 1));

        QVERIFY(m.refresh() >= 0);

        for (int r = 0; r < int(cases.size()); ++r) {
            const RowCase& c = cases[std::size_t(r)];
            const QByteArray where = QByteArray::fromStdString(c.label);
            QVERIFY2(m.cell(r, COLUMN_NAME) == c.name, where);
            if (!c.statusAfter.empty()) {
                QVERIFY2(m.status(r) == c.statusAfter, where + ": " + m.status(r).c_str());
                continue;
            }
            const std::optional<int> ping = pingOf(m.status(r));
            QVERIFY2(ping && *ping >= c.minPing && *ping <= c.maxPing,
                     where + ": " + m.status(r).c_str());
        }
        QCOMPARE(m.cell(1, COLUMN_MAP), std::string("de_inferno"));
        QCOMPARE(m.cell(1, COLUMN_MOD), std::string("cstrike"));
        QCOMPARE(m.cell(1, COLUMN_PLAYERS), std::string("3/12"));
        QCOMPARE(m.cell(1, COLUMN_IP_PORT), std::string("127.0.80.1:27015"));

        // One request to each row in view that has an address, none to the others.
        for (int r = 0; r < int(cases.size()); ++r) {
            const RowCase& c = cases[std::size_t(r)];
            if (c.address.empty())
                continue;
            const qsizetype expected = (r >= 1 && r <= 9) ? 1 : 0;
            QVERIFY2(requestsTo(emulator, QString::fromStdString(c.address)).size() == expected,
                     c.label.c_str());
        }

        // The title held still for the 1.6 s wait shows the replies so far, the oversize
        // one counted as 110 bytes.
        const qsizetype in = lastReplySize(emulator, "127.0.80.1:27015") +
                             lastReplySize(emulator, "127.0.80.4:27015") + 110 +
                             lastReplySize(emulator, "127.0.80.6:27015");
        QCOMPARE(lastReplySize(emulator, "127.0.80.5:27015"), qsizetype(1500));
        const QString expected =
            QStringLiteral("Orvane v.1.55 Refreshing... [out: 105, in: %1 bytes]").arg(in);
        QVERIFY2(m.titles.contains(expected), qPrintable(m.titles.join('\n')));
    }

    // With the only datagram so far at 1.2 s, the window closes at 3.2 s and the reply at
    // 3.4 s is missed. A start while the cycle runs is dropped, not queued.
    void earlyDatagramClosesWindowSoonerAndSecondStartIsDropped() {
        RefreshFixture m;
        m.addRow("early", "127.0.81.1:27015");
        m.addRow("missed", "127.0.81.2:27015");
        QVERIFY(m.showRows(2));

        QElapsedTimer timer;
        timer.start();
        m.controller->startCycle(-1);
        QTRY_COMPARE(requestsTo(emulator, "127.0.81.2:27015").size(), 1);
        m.controller->startCycle(-1);
        const QString problem = m.finish();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const qint64 took = timer.elapsed();

        const std::optional<int> ping = pingOf(m.status(0));
        QVERIFY2(ping && *ping >= 1150 && *ping < 2000, m.status(0).c_str());
        QCOMPARE(m.status(1), std::string("timeout"));
        QCOMPARE(m.cell(1, COLUMN_NAME), std::string());
        QVERIFY2(took >= 3100 && took < 4500, QByteArray::number(took));
        QCOMPARE(requestsTo(emulator, "127.0.81.1:27015").size(), 1);
        QCOMPARE(requestsTo(emulator, "127.0.81.2:27015").size(), 1);
    }

    // Rows added while a cycle runs are marked at its end like the others: one in view
    // that was never asked times out, one below the view is "not updated".
    void rowsAddedDuringTheCycleAreMarked() {
        RefreshFixture m;
        m.addRow("before", "127.0.86.1:27015");
        QVERIFY(m.showRows(2));
        m.controller->startCycle(-1);
        QTRY_COMPARE(requestsTo(emulator, "127.0.86.1:27015").size(), 1);
        m.addRow("added in view", "127.0.86.2:27015");
        m.addRow("added below", "127.0.86.3:27015");
        const QString problem = m.finish();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(pingOf(m.status(0)));
        QCOMPARE(m.status(1), std::string("timeout"));
        QCOMPARE(m.status(2), std::string("not updated"));
        QVERIFY(requestsTo(emulator, "127.0.86.2:27015").isEmpty());
    }

    // One request at a time, a wait of 3 s for each: the late server's reply lands in its
    // own row during the next row's wait, with a ping from that next request, and the
    // waiting row is left as it was.
    void serialRefresh() {
        RefreshFixture m;
        m.settings.serialRefresh = 1;
        m.addRow("late", "127.0.83.1:27015");
        m.addRow("quiet", "127.0.83.2:27015", "77");
        m.addRow("quiet too", "127.0.83.3:27015", "15");
        m.addRow("prompt", "127.0.83.4:27015");
        m.addRow("below", "127.0.83.5:27015");
        QVERIFY(m.showRows(4));

        const qint64 took = m.refresh();
        QVERIFY(took >= 0);

        QCOMPARE(m.cell(0, COLUMN_NAME), std::string("Late Server"));
        const std::optional<int> latePing = pingOf(m.status(0));
        QVERIFY2(latePing && *latePing >= 100 && *latePing < 1000, m.status(0).c_str());
        QCOMPARE(m.status(1), std::string("77"));
        QCOMPARE(m.status(2), std::string("timeout"));
        const std::optional<int> promptPing = pingOf(m.status(3));
        QVERIFY2(promptPing && *promptPing < 1000, m.status(3).c_str());
        QCOMPARE(m.status(4), std::string("not updated"));
        QCOMPARE(m.cell(4, COLUMN_NAME), std::string());

        // When each request went out, by the emulator's clock.
        QList<qint64> sent;
        for (const char* server :
             {"127.0.83.1:27015", "127.0.83.2:27015", "127.0.83.3:27015", "127.0.83.4:27015"}) {
            const QList<LoggedDatagram> requests = requestsTo(emulator, server);
            QCOMPARE(requests.size(), 1);
            sent << requests[0].ms;
        }
        QVERIFY(requestsTo(emulator, "127.0.83.5:27015").isEmpty());
        const auto gap = [&](int i) { return sent[i + 1] - sent[i]; };
        QVERIFY2(gap(0) >= 2950 && gap(0) < 3500, QByteArray::number(gap(0)));
        QVERIFY2(gap(1) >= 100 && gap(1) < 700, QByteArray::number(gap(1)));
        QVERIFY2(gap(2) >= 2950 && gap(2) < 3500, QByteArray::number(gap(2)));
        QVERIFY2(took >= 6000 && took < 8000, QByteArray::number(took));
    }
};

QTEST_MAIN(RefreshCycleTest)
#include "tst_refreshcycle.moc"

// The watch and its notifications on a private session bus, against the test
// notification service: who came online and who left, replacing, the ten-minute limit,
// the summary, the auto-connect servers, escaping, the actions and the fallback.

#include "testbus.h"

#include "listview/trayicon.h"
#include "notify/desktopnotifier.h"
#include "notify/playerwatch.h"
#include "store/settings.h"

#include <QSignalSpy>
#include <QTest>

using namespace orvane;
using namespace orvane::test;

namespace {

constexpr std::int64_t MINUTE_MS = 60 * 1000;

PlayerSighting on(const char* name, const char* server = "Dust2 Only 24/7") {
    return {name, server, "de_dust2", "12/20"};
}

} // namespace

class NotifyTest : public QObject {
    Q_OBJECT

    PrivateBus bus_;
    NotifyService service_;
    Settings settings_;
    std::unique_ptr<DesktopNotifier> notifier_;
    std::unique_ptr<PlayerWatch> watch_;
    std::int64_t now_ = 0;
    QStringList balloons_;
    int connection_ = 0;

    // A notifier on a connection of its own, so no reply of an earlier test's reaches it.
    void makeWatch() {
        notifier_ = std::make_unique<DesktopNotifier>();
        const QString name = QStringLiteral("watch-%1").arg(++connection_);
        notifier_->connectBus = [this, name] { return bus_.connect(name); };
        notifier_->showBalloon = [this](const QString& title, const QString& text) {
            balloons_ << title + '|' + text;
        };
        watch_ = std::make_unique<PlayerWatch>(settings_, *notifier_);
        watch_->clock = [this] { return now_; };
    }
    // The calls made since the test began, once `count` have come.
    QJsonArray callsAfter(qsizetype before, qsizetype count) {
        if (!service_.waitForCalls(before + count))
            return {};
        // Nothing more is on its way.
        QTest::qWait(200);
        const QJsonArray all = service_.calls();
        QJsonArray mine;
        for (qsizetype i = before; i < all.size(); ++i)
            mine.append(all[i]);
        return mine;
    }

private slots:
    void initTestCase() {
        QVERIFY2(!bus_.start().isEmpty(), "dbus-daemon --session did not start");
        QVERIFY(service_.start(bus_.address));
    }
    void init() {
        settings_ = Settings();
        settings_.watchPlayers = 1;
        now_ = 0;
        balloons_.clear();
        makeWatch();
    }

    // The first scan is only learnt. A player is online from the first scan that finds
    // him, and gone after two scans without him: one lost reply neither ends nor renews
    // him. A later notice of the same player and server replaces the earlier one.
    void appearLeaveReplace() {
        const qsizetype before = service_.calls().size();
        watch_->takeScan({on("Bob")});
        watch_->takeScan({on("Bob"), on("Alice")});
        QJsonArray calls = callsAfter(before, 1);
        QCOMPARE(summaries(calls), QStringList{"Alice is on Dust2 Only 24/7"});
        const QJsonObject first = calls[0].toObject();
        QCOMPARE(first["app_name"].toString(), "Orvane");
        QCOMPARE(first["app_icon"].toString(), "org.orvane.Orvane");
        QCOMPARE(first["replaces_id"].toInt(), 0);
        QCOMPARE(first["body"].toString(), "de_dust2, 12/20 players");
        QCOMPARE(first["hints"].toObject()["category"].toString(), "presence.online");
        QCOMPARE(first["hints"].toObject()["desktop-entry"].toString(), "org.orvane.Orvane");
        QCOMPARE(first["actions"].toVariant().toStringList(),
                 (QStringList{"default", "Show", "connect", "Connect", "show", "Show"}));

        watch_->takeScan({on("Bob")}); // one reply without her: still online
        watch_->takeScan({on("Bob"), on("Alice")});
        watch_->waitForScan();
        QVERIFY(watch_->presence().online("Alice", "Dust2 Only 24/7"));
        watch_->takeScan({on("Bob")});
        watch_->waitForScan();
        QVERIFY(watch_->presence().online("Alice", "Dust2 Only 24/7"));
        watch_->takeScan({on("Bob")});
        watch_->waitForScan();
        QVERIFY(!watch_->presence().online("Alice", "Dust2 Only 24/7"));

        now_ += 11 * MINUTE_MS;
        watch_->takeScan({on("Bob"), on("Alice")});
        calls = callsAfter(before, 2);
        QCOMPARE(summaries(calls),
                 QStringList({"Alice is on Dust2 Only 24/7", "Alice is on Dust2 Only 24/7"}));
        QCOMPARE(calls[1].toObject()["replaces_id"].toInt(), first["id"].toInt());
        QCOMPARE(calls[1].toObject()["id"].toInt(), first["id"].toInt());
    }

    // Within ten minutes of the last notice of a player on a server, his coming back is
    // not told; on another server, or after ten minutes, it is.
    void tenMinuteLimit() {
        const qsizetype before = service_.calls().size();
        watch_->takeScan({});
        watch_->takeScan({on("Alice")});
        for (int scan = 0; scan < 2; ++scan)
            watch_->takeScan({});
        now_ += 9 * MINUTE_MS;
        watch_->takeScan({on("Alice"), on("Alice", "Office")});
        for (int scan = 0; scan < 2; ++scan)
            watch_->takeScan({});
        now_ += MINUTE_MS;
        watch_->takeScan({on("Alice")});
        QCOMPARE(summaries(callsAfter(before, 3)),
                 QStringList({"Alice is on Dust2 Only 24/7", "Alice is on Office",
                              "Alice is on Dust2 Only 24/7"}));
    }

    // More than three in one scan make one summary naming them; three are told one by
    // one.
    void summary() {
        const qsizetype before = service_.calls().size();
        watch_->takeScan({});
        watch_->takeScan({on("A"), on("B"), on("C"), on("D", "Office")});
        watch_->takeScan({on("A"), on("B"), on("C"), on("D", "Office"), on("E"), on("F"), on("G")});
        const QJsonArray calls = callsAfter(before, 4);
        QCOMPARE(summaries(calls),
                 QStringList({"4 watched players are online", "E is on Dust2 Only 24/7",
                              "F is on Dust2 Only 24/7", "G is on Dust2 Only 24/7"}));
        QCOMPARE(calls[0].toObject()["body"].toString(),
                 "A on Dust2 Only 24/7\nB on Dust2 Only 24/7\n"
                 "C on Dust2 Only 24/7\nD on Office");
        QCOMPARE(calls[0].toObject()["actions"].toVariant().toStringList(),
                 (QStringList{"default", "Show"}));
    }

    // "At start-up" tells what the first scan finds; the Notify item off tells nothing
    // but still learns, so turning it on brings no old news.
    void startUpAndItemOff() {
        const qsizetype before = service_.calls().size();
        settings_.notifyAtStartup = 1;
        watch_->takeScan({on("Bob")});
        settings_.notifyPlayers = 0;
        watch_->takeScan({on("Bob"), on("Carol")});
        settings_.notifyPlayers = 1;
        watch_->takeScan({on("Bob"), on("Carol"), on("Dave")});
        QCOMPARE(summaries(callsAfter(before, 2)),
                 QStringList({"Bob is on Dust2 Only 24/7", "Dave is on Dust2 Only 24/7"}));
    }

    // A server marked for auto-connect: stopped after two silent cycles (one is a lost
    // reply), back at the first answer after them; both in one notice per server. One
    // that never answered has not stopped.
    void autoConnectServers() {
        const qsizetype before = service_.calls().size();
        const auto cycle = [this](bool answered) {
            watch_->takeCycle(
                {{"Office", answered, "cs_office", "3/16"}, {"Never", false, "", "0/0"}});
        };
        for (bool answered : {true, false, true, false, false, false, true})
            cycle(answered);
        const QJsonArray calls = callsAfter(before, 2);
        QCOMPARE(summaries(calls),
                 QStringList({"Office stopped answering", "Office answers again"}));
        QCOMPARE(calls[1].toObject()["body"].toString(), "cs_office, 3/16 players");
        QCOMPARE(calls[1].toObject()["replaces_id"].toInt(), calls[0].toObject()["id"].toInt());
        QCOMPARE(calls[1].toObject()["hints"].toObject()["category"].toString(), "network");
        QCOMPARE(calls[1].toObject()["actions"].toArray().size(), 0);
    }

    // Texts from servers may hold markup: the body is escaped for a service that reads
    // it as markup, and left as it is for one that does not; the summary is never markup.
    void markupEscaped_data() {
        QTest::addColumn<QString>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::newRow("body-markup")
            << "actions,body,body-markup"
            << "&lt;b&gt;Eve&lt;/b&gt; &amp;co on &lt;i&gt;Dust&lt;/i&gt;\n"
               "B on Dust2 Only 24/7\nC on Dust2 Only 24/7\nD on Dust2 Only 24/7";
        QTest::newRow("plain body") << "actions,body"
                                    << "<b>Eve</b> &co on <i>Dust</i>\nB on Dust2 Only 24/7\n"
                                       "C on Dust2 Only 24/7\nD on Dust2 Only 24/7";
    }
    void markupEscaped() {
        QFETCH(QString, capabilities);
        QFETCH(QString, body);
        NotifyService service;
        service_.stop();
        QVERIFY(service.start(bus_.address, {"--capabilities", capabilities}));
        watch_->takeScan({});
        watch_->takeScan({on("<b>Eve</b> &co", "<i>Dust</i>"), on("B"), on("C"), on("D")});
        watch_->takeScan({on("<b>Eve</b> &co", "<i>Dust</i>"), on("B"), on("C"), on("D")});
        QVERIFY(service.waitForCalls(1));
        const QJsonArray calls = service.calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].toObject()["body"].toString(), body);
        // A single notice: the name is in the summary, as it is.
        now_ += 11 * MINUTE_MS;
        for (int scan = 0; scan < 2; ++scan)
            watch_->takeScan({});
        watch_->takeScan({on("<b>Eve</b> &co", "<i>Dust</i>")});
        QVERIFY(service.waitForCalls(2));
        QCOMPARE(service.calls()[1].toObject()["summary"].toString(),
                 "<b>Eve</b> &co is on <i>Dust</i>");
        service.stop();
        QVERIFY(service_.start(bus_.address));
    }

    // A long name is cut as the finder's list cuts it, never inside a character.
    void longNameCut() {
        const qsizetype before = service_.calls().size();
        const std::string name = std::string(126, 'n') + "\xc3\xa9";
        watch_->takeScan({});
        watch_->takeScan({{name, "Office", "cs_office", "1/8"}});
        const QJsonArray calls = callsAfter(before, 1);
        QCOMPARE(calls[0].toObject()["summary"].toString(), QString(126, 'n') + " is on Office");
    }

    // The service's ActionInvoked for a notice still shown comes out as its action, a
    // click on the notice as "show"; one for a closed notice, or another program's, not.
    void actions() {
        const qsizetype before = service_.calls().size();
        QSignalSpy invoked(notifier_.get(), &DesktopNotifier::actionInvoked);
        watch_->takeScan({});
        watch_->takeScan({on("Bob")});
        const uint id = uint(callsAfter(before, 1)[0].toObject()["id"].toInt());
        service_.invokeAction(id, "connect");
        service_.invokeAction(id, "default");
        service_.invokeAction(id + 1000, "connect");
        QVERIFY(QTest::qWaitFor([&] { return invoked.size() >= 2; }, 5000));
        QTest::qWait(200);
        QCOMPARE(invoked.size(), 2);
        const auto notice = invoked[0][0].value<Notice>();
        QCOMPARE(notice.player, "Bob");
        QCOMPARE(notice.server, "Dust2 Only 24/7");
        QCOMPARE(invoked[0][1].toString(), "connect");
        QCOMPARE(invoked[1][1].toString(), "show");
        service_.controlCall("Close", {QVariant::fromValue(id)});
        QTest::qWait(200);
        service_.invokeAction(id, "connect");
        QTest::qWait(300);
        QCOMPARE(invoked.size(), 2);
    }

    // With no service on the bus the notice goes to the tray's balloon; with no tray
    // either, nothing shows and nothing is logged.
    void fallback() {
        service_.stop();
        watch_->takeScan({});
        watch_->takeScan({on("Bob")});
        QVERIFY(QTest::qWaitFor([&] { return !balloons_.isEmpty(); }, 5000));
        QCOMPARE(balloons_, QStringList{"Bob is on Dust2 Only 24/7|de_dust2, 12/20 players"});

        // The icon itself is the program's as always; what the fallback does is counted.
        TrayIcon tray;
        tray.add("Orvane");
        static QStringList logged;
        logged.clear();
        const QtMessageHandler old = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
        notifier_->showBalloon = [&tray](const QString& title, const QString& text) {
            tray.showMessage(title, text);
        };
        watch_->takeScan({on("Bob"), on("Carol")});
        QTest::qWait(500);
        qInstallMessageHandler(old);
        QVERIFY2(logged.isEmpty(), qPrintable(logged.join('\n')));
        QVERIFY(service_.start(bus_.address));
    }
};

QTEST_MAIN(NotifyTest)
#include "tst_notify.moc"

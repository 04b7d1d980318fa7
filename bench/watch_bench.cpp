// What watching for players costs a refresh cycle, against the emulator on loopback, at
// 1,000 and 10,000 servers in view (50 players each, 5% of them silent). For each size,
// after a first cycle that fills the rows, it times:
//   plain    a cycle with watching off: the requests, the receive window, the marking;
//   learn    a cycle with watching on, to the end of its player scan and the watch: the
//            first scan, which only learns who is there;
//   appear   the same again, where the second players reply of every server lists one
//            more watched player: thousands come online at once, told in one summary.
// Each line gives the process's CPU time, the wall time and the longest event the UI
// thread handled (its CPU time, receiver and event type), and the most CPU time the thread
// spent in any one event; the extra CPU of watching is the learn and appear lines less the plain
// one. The notifications go nowhere (no bus), so the figures are the program's own.
//
// Loopback only: run it in a private network namespace,
//   unshare -n sh -c 'ip link set lo up && QT_QPA_PLATFORM=offscreen ./orvane-watch-bench'
// Options: SIZES... (default 1000 10000).

#include "benchservers.h"
#include "timedapplication.h"

#include "finder/playerscan.h"
#include "listview/columnset.h"
#include "listview/listmodel.h"
#include "listview/listview.h"
#include "notify/desktopnotifier.h"
#include "notify/playerwatch.h"
#include "refresh/refreshcontroller.h"
#include "refresh/refreshengine.h"
#include "refresh/replydispatch.h"
#include "refresh/rowupdate.h"
#include "servers/serverlist.h"
#include "store/settings.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using namespace orvane;

namespace {

constexpr int PLAYERS = 50;
const char* const MASKS[] = {"*hunter*", "newbie", "zz*", "*qq*q", "x*y*z"};

// The servers are on 127.6.0.1 ..
constexpr int BLOCK = 6;

// Every answering server has Hunter among its players, and from its second players reply
// on Newbie too.
QByteArray scenario(int servers) {
    QByteArray players;
    QByteArray next;
    for (int p = 1; p < PLAYERS; ++p) {
        players += "player = Player" + QByteArray::number(p) + ",1,60\n";
        next += "nextplayer = Player" + QByteArray::number(p) + ",1,60\n";
    }
    players += "player = Hunter,5,120\n";
    next += "nextplayer = Hunter,5,120\nnextplayer = Newbie,0,1\n";
    return playersScenario(BLOCK, servers, players + next);
}

double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void benchSize(int size) {
    test::TestServerProcess emulator;
    if (!startEmulator(emulator, scenario(size), 30000))
        return;
    ServerList servers;
    appendServers(servers, BLOCK, size, [](int i) { return "Bench " + std::to_string(i); });
    Settings settings;
    settings.queryDialect = QUERY_LEGACY_ONLY;
    RefreshEngine engine;
    RowUpdater rows(servers);
    ReplyDispatcher dispatcher(servers, rows);
    RefreshController controller(servers, engine, rows, dispatcher, settings);
    controller.visibleRows = [size] { return VisibleRows{0, size}; };
    ListView found;
    createColumns(found, {{"Player", 120}, {"Server", 110}, {"Map", 80}, {"Players/Max", 80}});
    PlayerScan scan(servers, engine, dispatcher, rows, *found.listModel());
    scan.finderVisible = [] { return false; };
    scan.masks = [] { return std::vector<std::string>(std::begin(MASKS), std::end(MASKS)); };
    scan.queryDialect = [] { return int(QUERY_LEGACY_ONLY); };
    DesktopNotifier notifier;
    notifier.connectBus = [] { return QDBusConnection(QStringLiteral("no bus")); };
    int notices = 0;
    notifier.showBalloon = [&notices](const QString&, const QString&) { ++notices; };
    PlayerWatch watch(settings, notifier);
    // As the program wires it.
    QObject::connect(&controller, &RefreshController::cycleFinished, [&](bool wholeList) {
        if (settings.watchPlayers == 0 || !wholeList)
            return;
        std::vector<ServerOutcome> outcomes;
        for (int row = 0; row < servers.count(); ++row)
            if (hasAutoConnect(servers.entry(row)))
                outcomes.push_back({servers.label(row), servers.entry(row).answered, {}, {}});
        watch.takeCycle(outcomes);
        scan.startOnRows([&servers](int row) { return servers.entry(row).answered; });
    });
    scan.scanFinds = [&](std::vector<PlayerFind> finds, std::vector<ServerPlayers> matched) {
        if (settings.watchPlayers != 0)
            watch.takeFinds(std::move(finds), std::move(matched));
    };

    auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
    QSignalSpy cycles(&controller, &RefreshController::cycleFinished);
    QSignalSpy scans(&scan, &PlayerScan::scanFinished);
    const auto run = [&](const char* name, bool watching) {
        settings.watchPlayers = watching ? 1 : 0;
        const qsizetype cyclesBefore = cycles.size();
        const qsizetype scansBefore = scans.size();
        app->resetLongestEvent();
        const double cpuBefore = processCpuMs();
        QElapsedTimer wall;
        wall.start();
        controller.startCycle(-1);
        while (cycles.size() == cyclesBefore)
            cycles.wait(30000);
        if (watching) {
            while (scans.size() == scansBefore)
                scans.wait(60000);
            // The watch's worker, and its notices delivered on the UI thread.
            watch.waitForScan();
            QTest::qWait(20);
        }
        const std::size_t online = watch.presence().size();
        int answered = 0;
        for (int row = 0; row < servers.count(); ++row)
            answered += servers.entry(row).answered;
        std::printf("%6d servers %-7s CPU %7.0f ms, wall %6lld ms, longest UI event %6.1f ms "
                    "(%.1f ms CPU, %s; most CPU in one event %.1f ms), %d answered, %zu online, "
                    "%d notices\n",
                    size, name, processCpuMs() - cpuBefore, static_cast<long long>(wall.elapsed()),
                    app->longestEventMs(), app->longestEventCpuMs(),
                    app->longestEventWhat().constData(), app->longestCpuInPhaseMs(0), answered,
                    online, notices);
    };
    run("fill", false);
    run("plain", false);
    run("learn", true);
    run("appear", true);
}

} // namespace

int main(int argc, char* argv[]) {
    TimedApplication app(argc, argv);
    for (int size : listSizes(argc, argv, {1000, 10000}))
        benchSize(size);
    return 0;
}

// The player finder's scan against the emulator on loopback, at 1,000 and 10,000 servers
// of 50 players each, 5% of them silent. For each size it prints the scan's wall time
// (start to the found list filled), the players replies the answering servers sent and
// the ones stored (the difference is lost), how many rows the found list got, and the
// longest event the UI thread handled meanwhile. Then it times the matching alone: 10
// masks with stars over the 500,000 names of 10,000 servers, on one thread.
//
// Loopback only: run it in a private network namespace,
//   unshare -n sh -c 'ip link set lo up && QT_QPA_PLATFORM=offscreen ./orvane-finder-bench'
// Options: SIZES... (default 1000 10000).

#include "benchservers.h"
#include "timedapplication.h"

#include "core/querydialect.h"
#include "finder/playermatch.h"
#include "finder/playerscan.h"
#include "listview/columnset.h"
#include "listview/listmodel.h"
#include "listview/listview.h"
#include "refresh/refreshengine.h"
#include "refresh/replydispatch.h"
#include "refresh/rowupdate.h"
#include "servers/serverlist.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <cstdio>
#include <string>
#include <vector>

using namespace orvane;

namespace {

constexpr int PLAYERS = 50;
// One player a server is what the masks look for: a found row for each answering server.
const char* const MASKS[] = {"*hunter*", "zz*", "*qq*q", "x*y*z", "*nobody*",
                             "a*b*c*d",  "*#*", "k?k*",  "*vw*",  "j*j*j*j"};

// The servers are on 127.5.0.1 ..
constexpr int BLOCK = 5;

QByteArray scenario(int servers) {
    QByteArray players;
    for (int p = 1; p < PLAYERS; ++p)
        players += "player = Player" + QByteArray::number(p) + ",1,60\n";
    players += "player = Hunter,5,120\n";
    return playersScenario(BLOCK, servers, players);
}

void scanOnce(int size) {
    test::TestServerProcess emulator;
    if (!startEmulator(emulator, scenario(size), 30000))
        return;
    ServerList servers;
    appendServers(servers, BLOCK, size, [](int i) { return loopbackAddress(BLOCK, i); });
    RefreshEngine engine;
    RowUpdater rows(servers);
    ReplyDispatcher dispatcher(servers, rows);
    ListView found;
    createColumns(found, {{"Player", 120}, {"Server", 110}, {"Map", 80}, {"Players/Max", 80}});
    found.resize(500, 400);
    found.show();
    PlayerScan scan(servers, engine, dispatcher, rows, *found.listModel());
    scan.finderVisible = [] { return true; };
    scan.masks = [] { return std::vector<std::string>(std::begin(MASKS), std::end(MASKS)); };
    scan.selectedMasks = [] { return std::vector<std::string>(); };

    QSignalSpy finished(&scan, &PlayerScan::scanFinished);
    auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
    app->resetLongestEvent();
    QElapsedTimer wall;
    wall.start();
    if (!scan.start()) {
        std::fprintf(stderr, "the scan did not start\n");
        return;
    }
    finished.wait(60000);
    const double wallMs = double(wall.elapsed());
    const double longest = app->longestEventMs();

    int stored = 0;
    for (int row = 0; row < servers.count(); ++row)
        stored += !servers.entry(row).playersReply.empty();
    const int answering = size - silentServers(size);
    std::printf("%6d servers: scan %6.0f ms, replies %d of %d stored (%d lost), %d found rows, "
                "longest UI event %.1f ms (%.1f ms of CPU; %.0f ms after the start, %s)\n",
                size, wallMs, stored, answering, answering - stored, found.model()->rowCount(),
                longest, app->longestEventCpuMs(), app->longestEventAtMs(),
                app->longestEventWhat().constData());
}

void matchingAlone() {
    std::vector<ServerPlayers> servers(10000);
    for (std::size_t s = 0; s < servers.size(); ++s) {
        servers[s].label = loopbackAddress(BLOCK, int(s));
        for (int p = 1; p < PLAYERS; ++p)
            servers[s].names.push_back("Player" + std::to_string(p) + "_" + std::to_string(s));
        servers[s].names.push_back("Hunter");
    }
    const std::vector<std::string> masks(std::begin(MASKS), std::end(MASKS));
    double best = 1e9;
    std::size_t finds = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        finds = matchPlayers(servers, masks).size();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("matching: 10 masks over %zu names, %zu finds, %.0f ms (best of 3)\n",
                servers.size() * PLAYERS, finds, best);
}

} // namespace

int main(int argc, char* argv[]) {
    TimedApplication app(argc, argv);
    for (int size : listSizes(argc, argv, {1000, 10000}))
        scanOnce(size);
    matchingAlone();
    return 0;
}

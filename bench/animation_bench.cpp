// What the turning cube costs a program that is otherwise idle: the whole program runs
// against 30 servers on loopback, all answered and all in view, with timed refreshes off;
// then for a stretch of wall time it prints the program's CPU time as a share of one core,
// with animated icons on and then off, and how much of the list it repainted.
//
// With many rows (--rows 2000) the window grows until every row fits in the list, some
// 36,000 pixels tall: far taller than a screen, so only the rows on the screen turn. It
// prints how many rows are in view and how many of them are on the screen (the offscreen
// platform's screen, 800x800, unless a configuration file says otherwise, see below), and
// so turning: what a step costs follows those, not the rows in view.
//
// It also prints the longest event the UI thread handled in each measurement, in wall time
// and in the thread's CPU time (without the time other processes had the core).
//
// Loopback only: run it in a private network namespace,
//   unshare -n sh -c 'ip link set lo up && QT_QPA_PLATFORM=offscreen ./orvane-animation-bench'
// It also runs on a real display (QT_QPA_PLATFORM=xcb under Xvfb, say), where the
// painting goes to the X server too. Options: --seconds N per measurement (default 10),
// --rows N servers in view (default 30, at most 5,000; try 2000).
//
// A taller screen turns more rows: the offscreen platform takes its screens from a file,
//   QT_QPA_PLATFORM=offscreen:configfile=screens.json, with screens.json
//   {"screens": [{"name": "tall", "x": 0, "y": 0, "width": 1200, "height": 2160,
//                 "dpi": 96, "dpr": 1}]}

#include "benchservers.h"
#include "startedprogram.h"
#include "timedapplication.h"

#include "app/actions.h"
#include "app/mainwindow.h"
#include "core/serverentry.h"
#include "listview/rowanimation.h"
#include "refresh/refreshcontroller.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEvent>
#include <QScreen>

#include <cstdio>
#include <ctime>
#include <string>

using namespace orvane;

namespace {

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the paints of a widget and the pixels they cover.
struct PaintCounter : QObject {
    long long paints = 0;
    long long pixels = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        }
        return false;
    }
};

TimedApplication* timedApp() {
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

// Server `index` (from 0) on 127.3.0.1 ..
QByteArray serverHost(int index) {
    const int host = index + 1;
    return "127.3." + QByteArray::number(host / 256) + "." + QByteArray::number(host % 256);
}

void measure(const char* what, int seconds, PaintCounter& counter, int viewportPixels) {
    runFor(1000); // settle after the change
    counter.paints = counter.pixels = 0;
    timedApp()->resetLongestEvent();
    QElapsedTimer wall;
    wall.start();
    const double cpu = processCpuSeconds();
    runFor(seconds * 1000);
    const double usedMs = (processCpuSeconds() - cpu) * 1000;
    const double wallMs = double(wall.elapsed());
    std::printf("%-14s CPU %6.1f ms in %5.1f s = %5.2f%% of one core; %5.1f paints/s, "
                "%6.0f px/s (%4.1f%% of the list's area a second); longest event %.2f ms "
                "(%.2f ms of CPU, %s)\n",
                what, usedMs, wallMs / 1000, 100 * usedMs / wallMs, counter.paints * 1000 / wallMs,
                double(counter.pixels) * 1000 / wallMs,
                100 * double(counter.pixels) * 1000 / wallMs / std::max(1, viewportPixels),
                timedApp()->longestInPhaseMs(0), timedApp()->longestCpuInPhaseMs(0),
                timedApp()->longestInPhaseWhat(0).constData());
}

} // namespace

int main(int argc, char* argv[]) {
    TimedApplication app(argc, argv);
    int seconds = 10;
    int rows = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds")
            seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--rows")
            rows = std::clamp(std::atoi(argv[i + 1]), 1, 5000);
    }

    // Free, full and passworded servers, so all three cubes turn.
    test::TestServerProcess emulator;
    const QByteArray scenario = "[server]\nbind = 127.3.0.1-" + serverHost(rows - 1) +
                                ":27015\nname = Bench {n}\nmap = de_dust2\nmax = 12\n"
                                "player = Alice,12,345.5\nplayer = Bob,3,12\n";
    if (!startEmulator(emulator, scenario))
        return 1;
    QByteArray list;
    for (int i = 1; i <= rows; ++i)
        list += serverHost(i - 1) + ":27015\r\n";
    test::StartedProgram started("REFRESHTIME=0\r\nANIMICONS=1\r\nSHOWLOCAL=0\r\n", list);
    Program& program = *started.program;
    ListView& view = program.mainList();

    // Tall enough for every row.
    for (int height = 300; height < 200 * rows + 1000;) {
        program.mainWindow().resize(900, height);
        QApplication::processEvents();
        const int missing = rows - program.rowAnimation().rowsInView().second;
        if (missing <= 0)
            break;
        height += std::max(20, missing * view.rowHeight(0) / 2);
    }
    // The addresses are taken from the labels a second after the start, while the first
    // cycle runs: ask again once it is over.
    QElapsedTimer waited;
    waited.start();
    runFor(1500);
    while (!program.refreshController().idle() && waited.elapsed() < 30000)
        runFor(50);
    program.actions().refresh->trigger();
    const auto allAnswered = [&] {
        for (int row = 0; row < program.servers().count(); ++row)
            if (program.servers().entry(row).status != ServerStatus::Ping)
                return false;
        return true;
    };
    while (!allAnswered() && waited.elapsed() < 30000)
        runFor(50);
    // The cycle's end writes the history, which is no part of the cube's cost.
    while (!program.refreshController().idle() && waited.elapsed() < 60000)
        runFor(50);
    const auto [first, inView] = program.rowAnimation().rowsInView();
    const int seen = program.rowAnimation().rowsSeen().second;
    const QRect screen = view.screen()->geometry();
    std::printf("%d servers, %d answered, %d rows in view from row %d, of which %d on "
                "screen (%dx%d px) and turning; list %dx%d px, platform %s\n",
                program.servers().count(), allAnswered() ? rows : -1, inView, first, seen,
                screen.width(), screen.height(), view.viewport()->width(),
                view.viewport()->height(), qPrintable(QGuiApplication::platformName()));

    PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    const int viewportPixels = view.viewport()->width() * view.viewport()->height();
    measure("animated on", seconds, counter, viewportPixels);
    program.actions().animatedIcons->setChecked(false);
    measure("animated off", seconds, counter, viewportPixels);
    return 0;
}

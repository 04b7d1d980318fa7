/*
 * Tests the main window's geometry code with no running program: computeMainLayout splits the
 * client area into the server list and a panel of 80×21 controls, and recordWindowPos,
 * restoreWindowPos and placedWindow store the window's rectangle and clamp it back onto the
 * screens. The layout cases rebuild each expected corner from fixed steps of 83 pixels across (80
 * wide plus a 3-pixel gap) and 23 down (21 high plus 2). placedWindow gets a fixed screen list, so
 * its cases need no real display. The memory test reads the process's peak resident size from
 * /proc, so it only passes on Linux.
 */
#include "app/mainlayout.h"
#include "app/panelcontrols.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace orvane;

namespace {

// The client height in every layout case; each panel row takes 23 pixels of it, so the list is
// HEIGHT minus 23 per row.
constexpr int HEIGHT = 300;

// Expected top-left corners of the shown controls, in placement order.
QList<QPoint> row(int y, std::initializer_list<int> xs) {
    // For example, row(256, {3, 86}) gives (3, 256) and (86, 256); each x is 83 past the one
    // before it.
    QList<QPoint> points;
    for (int x : xs)
        points << QPoint(x, y);
    return points;
}

QList<QPoint> column(int x, int y, int count) {
    QList<QPoint> points;
    // column(3, 49, 11) runs from y 49 to 49 + 10 * 23 = 279, so the last control ends at 300, the
    // bottom of the client area.
    for (int i = 0; i < count; ++i)
        points << QPoint(x, y + 23 * i);
    return points;
}

// The most memory the process has held (Linux: VmHWM), in bytes.
qint64 peakResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    // Without /proc, as off Linux, the result is -1, and the memory test's peak > 0 check fails.
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

} // namespace

class MainLayoutTest : public QObject {
    Q_OBJECT
private slots:
    // The switches group has 8 controls and the refresh group 3, placed in that order and wrapped
    // as one run. A row holds as many 83-pixel steps as fit: at 700, x = 3 + 7 * 83 = 584 still
    // ends at 664, so 8 fit; at 500, 6 fit, since 418 + 80 = 498. The first row sits 2 pixels
    // below the list, at listHeight + 2.
    void layout_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("columns");
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<int>("listHeight");
        QTest::addColumn<QList<QPoint>>("places");

        QTest::newRow("neither group: the list fills the client area")
            << 700 << false << false << HEIGHT << QList<QPoint>{};
        QTest::newRow("700 both: 8 per row, 2 rows")
            << 700 << true << true << HEIGHT - 46
            << row(256, {3, 86, 169, 252, 335, 418, 501, 584}) + row(279, {3, 86, 169});
        QTest::newRow("500 switches only: Ping and Auto Connect wrap")
            << 500 << true << false << HEIGHT - 46
            << row(256, {3, 86, 169, 252, 335, 418}) + row(279, {3, 86});
        QTest::newRow("500 both: refresh group goes on after the switches")
            << 500 << true << true << HEIGHT - 46
            << row(256, {3, 86, 169, 252, 335, 418}) + row(279, {3, 86, 169, 252, 335});
        QTest::newRow("700 refresh only: one row")
            << 700 << false << true << HEIGHT - 23 << row(279, {3, 86, 169});
        // 86 + 80 = 166, so a second control fits with no room to spare; 11 controls take 6 rows,
        // and the list keeps 300 - 138 = 162.
        QTest::newRow("166 both: two fit exactly")
            << 166 << true << true << HEIGHT - 6 * 23
            << row(164, {3, 86}) + row(187, {3, 86}) + row(210, {3, 86}) + row(233, {3, 86}) +
                   row(256, {3, 86}) + row(279, {3});
        QTest::newRow("165 both: one per row")
            << 165 << true << true << HEIGHT - 11 * 23 << column(3, 49, 11);
        QTest::newRow("narrower than one step: one per row")
            << 40 << true << true << HEIGHT - 11 * 23 << column(3, 49, 11);
        // Even with no width, each shown control still gets a row of its own; the 3 refresh
        // controls start at 300 - 69 + 2 = 233.
        QTest::newRow("no width at all: one per row")
            << 0 << false << true << HEIGHT - 3 * 23 << column(3, 233, 3);
    }
    void layout() {
        QFETCH(int, width);
        QFETCH(bool, columns);
        QFETCH(bool, refresh);
        QFETCH(int, listHeight);
        QFETCH(QList<QPoint>, places);

        const MainLayout layout = computeMainLayout(width, HEIGHT, columns, refresh);
        QCOMPARE(layout.list, QRect(0, 0, width, listHeight));

        QList<QPoint> placed;
        for (int i = 0; i < PANEL_CONTROL_COUNT; ++i) {
            // Controls numbered below PANEL_REFRESH_BUTTON belong to the switches group, and the
            // rest to the refresh group.
            const bool shouldShow = i < PANEL_REFRESH_BUTTON ? columns : refresh;
            QCOMPARE(layout.controls[i].has_value(), shouldShow);
            if (!layout.controls[i])
                continue;
            QCOMPARE(layout.controls[i]->size(), QSize(80, 21));
            placed << layout.controls[i]->topLeft();
        }
        QCOMPARE(placed, places);
        // The panel's last row ends at the bottom of the client area.
        if (!places.isEmpty())
            QCOMPARE(places.last().y() + 21, HEIGHT);
    }

    void controlsAreFoundByName() {
        const MainLayout layout = computeMainLayout(700, HEIGHT, true, true);
        // Autoconnect is the 8th control in the first row at 700 (3 + 7 * 83 = 584), and the
        // refresh field is the 3rd in the second.
        QCOMPARE(layout.control(PANEL_SWITCH_AUTOCONNECT), QRect(584, 256, 80, 21));
        QCOMPARE(layout.control(PANEL_REFRESH_FIELD), QRect(169, 279, 80, 21));
        // Numbers outside 0 to PANEL_CONTROL_COUNT - 1, and controls of a hidden group, give an
        // empty result rather than a rectangle.
        QVERIFY(!layout.control(-1));
        QVERIFY(!layout.control(PANEL_CONTROL_COUNT));
        QVERIFY(!computeMainLayout(700, HEIGHT, true, false).control(PANEL_REFRESH_SLIDER));
    }

    // The recorded rectangle, restored on a fresh window and recorded again, gives the
    // same numbers: the window neither wanders nor grows by its frame.
    void windowPosRoundTrip() {
        Settings settings;
        {
            QWidget window;
            window.move(120, 90);
            window.resize(640, 330);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            recordWindowPos(&window, settings);
        }
        const WindowRect first = settings.windowRect;
        // The four values are left, top, right and bottom, so right minus left is the width.
        QCOMPARE(first[2] - first[0], 640);
        QCOMPARE(first[3] - first[1], 330);

        QWidget window;
        restoreWindowPos(&window, first);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Clearing the record first means a match can only come from the second window's own
        // record.
        settings.windowRect = {};
        recordWindowPos(&window, settings);
        QCOMPARE(settings.windowRect, first);
    }

    void windowPosFollowsTheNormalWindowOnly() {
        Settings settings;
        QWidget window;
        // This gives a 500×300 normal window, which the later width == 500 check uses to see the
        // normal state come back.
        restoreWindowPos(&window, {100, 80, 600, 380});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        recordWindowPos(&window, settings);
        const WindowRect normal = settings.windowRect;

        window.showMaximized();
        QTRY_VERIFY(window.isMaximized() && window.width() > 500);
        // While the window is maximised, and later minimised, recording leaves the stored normal
        // rectangle unchanged.
        recordWindowPos(&window, settings);
        QCOMPARE(settings.windowRect, normal);

        window.showNormal();
        QTRY_VERIFY(!window.isMaximized() && window.width() == 500);
        window.showMinimized();
        QTRY_VERIFY(window.isMinimized());
        recordWindowPos(&window, settings);
        QCOMPARE(settings.windowRect, normal);

        window.showNormal();
        QTRY_VERIFY(!window.isMinimized());
        window.resize(520, 310);
        recordWindowPos(&window, settings);
        QCOMPARE(settings.windowRect[2] - settings.windowRect[0], 520);
        QCOMPARE(settings.windowRect[3] - settings.windowRect[1], 310);
    }

    // Stored numbers from a file: the size never overflows, never gets too small to use
    // and never larger than the screen the window lands on, and a window wholly off the
    // screens comes back to the primary one.
    void placedWindow_data() {
        // Against the screens given in placedWindow: a rectangle whose corner is on no screen is
        // clamped to the screen it overlaps most. For example {1900, -50, 3500, 5000} covers 20
        // pixels of the first screen and 1280 of the second, so it is cut to 1280×1024 and keeps
        // its corner. The third screen, 160×100, is smaller than the minimum size, so the minimum
        // wins there.
        QTest::addColumn<WindowRect>("stored");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("on screen") << WindowRect{100, 50, 900, 450} << QRect(100, 50, 800, 400);
        QTest::newRow("partly off screen")
            << WindowRect{-300, -20, 200, 300} << QRect(-300, -20, 500, 320);
        QTest::newRow("int extremes")
            << WindowRect{-2147483647 - 1, 0, 2147483647, 300} << QRect(0, 0, 1920, 300);
        QTest::newRow("wider than its screen")
            << WindowRect{0, 0, WINDOW_SIZE_MAX, 300} << QRect(0, 0, 1920, 300);
        QTest::newRow("taller than the second screen, whose corner it is on")
            << WindowRect{1930, 100, 2330, 1000000} << QRect(1930, 100, 400, 1024);
        QTest::newRow("corner off screen, on the second screen most")
            << WindowRect{1900, -50, 3500, 5000} << QRect(1900, -50, 1280, 1024);
        QTest::newRow("on a screen below the smallest size")
            << WindowRect{3300, 0, 4000, 4000}
            << QRect(3300, 0, WINDOW_WIDTH_MIN, WINDOW_HEIGHT_MIN);
        // Right is smaller than left, so the width falls to the minimum while the height, 220 - 20
        // = 200, stays.
        QTest::newRow("right before left")
            << WindowRect{10, 20, 0, 220} << QRect(10, 20, WINDOW_WIDTH_MIN, 200);
        QTest::newRow("no size") << WindowRect{30, 40, 30, 40}
                                 << QRect(30, 40, WINDOW_WIDTH_MIN, WINDOW_HEIGHT_MIN);
        QTest::newRow("off every screen")
            << WindowRect{5000, 5000, 5400, 5300} << QRect(0, 0, 400, 300);
        QTest::newRow("on the second screen")
            << WindowRect{1930, 100, 2330, 400} << QRect(1930, 100, 400, 300);
    }
    void placedWindow() {
        QFETCH(WindowRect, stored);
        // The first screen is the primary one: a window off every screen is moved to its corner at
        // (0, 0) and keeps its 400×300.
        const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024),
                                      QRect(3200, 0, 160, 100)};
        QTEST(orvane::placedWindow(stored, screens), "placed");
    }

    // The largest sizes a file can hold, restored and shown on the offscreen platform,
    // which backs a window with an image of its size: the window fits its screen, and the
    // process stays far below the gigabytes a window of the stored size would take.
    void extremeSizesShownInBoundedMemory_data() {
        QTest::addColumn<WindowRect>("stored");
        QTest::newRow("widest") << WindowRect{0, 0, WINDOW_SIZE_MAX, 300};
        QTest::newRow("tallest") << WindowRect{0, 0, 300, WINDOW_SIZE_MAX};
        QTest::newRow("both") << WindowRect{0, 0, WINDOW_SIZE_MAX, WINDOW_SIZE_MAX};
        QTest::newRow("int extremes")
            << WindowRect{-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647};
    }
    void extremeSizesShownInBoundedMemory() {
        QFETCH(WindowRect, stored);
        // 1 << 30 bytes is 1 GiB, the ceiling on the peak the whole process may reach.
        constexpr qint64 MEMORY_BOUND = qint64(1) << 30;
        QWidget window;
        restoreWindowPos(&window, stored);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The repaint makes the window draw into its backing image now, so the peak read below
        // includes that image.
        window.repaint();
        const QSize screen = window.screen()->availableGeometry().size();
        QVERIFY2(window.width() <= screen.width() && window.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
        QVERIFY(window.width() >= WINDOW_WIDTH_MIN && window.height() >= WINDOW_HEIGHT_MIN);
        const qint64 peak = peakResidentBytes();
        QVERIFY2(peak > 0 && peak < MEMORY_BOUND, qPrintable(QString::number(peak)));
    }

    void nothingRecordedLeavesTheWindowAlone() {
        QWidget window;
        window.move(50, 60);
        window.resize(300, 200);
        // Right and bottom both 0 count as no rectangle recorded, so the window keeps its position
        // and size.
        restoreWindowPos(&window, {10, 20, 0, 0});
        QCOMPARE(window.pos(), QPoint(50, 60));
        QCOMPARE(window.size(), QSize(300, 200));
        // Either edge alone counts as recorded.
        restoreWindowPos(&window, {10, 20, 0, 220});
        QCOMPARE(window.pos(), QPoint(10, 20));
        // The height, 220 - 20 = 200, comes from the stored numbers even though right is 0.
        QCOMPARE(window.size().height(), 200);
    }
};

QTEST_MAIN(MainLayoutTest)
#include "tst_mainlayout.moc"

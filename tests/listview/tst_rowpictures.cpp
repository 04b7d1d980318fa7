// The row pictures: which picture each cell of a row shows, the turning cube over the
// rows in view, how little a step repaints, and that its repaint looks right.
#include "core/serverentry.h"
#include "listview/listview.h"
#include "listview/pictureset.h"
#include "listview/rowanimation.h"
#include "listview/rowpictures.h"
#include "listview/serverlistmodel.h"
#include "servers/serverlist.h"
#include "store/columns.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <numeric>
#include <utility>
#include <vector>

using namespace orvane;

namespace {

struct Row {
    char os = 'l';
    char type = 'd';
    bool passworded = false;
    int players = 5;
    int maxPlayers = 16;
    ServerStatus status = ServerStatus::Ping;
    int ping = 40;
    int autoMin = 0;
    bool autoWhenPossible = false;
};

std::shared_ptr<ServerEntry> entryOf(const Row& row) {
    auto entry = std::make_shared<ServerEntry>();
    entry->address = "127.0.0.1:27015";
    entry->os = row.os;
    entry->serverType = row.type;
    entry->passworded = row.passworded;
    entry->players = row.players;
    entry->maxPlayers = row.maxPlayers;
    entry->status = row.status;
    entry->ping = row.ping;
    entry->autoMinPlayers = row.autoMin;
    entry->autoWhenPossible = row.autoWhenPossible;
    return entry;
}

// A row of the default kind with one change.
template <class Change> Row make(Change change) {
    Row row;
    change(row);
    return row;
}

qint64 shownIcon(const ServerListModel& model, int row, int column) {
    return model.data(model.index(row, column), Qt::DecorationRole).value<QIcon>().cacheKey();
}

// A main list with rows of `rowHeight` pixels, tall enough for `rowsInView` rows and a
// half, shown.
struct ShownList {
    ServerList servers;
    ServerListModel model{servers};
    ListView view{&model};
    RowAnimation animation{view, model};

    explicit ShownList(const std::vector<Row>& rows, double rowsInView) {
        for (const Row& row : rows)
            servers.append("server", entryOf(row));
        model.setAnimatedIcons(true);
        view.verticalHeader()->setDefaultSectionSize(20);
        const int frame = view.height() - view.viewport()->height();
        // Narrow columns, so that the Players/Max column is in view.
        view.horizontalHeader()->setDefaultSectionSize(40);
        for (int column = 0; column < view.model()->columnCount(); ++column)
            view.setColumnWidth(column, 40);
        view.resize(500, frame + int(rowsInView * 20));
        view.move(QGuiApplication::primaryScreen()->geometry().topLeft());
        view.show();
        // Only a window the window system shows turns its cubes.
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("the list was never shown");
        view.resize(500, view.height() - view.viewport()->height() + int(rowsInView * 20));
    }
};

} // namespace

Q_DECLARE_METATYPE(Row)

class RowPicturesTest : public QObject {
    Q_OBJECT
private slots:
    void stillPictures_data() {
        QTest::addColumn<Row>("row");
        QTest::addColumn<bool>("animated");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("ipPort");
        QTest::addColumn<int>("players");
        QTest::newRow("linux dedicated with slots")
            << Row{} << false << int(IMAGE_LINUX) << int(IMAGE_DEDICATED) << int(IMAGE_SLOTS_FREE);
        QTest::newRow("windows listen")
            << make([](Row& r) { r.os = 'w', r.type = 'l'; }) << false << int(IMAGE_WINDOWS)
            << int(IMAGE_LISTEN) << int(IMAGE_SLOTS_FREE);
        QTest::newRow("only lower-case bytes count")
            << make([](Row& r) { r.os = 'W', r.type = 'D'; }) << false << int(IMAGE_LINUX)
            << int(IMAGE_LISTEN) << int(IMAGE_SLOTS_FREE);
        QTest::newRow("32 of 32") << make([](Row& r) { r.players = 32, r.maxPlayers = 32; })
                                  << false << int(IMAGE_LINUX) << int(IMAGE_DEDICATED)
                                  << int(IMAGE_FULL);
        QTest::newRow("0 of 0") << make([](Row& r) { r.players = 0, r.maxPlayers = 0; }) << false
                                << int(IMAGE_LINUX) << int(IMAGE_DEDICATED) << int(IMAGE_FULL);
        QTest::newRow("33 of 32 has a slot by the count")
            << make([](Row& r) { r.players = 33, r.maxPlayers = 32; }) << false << int(IMAGE_LINUX)
            << int(IMAGE_DEDICATED) << int(IMAGE_SLOTS_FREE);
        QTest::newRow("password whatever the players")
            << make([](Row& r) { r.passworded = true, r.players = 32, r.maxPlayers = 32; }) << false
            << int(IMAGE_LINUX) << int(IMAGE_DEDICATED) << int(IMAGE_PASSWORD);
        QTest::newRow("both auto-connect marks")
            << make([](Row& r) { r.autoMin = 10, r.autoWhenPossible = true, r.os = 'w'; }) << false
            << int(IMAGE_AUTO_MIN) << int(IMAGE_DEDICATED) << int(IMAGE_SLOTS_FREE);
        QTest::newRow("auto-connect when possible")
            << make([](Row& r) { r.autoWhenPossible = true; }) << false << int(IMAGE_AUTO_FREE)
            << int(IMAGE_DEDICATED) << int(IMAGE_SLOTS_FREE);
        QTest::newRow("four-digit ping answered")
            << make([](Row& r) { r.ping = 9999; }) << false << int(IMAGE_LINUX)
            << int(IMAGE_DEDICATED) << int(IMAGE_SLOTS_FREE);
        QTest::newRow("animated: the cube has the cell")
            << Row{} << true << int(IMAGE_LINUX) << int(IMAGE_DEDICATED) << int(IMAGE_NONE);
        for (ServerStatus status :
             {ServerStatus::Timeout, ServerStatus::NotUpdated, ServerStatus::Resolving,
              ServerStatus::NotResolved, ServerStatus::Banned, ServerStatus::Unqueried})
            QTest::addRow("status %d clears all", int(status))
                << make([status](Row& r) { r.status = status, r.autoMin = 3; }) << false
                << int(IMAGE_NONE) << int(IMAGE_NONE) << int(IMAGE_NONE);
    }
    void stillPictures() {
        QFETCH(Row, row);
        QFETCH(bool, animated);
        ServerList servers;
        ServerListModel model(servers);
        servers.append("server", entryOf(row));
        model.setAnimatedIcons(animated);
        QTEST(int(rowImage(servers.entry(0), COLUMN_ADDRESS, animated)), "first");
        QTEST(int(rowImage(servers.entry(0), COLUMN_IP_PORT, animated)), "ipPort");
        QTEST(int(rowImage(servers.entry(0), COLUMN_PLAYERS, animated)), "players");
        // What the views are given is that picture, in those cells only.
        QFETCH(int, first);
        QFETCH(int, ipPort);
        QFETCH(int, players);
        QCOMPARE(shownIcon(model, 0, COLUMN_ADDRESS), rowImageIcon(RowImage(first)).cacheKey());
        QCOMPARE(shownIcon(model, 0, COLUMN_IP_PORT), rowImageIcon(RowImage(ipPort)).cacheKey());
        QCOMPARE(shownIcon(model, 0, COLUMN_PLAYERS), rowImageIcon(RowImage(players)).cacheKey());
        QVERIFY(!model.data(model.index(0, COLUMN_NAME), Qt::DecorationRole).isValid());
    }

    // Every picture is the program's own drawing: none is missing from the program.
    void everyPictureIsDrawn() {
        const auto drawsSomething = [](const QIcon& icon, int size) {
            const QImage image = icon.pixmap(size, size).toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) != 0)
                        return true;
            return false;
        };
        QVERIFY(!drawsSomething(rowImageIcon(IMAGE_NONE), 16));
        for (int image = IMAGE_LINUX; image < ROW_IMAGE_COUNT; ++image)
            QVERIFY2(drawsSomething(rowImageIcon(RowImage(image)), 16),
                     qPrintable(QString::number(image)));
        for (int picture = 0; picture < 3 * CUBE_STEPS; ++picture)
            QVERIFY2(drawsSomething(cubeIcon(picture), 16), qPrintable(QString::number(picture)));
        QVERIFY(!drawsSomething(cubeIcon(CUBE_EMPTY), 16));
        QVERIFY(cubeIcon(24).isNull());
        QVERIFY(cubeIcon(NO_CUBE).isNull());
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QVERIFY2(programIcon().availableSizes().contains(QSize(size, size)),
                     qPrintable(QString::number(size)));
    }

    // The colour and step of the cube over each kind of row, the rows the cube turns
    // over, and the step counting whether anything was drawn or not.
    void cubeOverTheRowsInView() {
        ShownList list({Row{},                                                    // green
                        make([](Row& r) { r.players = 33, r.maxPlayers = 32; }),  // red
                        make([](Row& r) { r.players = 0, r.maxPlayers = 0; }),    // red
                        make([](Row& r) { r.passworded = true; }),                // yellow
                        make([](Row& r) { r.status = ServerStatus::Timeout; }),   // empty
                        make([](Row& r) { r.status = ServerStatus::Unqueried; }), // nothing
                        make([](Row& r) { r.ping = 9999; }),                      // green
                        Row{}}, // cut off at the bottom
                       7.5);
        for (int tick = 0; tick < 11; ++tick)
            list.animation.tick();
        // Eleven steps drew step 2 last and count on from 3.
        QCOMPARE(list.animation.frame(), 3);
        const int step = 2;
        const std::vector<int> expected = {
            step,   CUBE_STEPS + step, CUBE_STEPS + step, 16 + step, CUBE_EMPTY, NO_CUBE, step,
            NO_CUBE};
        for (int row = 0; row < int(expected.size()); ++row)
            QCOMPARE(list.model.shownCube(row), expected[std::size_t(row)]);
        QCOMPARE(shownIcon(list.model, 0, COLUMN_PLAYERS), cubeIcon(step).cacheKey());
        QCOMPARE(shownIcon(list.model, 4, COLUMN_PLAYERS), cubeIcon(CUBE_EMPTY).cacheKey());
        QCOMPARE(shownIcon(list.model, 7, COLUMN_PLAYERS), rowImageIcon(IMAGE_NONE).cacheKey());

        // Scrolled down a row: the first row leaves the cube behind, the last one gets it.
        list.view.verticalScrollBar()->setValue(1);
        list.animation.tick();
        QCOMPARE(list.model.shownCube(0), NO_CUBE);
        QCOMPARE(list.model.shownCube(7), 3);

        // Without the column, or with animated icons off, nothing is drawn; the steps count.
        list.view.setColumnHidden(COLUMN_PLAYERS, true);
        list.animation.tick();
        list.model.setAnimatedIcons(false);
        list.view.setColumnHidden(COLUMN_PLAYERS, false);
        list.animation.tick();
        QCOMPARE(list.animation.frame(), 6);
        for (int row = 0; row < 8; ++row)
            QCOMPARE(list.model.shownCube(row), NO_CUBE);
    }

    // A window taller than the screen turns and repaints the rows on the screen only;
    // moved up, the rows that come onto the screen turn, and those that leave it at the
    // top stop turning and are not repainted.
    void onlyTheRowsOnTheScreenTurn() {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const int rows = 2 * screen.height() / 20;
        ShownList list(std::vector<Row>(std::size_t(rows)), rows);
        QWidget& port = *list.view.viewport();
        QCOMPARE(list.animation.rowsInView().second, rows);
        // The row cut by the screen's bottom edge, seen in part.
        const auto rowAtScreenBottom = [&] {
            return list.view.rowAt(screen.bottom() - port.mapToGlobal(QPoint()).y());
        };
        const int lastSeen = rowAtScreenBottom();
        QVERIFY(lastSeen > 0 && lastSeen < rows / 2 + 2);

        list.animation.tick();
        QCOMPARE(list.model.shownCube(0), 0);
        QCOMPARE(list.model.shownCube(lastSeen), 0);
        QCOMPARE(list.model.shownCube(lastSeen + 1), NO_CUBE);
        QCOMPARE(list.model.shownCube(rows - 1), NO_CUBE);
        QCOMPARE(list.animation.rowsSeen(), std::pair(0, lastSeen + 1));
        const QRect strip = list.view.picturesWaiting();
        QCOMPARE(strip.top(), 0);
        QVERIFY(port.mapToGlobal(strip.bottomLeft()).y() < screen.bottom() + 20);
        QApplication::processEvents();

        const int shift = 10 * 20;
        const int origin = port.mapToGlobal(QPoint()).y();
        list.view.move(list.view.pos() - QPoint(0, shift));
        // The platform may place the window's frame or its inside: a few pixels either way.
        QTRY_VERIFY(port.mapToGlobal(QPoint()).y() < origin - shift + 5);
        list.animation.tick();
        QCOMPARE(list.model.shownCube(0), NO_CUBE);
        QVERIFY(rowAtScreenBottom() >= lastSeen + 9);
        QCOMPARE(list.model.shownCube(rowAtScreenBottom()), 1);
        QCOMPARE(list.model.shownCube(rowAtScreenBottom() + 1), NO_CUBE);
        const QRect moved = list.view.picturesWaiting();
        QVERIFY(port.mapToGlobal(moved.topLeft()).y() > screen.top() - 20);
        QVERIFY(port.mapToGlobal(moved.bottomLeft()).y() < screen.bottom() + 20);
    }

    // A step tells of the rows whose picture changed, as one run, and of nothing else:
    // no cell's data changed. An empty cell once blanked and a row never asked change no
    // more, so a step over rows that all stand still tells nothing.
    void aStepTellsOnlyOfTurningPictures() {
        std::vector<Row> rows(30);
        rows[0].status = ServerStatus::Timeout;
        rows[29].status = ServerStatus::Unqueried;
        ShownList list(rows, 30);
        list.animation.tick();
        QSignalSpy changes(&list.model, &QAbstractItemModel::dataChanged);
        std::vector<std::pair<int, std::vector<int>>> told;
        const auto listen = [&](const ServerListModel& model) {
            return QObject::connect(&model, &ServerListModel::picturesChanged,
                                    [&](int column, const std::vector<int>& changed) {
                                        told.emplace_back(column, changed);
                                    });
        };
        listen(list.model);
        list.animation.tick();
        QCOMPARE(changes.size(), 0);
        QCOMPARE(told.size(), std::size_t(1));
        std::vector<int> turning(28);
        std::iota(turning.begin(), turning.end(), 1);
        QCOMPARE(told[0], std::pair(int(COLUMN_PLAYERS), turning));

        for (Row& row : rows)
            row.status = ServerStatus::Timeout;
        ShownList still(rows, 30);
        still.animation.tick();
        told.clear();
        listen(still.model);
        still.animation.tick();
        QVERIFY(told.empty());
    }

    // The strip of turning pictures, painted alone, looks as the same strip does when the
    // whole list is painted: each cube on its row's background, selected rows highlighted,
    // the grid lines between the rows, a row without a cube with its still picture.
    void aStepPaintsAsTheWholeListDoes() {
        std::vector<Row> rows(12);
        rows[2].passworded = true;
        rows[3].players = 16;
        rows[5].status = ServerStatus::Timeout;
        rows[7].status = ServerStatus::Unqueried;
        ShownList list(rows, 12);
        list.view.resize(list.view.horizontalHeader()->length() + 40, list.view.height());
        list.view.setRowSelected(3, true);
        list.view.setRowSelected(4, true);
        list.view.setRowSelected(9, true);
        QApplication::processEvents();

        list.animation.tick();
        const QRect strip = list.view.picturesWaiting();
        QCOMPARE(strip.height(), 12 * 20);
        QVERIFY(strip.width() >= 16);
        QVERIFY(list.view.viewport()->rect().contains(strip));
        const auto paint = [&] {
            QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::magenta);
            list.view.viewport()->render(&image, {}, QRegion(strip));
            return image;
        };
        // The step's repaint waits for the event loop: the first render takes its place.
        const QImage alone = paint();
        QVERIFY(list.view.picturesWaiting().isEmpty());
        const QImage whole = paint();
        QCOMPARE(alone, whole);
        // The cubes were drawn: the cell of a turning cube is not that of an empty one.
        QVERIFY(alone.copy(0, 0, strip.width(), 19) != alone.copy(0, 5 * 20, strip.width(), 19));
    }
};

QTEST_MAIN(RowPicturesTest)
#include "tst_rowpictures.moc"

// The server info window of the whole program against the emulator: what it shows of a
// server's players and rules, its buttons, keys and copying, and the players and rules
// requests it makes (or does not make) on the wire.

#include "startedprogram.h"
#include "testserverprocess.h"

#include "app/actions.h"
#include "connect/connector.h"
#include "core/serverentry.h"
#include "info/infowindow.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

using namespace orvane;
using namespace orvane::test;

namespace {

const QByteArray SCENARIO = R"(
[server]
bind = 127.0.93.1:27015
map = de_aztec
players = 5
max = 12
player = Alice,-3,0
player = Bob,12,59.9
player = Carol,0,3600
rule = mp_timelimit,30
rule = sv_gravity,800

[server]
bind = 127.0.93.2:27015
players = 5
player = P1,1,90061
player = P2,2,1
player = P3,3,1
player = P4,4,1
player = P5,5,1
player = P6,6,1
player = P7,7,1

[server]
bind = 127.0.93.3:27015
player = Dave,1,10
player = Eve,2,20
player = Frank,3,30
nextplayer = Dave,1,10
nextplayer = Evelyn,2,20
)";

const QByteArray SERVERS = "127.0.93.1\r\n127.0.93.2\r\n127.0.93.3\r\n";

// A server that answers the Steam form only, with challenges, and rules long enough to come
// in pieces: 60 generated rules are about 1.5 kB, past a single reply area. It splits them
// as an older Source server does, compressed.
const QByteArray STEAM_SCENARIO = R"(
[server]
bind = 127.0.102.1:27015
dialect = steam
challenge = 1
splitsize = 200
splitform = bzip2
rulefill = 60
map = cs_italy
max = 10
player = Nina,7,125
player = Omar,-1,3725.5
player = Pia,0,2
rule = mp_timelimit,25
rule = sv_contact,admin@example.org
)";
const QByteArray STEAM_SERVER = "127.0.102.1:27015";

const QByteArray PLAYERS_REQUEST = QByteArray("\xFF\xFF\xFF\xFFplayers");
const QByteArray RULES_REQUEST = QByteArray("\xFF\xFF\xFF\xFFrules");

QStringList rowsOf(ListView& list) {
    QStringList rows;
    const ListModel& model = *list.listModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << QString::fromStdString(model.itemText(row, column));
        rows << cells.join('|');
    }
    return rows;
}

// The emulator and the program over a scenario's servers, the three above unless told.
struct InfoFixture {
    explicit InfoFixture(const QByteArray& scenario = SCENARIO,
                         const QByteArray& serverList = SERVERS) {
        if (!emulator.start(scenario))
            qFatal("emulator: %s", qPrintable(emulator.errorString()));
        started = std::make_unique<StartedProgram>(QByteArray("SHOWLOCAL=0\r\n"), serverList);
    }
    // The title counts from the details: a refresh of its own before the players come.
    bool answerDetails() { return started->answerDetails(); }
    Program& program() { return *started->program; }
    InfoWindow& window() { return program().infoWindow(); }
    ServerList& servers() { return started->servers(); }
    ListView& players() { return window().playerList(); }
    ListView& rules() { return window().rulesList(); }
    void open(int row) {
        program().mainList().clearSelection();
        program().mainList().setRowSelected(row, true);
        program().actions().serverInfo->trigger();
    }
    QList<QByteArray> requests(const QByteArray& kind) const {
        QList<QByteArray> found;
        for (const LoggedDatagram& datagram : emulator.received())
            if (datagram.bytes.startsWith(kind.left(6)))
                found << datagram.bytes;
        return found;
    }
    // The datagrams `server` received whose type byte (offset 4) is `type`.
    QList<QByteArray> requestsTo(const QString& server, char type) const {
        QList<QByteArray> found;
        for (const LoggedDatagram& datagram : emulator.received())
            if (datagram.local == server && datagram.bytes.size() > 4 && datagram.bytes[4] == type)
                found << datagram.bytes;
        return found;
    }

    TestServerProcess emulator;
    std::unique_ptr<StartedProgram> started;
};

} // namespace

class InfoWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The title counts as spectators those the details count but the players reply does
    // not list; kills are signed, times cut to whole seconds.
    void playersAndTitle_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("players");
        QTest::newRow("three of five")
            << 0 << "Map - de_aztec, players - 5, spectators - 2, max players - 12"
            << QStringList{"Alice|-3|00:00:00", "Bob|12|00:00:59", "Carol|0|01:00:00"};
        QTest::newRow("seven of five")
            << 1 << "Map - de_dust2, players - 5, spectators - -2, max players - 16"
            << QStringList{"P1|1|25:01:01", "P2|2|00:00:01", "P3|3|00:00:01", "P4|4|00:00:01",
                           "P5|5|00:00:01", "P6|6|00:00:01", "P7|7|00:00:01"};
    }
    void playersAndTitle() {
        QFETCH(int, row);
        QFETCH(QString, title);
        QFETCH(QStringList, players);
        InfoFixture f;
        QVERIFY(f.answerDetails());
        f.open(row);
        QVERIFY(f.window().isVisible());
        QTRY_COMPARE(rowsOf(f.players()), players);
        QCOMPARE(f.window().windowTitle(), title);
    }

    // A second reply that renames one player and drops another changes those rows alone;
    // the two rows gone, next to each other, go at once.
    void secondReply() {
        InfoFixture f;
        f.open(2);
        QTRY_COMPARE(rowsOf(f.players()),
                     QStringList({"Dave|1|00:00:10", "Eve|2|00:00:20", "Frank|3|00:00:30"}));
        const ListModel& model = *f.players().listModel();
        QSignalSpy written(&model, &ListModel::dataChanged);
        QSignalSpy inserted(&model, &ListModel::rowsInserted);
        QSignalSpy removed(&model, &ListModel::rowsRemoved);
        f.players().setFocus();
        QTest::keyClick(&f.players(), Qt::Key_F5);
        QTRY_COMPARE(rowsOf(f.players()), QStringList({"Dave|1|00:00:10", "Evelyn|2|00:00:20"}));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().at(2).toInt() - removed.first().at(1).toInt(), 1);
        for (const QList<QVariant>& change : written)
            QVERIFY(change.at(0).toModelIndex().row() != 0);
    }

    // The pane opens with its button, widening the window; its rules come with the
    // window's refresh; "Update" empties it until the next one, since a refresh start asks
    // for players only. Closing takes the pane's latest width away again.
    void rulesPane() {
        InfoFixture f;
        f.open(0);
        QTRY_COMPARE(f.players().listModel()->rowCount(), 3);
        const int width = f.window().width();
        QTest::keyClick(&f.players(), Qt::Key_F5);
        QTRY_VERIFY(f.requests(PLAYERS_REQUEST).size() >= 2);
        QVERIFY(f.requests(RULES_REQUEST).isEmpty());

        QTest::mouseClick(&f.window().rulesButton(), Qt::LeftButton);
        QVERIFY(f.program().state.rulesShown);
        QCOMPARE(f.window().width(), width + 200);
        QVERIFY(f.rules().isVisible());
        QVERIFY(f.window().updateButton().isVisible());
        QCOMPARE(f.window().rulesButton().text(), QString("Hide <-"));
        QTest::keyClick(&f.window().serverList(), Qt::Key_F5);
        QTRY_COMPARE(rowsOf(f.rules()), QStringList({"mp_timelimit|30", "sv_gravity|800"}));
        QCOMPARE(f.requests(RULES_REQUEST), QList<QByteArray>{RULES_REQUEST});

        const qsizetype asked = f.requests(PLAYERS_REQUEST).size();
        QTest::mouseClick(&f.window().updateButton(), Qt::LeftButton);
        QCOMPARE(f.rules().listModel()->rowCount(), 0);
        QVERIFY(f.servers().entry(0).rulesReply.empty());
        QTRY_COMPARE(f.requests(PLAYERS_REQUEST).size(), asked + 1);
        QTest::qWait(300);
        QCOMPARE(f.rules().listModel()->rowCount(), 0);
        QCOMPARE(f.requests(RULES_REQUEST).size(), 1);
        f.program().actions().infoRefresh->trigger();
        QTRY_COMPARE(f.rules().listModel()->rowCount(), 2);

        f.window().resize(f.window().width() + 50, f.window().height());
        QTest::mouseClick(&f.window().rulesButton(), Qt::LeftButton);
        QCOMPARE(f.window().width(), width);
        QVERIFY(!f.rules().isVisible());
        QVERIFY(!f.window().updateButton().isVisible());
        QTest::mouseClick(&f.window().rulesButton(), Qt::LeftButton);
        QCOMPARE(f.window().width(), width + 250);
        // Narrowed past the left part, the pane's width goes below zero: closing widens.
        f.window().resize(width - 40, f.window().height());
        QTest::mouseClick(&f.window().rulesButton(), Qt::LeftButton);
        QCOMPARE(f.window().width(), width);
    }

    // Rules belong to the server shown: choosing another server, whose rules never come,
    // leaves the pane empty instead of showing the first one's rules under its name.
    void rulesPaneFollowsTheServer() {
        InfoFixture f(SCENARIO + "silent = rules\n");
        f.open(0);
        QTest::mouseClick(&f.window().rulesButton(), Qt::LeftButton);
        QTest::keyClick(&f.window().serverList(), Qt::Key_F5);
        QTRY_COMPARE(rowsOf(f.rules()), QStringList({"mp_timelimit|30", "sv_gravity|800"}));

        ListView& list = f.window().serverList();
        const QRect third = list.visualRect(list.model()->index(2, 0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(f.program().state.infoServerIndex, 2);
        QCOMPARE(f.rules().listModel()->rowCount(), 0);
        QTRY_VERIFY(!f.requestsTo("127.0.93.3:27015", 'r').isEmpty());
        QTest::qWait(300);
        QCOMPARE(f.rules().listModel()->rowCount(), 0);
    }

    // In Automatic, a server that answers the Steam form alone, with challenges: its players,
    // and every one of its rules, which came in compressed pieces, the last generated one too. Once
    // it has answered, it is asked that way only, each request with a challenge (the socket is new,
    // so the server may first give a fresh one).
    void steamServer() {
        InfoFixture f(STEAM_SCENARIO, "127.0.102.1\r\n");
        QVERIFY(f.answerDetails());
        f.open(0);
        QTRY_COMPARE(rowsOf(f.players()),
                     QStringList({"Nina|7|00:02:05", "Omar|-1|01:02:05", "Pia|0|00:00:02"}));
        QCOMPARE(f.window().windowTitle(),
                 QString("Map - cs_italy, players - 3, spectators - 0, max players - 10"));

        QTest::mouseClick(&f.window().rulesButton(), Qt::LeftButton);
        QTest::keyClick(&f.window().serverList(), Qt::Key_F5);
        QStringList rules{"mp_timelimit|25", "sv_contact|admin@example.org"};
        for (int n = 1; n <= 60; ++n)
            rules << QString("fill_rule_%1|value_%1").arg(n, 3, 10, QChar('0'));
        QTRY_COMPARE(rowsOf(f.rules()), rules);

        const QByteArray none("\xFF\xFF\xFF\xFF", 4);
        for (const char type : {'U', 'V'}) {
            const QList<QByteArray> sent = f.requestsTo(STEAM_SERVER, type);
            QVERIFY(!sent.isEmpty());
            for (const QByteArray& request : sent) {
                QCOMPARE(request.size(), 9);
                QVERIFY2(!request.endsWith(none), request.toHex().constData());
            }
        }
        QVERIFY(f.requestsTo(STEAM_SERVER, 'p').isEmpty());
        QVERIFY(f.requestsTo(STEAM_SERVER, 'r').isEmpty());
    }

    // Accessibility tools read the server list as one column of labels, as it shows: the
    // main list's other cells are no part of it. Rows follow the list as it changes, and
    // the selection is the shown server's.
    void serverListTellsOnlyLabels() {
        StartedProgram started("SHOWLOCAL=0\r\n", "first=127.0.90.1\r\nsecond=127.0.90.2\r\n");
        Program& program = *started.program;
        program.mainList().setRowSelected(1, true);
        program.actions().serverInfo->trigger();
        QAccessibleInterface* list =
            QAccessible::queryAccessibleInterface(&program.infoServerList());
        QVERIFY(list && list->tableInterface());
        QAccessibleTableInterface& table = *list->tableInterface();
        const auto cells = [&] {
            QStringList texts;
            for (int row = 0; row < table.rowCount(); ++row)
                for (int column = 0; column < table.columnCount(); ++column)
                    texts << table.cellAt(row, column)->text(QAccessible::Name);
            return texts;
        };
        QCOMPARE(table.columnCount(), 1);
        QCOMPARE(cells(), QStringList({"first", "second"}));
        QCOMPARE(table.selectedCellCount(), 1);
        QCOMPARE(table.selectedCells().first()->text(QAccessible::Name), QString("second"));

        started.servers().replace(0, "renamed", std::make_shared<ServerEntry>());
        started.servers().append("third", std::make_shared<ServerEntry>());
        QCOMPARE(table.columnCount(), 1);
        QCOMPARE(cells(), QStringList({"renamed", "second", "third"}));
    }

    // Up on the first server and Down on the last keep it, but select and draw it again.
    void stepping() {
        InfoFixture f;
        QVERIFY(f.answerDetails());
        f.open(0);
        QTRY_COMPARE(f.players().listModel()->rowCount(), 3);
        f.window().serverList().clearSelection();
        f.window().setWindowTitle("stale");
        QTest::mouseClick(&f.window().upButton(), Qt::LeftButton);
        QCOMPARE(f.program().state.infoServerIndex, 0);
        QVERIFY(f.window().serverList().isRowSelected(0));
        QCOMPARE(f.window().windowTitle(),
                 QString("Map - de_aztec, players - 5, spectators - 2, max players - 12"));

        // Stepping shows what is stored and asks nothing: the last server was never asked.
        const qsizetype asked = f.requests(PLAYERS_REQUEST).size();
        QTest::mouseClick(&f.window().downButton(), Qt::LeftButton);
        QTest::mouseClick(&f.window().downButton(), Qt::LeftButton);
        QCOMPARE(f.program().state.infoServerIndex, 2);
        QCOMPARE(f.window().windowTitle(), QString("127.0.93.3 - no info"));
        QCOMPARE(f.players().listModel()->rowCount(), 0);
        f.window().setWindowTitle("stale");
        QTest::mouseClick(&f.window().downButton(), Qt::LeftButton);
        QCOMPARE(f.program().state.infoServerIndex, 2);
        QVERIFY(f.window().serverList().isRowSelected(2));
        QCOMPARE(f.window().windowTitle(), QString("127.0.93.3 - no info"));
        QTest::qWait(200);
        QCOMPARE(f.requests(PLAYERS_REQUEST).size(), asked);
    }

    // Each line is "NAME KILLS TIME"; a rules line ends with a blank. With rows selected in
    // both tables the rules are what the clipboard keeps; with none it keeps its text.
    void clipboard() {
        InfoFixture f;
        f.open(0);
        QTRY_COMPARE(f.players().listModel()->rowCount(), 3);
        QClipboard& clipboard = *QGuiApplication::clipboard();
        clipboard.setText("kept");
        f.program().actions().copyToClipboard->trigger();
        QCOMPARE(clipboard.text(), QString("kept"));

        f.players().setRowSelected(0, true);
        f.players().setRowSelected(2, true);
        f.program().actions().copyToClipboard->trigger();
        QCOMPARE(clipboard.text(), QString("Alice -3 00:00:00\r\nCarol 0 01:00:00"));

        QTest::mouseClick(&f.window().rulesButton(), Qt::LeftButton);
        f.program().actions().infoRefresh->trigger();
        QTRY_COMPARE(f.rules().listModel()->rowCount(), 2);
        f.rules().selectAllRows();
        f.program().actions().copyToClipboard->trigger();
        QCOMPARE(clipboard.text(), QString("mp_timelimit 30 \r\nsv_gravity 800 "));
    }

    // Enter or a double click in the server list connects to its selected server; Enter in
    // the player table does nothing.
    void connect_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("starts");
        QTest::newRow("Enter") << "Enter" << 1;
        QTest::newRow("double click") << "double click" << 1;
        QTest::newRow("Enter in the players") << "players" << 0;
    }
    void connect() {
        QFETCH(QString, way);
        QFETCH(int, starts);
        InfoFixture f;
        f.program().settings.gamePath = "/bin/true -game cstrike";
        f.program().settings.confirmConnect = 0;
        QStringList started;
        f.program().connector().startGame = [&](const QString&, const QStringList& arguments) {
            started << arguments.join(' ');
            return true;
        };
        f.open(0);
        QTRY_COMPARE(f.players().listModel()->rowCount(), 3);
        ListView& list = f.window().serverList();
        list.selectionModel()->select(list.model()->index(1, 0),
                                      QItemSelectionModel::ClearAndSelect |
                                          QItemSelectionModel::Rows);
        if (way == "Enter") {
            QTest::keyClick(&list, Qt::Key_Return);
        } else if (way == "double click") {
            const QRect cell = list.visualRect(list.model()->index(1, 0));
            QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            f.players().setRowSelected(0, true);
            QTest::keyClick(&f.players(), Qt::Key_Return);
        }
        QCOMPARE(started.size(), starts);
        if (starts)
            QCOMPARE(started.first(), QString("-game cstrike +connect 127.0.93.2:27015"));
    }

    // The requests are the dialect's bytes, each from a socket of its own rather than the
    // refresh socket; none while the window is closed; nothing for a row without an address,
    // after which the next query still goes.
    void onTheWire() {
        InfoFixture f;
        QVERIFY(f.answerDetails());
        QVERIFY(f.requests(PLAYERS_REQUEST).isEmpty());

        f.open(0);
        QTRY_COMPARE(f.requests(PLAYERS_REQUEST), QList<QByteArray>{PLAYERS_REQUEST});
        const int refreshPort = f.program().refreshEngine().refreshPort();
        QVERIFY(refreshPort != 0);
        for (const LoggedDatagram& datagram : f.emulator.received())
            if (datagram.bytes == PLAYERS_REQUEST)
                QVERIFY(!datagram.peer.endsWith(':' + QString::number(refreshPort)));

        f.window().close();
        QVERIFY(!f.program().state.infoWindowOpen);
        f.program().actions().refresh->trigger();
        QTest::qWait(300);
        QCOMPARE(f.requests(PLAYERS_REQUEST).size(), 1);

        f.servers().setAddress(1, "");
        f.open(1);
        QTest::mouseClick(&f.window().rulesButton(), Qt::LeftButton);
        f.program().actions().infoRefresh->trigger();
        f.program().state.infoServerIndex = 0;
        f.program().actions().infoRefresh->trigger();
        QTRY_COMPARE(f.requests(RULES_REQUEST).size(), 1);
        QTRY_COMPARE(f.requests(PLAYERS_REQUEST).size(), 2);
    }
};

QTEST_MAIN(InfoWindowTest)
#include "tst_infowindow.moc"

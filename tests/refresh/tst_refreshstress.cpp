// Rows deleted, edited, moved and added while refresh cycles (parallel and serial), name
// resolution and local discovery keep running against several dozen emulated servers.
// Every server's name spells its own address, so a reply stored into a row that is not
// its server's shows at once: at checkpoints while the workers run and at the end.

#include "app/actions.h"
#include "app/mainwindow.h"
#include "app/program.h"
#include "core/programinfo.h"
#include "core/replyreaders.h"
#include "core/serverentry.h"
#include "listview/columns.h"
#include "listview/displaytext.h"
#include "listview/listview.h"
#include "listview/serverlistmodel.h"
#include "refresh/refreshcontroller.h"
#include "refresh/refreshengine.h"
#include "servers/serverlist.h"
#include "testserverprocess.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace orvane;
using orvane::test::TestServerProcess;

namespace {

constexpr int SERVER_PORT = 27015;
// Discovery asks this server; a "Local" row stands for it while no row has its address.
const std::string DISCOVERED = "127.0.60.1:27015";

// How long the row operations go on, and when the full cycles are serial.
constexpr qint64 OPERATIONS_MS = 7000;
constexpr qint64 SERIAL_FROM_MS = 1500;
constexpr qint64 SERIAL_UNTIL_MS = 4000;
constexpr qint64 CHECKPOINT_EVERY_MS = 250;
// Rows of servers that cost a serial cycle seconds (silent, or slow to answer), and rows
// that never resolve (which hold back the resolvers below them), are kept few.
constexpr int MAX_SLOW_ROWS = 3;
constexpr int MAX_UNRESOLVABLE_ROWS = 2;
constexpr int MIN_ROWS = 35;
constexpr int MAX_ROWS = 70;

// Each server is named after its own address.
const QByteArray SCENARIO = R"(
[defaults]
name = S {addr}
churn = 0.2
max = 16

[server]
bind = 127.0.61.1-127.0.61.40:27015

# one host, four ports: only the port tells their replies apart
[server]
bind = 127.0.64.1:27015-27018

[server]
bind = 127.0.63.1-127.0.63.3:27015
delay = 250

[server]
bind = 127.0.63.4:27015
delay = 1600

[server]
bind = 127.0.62.1-127.0.62.2:27015
silent = 1

[server]
bind = 127.0.60.1:27015
)";

struct Server {
    int c; // 127.0.c.d:port
    int d;
    int port;
    std::string address() const {
        return "127.0." + std::to_string(c) + '.' + std::to_string(d) + ':' + std::to_string(port);
    }
    bool silent() const { return c == 62; }
    bool slow() const { return silent() || (c == 63 && d == 4); }
};

std::vector<Server> allServers() {
    std::vector<Server> servers;
    for (int d = 1; d <= 40; ++d)
        servers.push_back({61, d, SERVER_PORT});
    for (int port = SERVER_PORT; port <= SERVER_PORT + 3; ++port)
        servers.push_back({64, 1, port});
    for (int d = 1; d <= 4; ++d)
        servers.push_back({63, d, SERVER_PORT});
    for (int d = 1; d <= 2; ++d)
        servers.push_back({62, d, SERVER_PORT});
    servers.push_back({60, 1, SERVER_PORT});
    return servers;
}

bool isDottedNumeric(const std::string& host) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::string part = host.substr(start, dot - start);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != part.npos ||
            std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == host.npos)
            return parts == 4;
        start = dot + 1;
    }
}

// The test's own name service: "srv-C-D.stress.test" is 127.0.C.D, a dotted address is
// itself, anything else does not exist.
std::optional<std::string> lookUp(const std::string& host) {
    int c = 0;
    int d = 0;
    char tail[32] = {};
    if (std::sscanf(host.c_str(), "srv-%d-%d.%31s", &c, &d, tail) == 3 &&
        std::string(tail) == "stress.test")
        return "127.0." + std::to_string(c) + '.' + std::to_string(d);
    if (isDottedNumeric(host))
        return host;
    return std::nullopt;
}

// The address a row with this label must end up with, or none when it never resolves.
std::optional<std::string> expectedAddress(const std::string& label) {
    if (label == "Local")
        return DISCOVERED;
    std::string host = label;
    int port = SERVER_PORT;
    if (const std::size_t colon = label.find(':'); colon != label.npos) {
        host = label.substr(0, colon);
        port = std::atoi(label.c_str() + colon + 1);
    }
    const std::optional<std::string> address = lookUp(host);
    if (!address)
        return std::nullopt;
    return *address + ':' + std::to_string(port);
}

bool isSlowAddress(const std::string& address) {
    for (const Server& server : allServers())
        if (server.slow() && server.address() == address)
            return true;
    return false;
}

// The ways a user may write a server's label.
std::string labelFor(const Server& s, std::mt19937& rng) {
    const std::string port = ':' + std::to_string(s.port);
    const std::string numeric = "127.0." + std::to_string(s.c) + '.' + std::to_string(s.d);
    const std::string name =
        "srv-" + std::to_string(s.c) + '-' + std::to_string(s.d) + ".stress.test";
    const bool defaultPort = s.port == SERVER_PORT;
    switch (rng() % 4) {
    case 0:
        return defaultPort ? numeric : numeric + port;
    case 1:
        return numeric + port;
    case 2:
        return defaultPort ? name : name + port;
    default:
        return name + port;
    }
}

// Closes every message box (the "Invalid host name" notice) as a user would.
struct MessageBoxCloser {
    MessageBoxCloser() {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    box->accept();
                    ++closed;
                }
        });
        timer.start();
    }
    QTimer timer;
    int closed = 0;
};

bool writeFile(const QTemporaryDir& folder, const char* name, const QByteArray& bytes) {
    QFile file(folder.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

class RefreshStressTest : public QObject {
    Q_OBJECT
private slots:
    void rowsKeepTheirOwnServersUnderChurn();
    void programGoesWhileALookupRuns();
    // The workers stop before the emulator goes, also after a failure.
    void cleanup() { program.reset(); }

private:
    ListView& list() { return program->mainList(); }
    ServerList& rows() { return program->servers(); }
    std::string cell(int row, int logical) { return program->serverModel().cellText(row, logical); }
    QLineEdit* openEditor();
    void finishEdit(const std::string& label);
    std::string newLabel(std::optional<int> replacedRow);
    void selectSome();
    void operate(qint64 elapsed);
    QString misplacedRow();
    QString staleVisibleRow();

    std::unique_ptr<MessageBoxCloser> boxes;
    std::unique_ptr<Program> program;
    std::mt19937 rng;
    std::vector<Server> servers = allServers();
    std::atomic<unsigned> lookups{0};
    unsigned seed = 0;
    int operations = 0;
};

QLineEdit* RefreshStressTest::openEditor() {
    for (int row = 0; row < rows().count(); ++row)
        if (auto* field =
                qobject_cast<QLineEdit*>(list().indexWidget(list().model()->index(row, 0))))
            return field;
    return nullptr;
}

// Types the label, leaves the field open for a moment while the workers go on, then
// ends the edit with Enter or with Esc (which applies the text as well).
void RefreshStressTest::finishEdit(const std::string& label) {
    QLineEdit* field = openEditor();
    QVERIFY(field);
    QVERIFY(program->state.labelEditActive);
    field->setText(QString::fromStdString(label));
    const int boxesBefore = boxes->closed;
    QTest::qWait(int(rng() % 40));
    field = openEditor();
    if (!field) {
        // The "Invalid host name" notice took the focus, which ends an edit as a click
        // elsewhere does. Nothing else may end it.
        QVERIFY2(boxes->closed > boxesBefore, "the label edit ended by itself");
        QVERIFY(!program->state.labelEditActive);
        return;
    }
    QTest::keyClick(field, rng() % 4 == 0 ? Qt::Key_Escape : Qt::Key_Return);
    // Enter closes the field from a queued call, so the workers get in between.
    QVERIFY(waitUntil([this] { return !openEditor(); }, 2000));
    QVERIFY(!program->state.labelEditActive);
}

// A label for a row being added or edited; rows of slow servers and rows that never
// resolve stay few (not counting the row being replaced). Sometimes empty, which
// removes the row.
std::string RefreshStressTest::newLabel(std::optional<int> replacedRow) {
    int slow = 0;
    int unresolvable = 0;
    for (int row = 0; row < rows().count(); ++row) {
        if (replacedRow && row == *replacedRow)
            continue;
        const std::string label = rows().label(row);
        const auto entry = rows().sharedEntry(row);
        const std::optional<std::string> expected = expectedAddress(label);
        if (!expected || (label == "Local" && entry && !entry->isLocal))
            ++unresolvable;
        else if (isSlowAddress(*expected))
            ++slow;
    }
    const unsigned pick = rng() % 100;
    if (pick < 4)
        return {};
    if (pick < 8 && unresolvable < MAX_UNRESOLVABLE_ROWS)
        return rng() % 2 ? "Local" : "gone-" + std::to_string(rng() % 3) + ".stress.invalid";
    while (true) {
        const Server& server = servers[rng() % servers.size()];
        if (!server.slow() || slow < MAX_SLOW_ROWS)
            return labelFor(server, rng);
    }
}

// One to four rows, as a run or scattered.
void RefreshStressTest::selectSome() {
    list().clearSelection();
    const int count = rows().count();
    if (count == 0)
        return;
    const int n = 1 + int(rng() % 4);
    const int first = int(rng() % unsigned(count));
    const bool run = rng() % 2 == 0;
    for (int i = 0; i < n; ++i)
        list().setRowSelected(run ? std::min(first + i, count - 1) : int(rng() % unsigned(count)),
                              true);
}

void RefreshStressTest::operate(qint64 elapsed) {
    ++operations;
    const int count = rows().count();
    unsigned pick = rng() % 100;
    if (pick < 15 && count <= MIN_ROWS)
        pick = 15; // add instead of delete
    else if (pick >= 15 && pick < 30 && count >= MAX_ROWS)
        pick = 0; // delete instead of add
    if (pick < 15) {
        selectSome();
        program->actions().deleteServer->trigger();
    } else if (pick < 30) {
        program->actions().addServer->trigger();
        finishEdit(newLabel(std::nullopt));
    } else if (pick < 50 && count > 0) {
        // Half the time a row whose lookup may be running: a late lookup of the old label
        // must not reach the edited row.
        std::vector<int> unresolved;
        for (int r = 0; r < count; ++r)
            if (rows().sharedEntry(r)->address.empty() && !rows().label(r).empty())
                unresolved.push_back(r);
        const int row = !unresolved.empty() && rng() % 2 ? unresolved[rng() % unresolved.size()]
                                                         : int(rng() % unsigned(count));
        list().clearSelection();
        list().setRowSelected(row, true);
        program->actions().editServer->trigger();
        if (rows().label(row) == "Local") {
            QVERIFY2(!openEditor(), "a \"Local\" row opened its label for editing");
            return;
        }
        finishEdit(newLabel(row));
    } else if (pick < 70) {
        selectSome();
        (rng() % 2 ? program->actions().moveUp : program->actions().moveDown)->trigger();
    } else if (pick < 80) {
        program->actions().refresh->trigger();
    } else if (pick < 85 && count > 0) {
        // A single-row cycle, as the server info window starts one.
        program->refreshController().startCycle(int(rng() % unsigned(count)));
    } else if (pick < 93) {
        program->tick(); // starts resolvers for rows without an address
    } else if (pick < 98) {
        QScrollBar* bar = list().verticalScrollBar();
        bar->setValue(bar->minimum() + int(rng() % unsigned(bar->maximum() - bar->minimum() + 1)));
    } else {
        program->actions().addToEnd->trigger();
    }
    const bool serialWanted = elapsed >= SERIAL_FROM_MS && elapsed < SERIAL_UNTIL_MS;
    if ((program->settings.serialRefresh != 0) != serialWanted) {
        program->actions().serialRefresh->trigger();
        program->actions().refresh->trigger();
    }
}

// A row may show and hold only what its own server sent: its address, the details reply
// it stores and the name and address cells must all belong to the address its label
// names. The server info window's list mirrors the labels.
QString RefreshStressTest::misplacedRow() {
    const QAbstractItemModel& info = *program->infoServerList().model();
    if (info.rowCount() != rows().count())
        return QStringLiteral("the info window lists %1 rows, the main list %2")
            .arg(info.rowCount())
            .arg(rows().count());
    for (int row = 0; row < rows().count(); ++row) {
        const std::string label = rows().label(row);
        const auto describe = [&](const std::string& what) {
            return QStringLiteral("row %1 \"%2\": %3")
                .arg(row)
                .arg(QString::fromStdString(label), QString::fromStdString(what));
        };
        if (const QString shown = info.index(row, 0).data().toString(); shown != displayText(label))
            return describe("the info window's row says " + shown.toStdString());
        const auto entry = rows().sharedEntry(row);
        if (!entry)
            return describe("no record");
        const std::string expected = expectedAddress(label).value_or("(none)");
        if (!entry->address.empty() && entry->address != expected)
            return describe("address " + entry->address);
        if (!entry->name.empty() && entry->name != "S " + expected)
            return describe("holds the reply of " + entry->name);
        if (const std::string shown = cell(row, COLUMN_NAME);
            !shown.empty() && shown != "S " + expected)
            return describe("shows the server name " + shown);
        if (const std::string shown = cell(row, COLUMN_IP_PORT);
            !shown.empty() && shown != expected)
            return describe("shows the address " + shown);
    }
    return {};
}

// After a last full cycle with the first row at the top: every visible row of a server
// that answers shows its ping and name, silent ones no ping, names that do not resolve
// "not resolved"; rows below the view "not updated".
QString RefreshStressTest::staleVisibleRow() {
    const int visible = list().countPerPage();
    for (int row = 0; row < rows().count(); ++row) {
        const std::string label = rows().label(row);
        const auto entry = rows().sharedEntry(row);
        const std::optional<std::string> expected = expectedAddress(label);
        const std::string status = statusText(*entry);
        const auto stale = [&](const char* wanted) {
            return QStringLiteral("row %1 \"%2\" shows \"%3\", not %4")
                .arg(row)
                .arg(QString::fromStdString(label), QString::fromStdString(status), wanted);
        };
        if (!expected) {
            if (entry->status != ServerStatus::NotResolved &&
                (row < visible || entry->status != ServerStatus::NotUpdated))
                return stale("\"not resolved\"");
        } else if (row >= visible && !entry->isLocal) {
            if (entry->status != ServerStatus::NotUpdated)
                return stale("\"not updated\"");
        } else if (expected->rfind("127.0.62.", 0) == 0) { // the silent servers
            // A serial cycle that met the row before its lookup ended marked it
            // "resolving...", which no later cycle of a silent server replaces.
            if (entry->status != ServerStatus::Timeout && entry->status != ServerStatus::Resolving)
                return stale("\"timeout\"");
        } else if (!statusIsPing(*entry) || cell(row, COLUMN_NAME) != "S " + *expected) {
            return stale("a ping and its server's name");
        }
    }
    return {};
}

void RefreshStressTest::rowsKeepTheirOwnServersUnderChurn() {
    if (const char* fixed = std::getenv("ORVANE_STRESS_SEED"))
        seed = unsigned(std::strtoul(fixed, nullptr, 10));
    else
        seed = std::random_device{}();
    qInfo("seed %u (set ORVANE_STRESS_SEED to repeat the operations)", seed);
    rng.seed(seed);

    TestServerProcess emulator;
    QVERIFY2(emulator.start(SCENARIO), qPrintable(emulator.errorString()));

    QTemporaryDir folder;
    // Refreshes start only when the test says so.
    QVERIFY(writeFile(folder, "options.ini", "REFRESHTIME=0\r\nSHOWLOCAL=1\r\n"));
    QByteArray serverList;
    for (const Server& server : servers) {
        if (server.slow() && server.d > 1)
            continue;
        std::string line = labelFor(server, rng);
        if (rng() % 4 == 0 && line.rfind("srv-", 0) == 0)
            line += '=' + server.address(); // a host name stored with its address
        serverList += QByteArray::fromStdString(line) + "\r\n";
    }
    serverList += "gone-0.stress.invalid\r\n";
    QVERIFY(writeFile(folder, "serverlist.txt", serverList));

    boxes = std::make_unique<MessageBoxCloser>();
    program = std::make_unique<Program>(folder.path().toStdString());
    program->endProcess = [](int) {};
    RefreshEngine& engine = program->refreshEngine();
    RefreshController& refresh = program->refreshController();
    refresh.discoveryTarget = {"127.0.60.1", SERVER_PORT};
    engine.resolveHost = [this](const std::string& host) {
        std::minstd_rand pause(seed + lookups++);
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + pause() % 75));
        return lookUp(host);
    };
    program->start();
    // About two thirds of the rows in view, so scrolling changes which rows are asked.
    program->mainWindow().resize(692, 720);
    QTest::qWait(50);
    QVERIFY(list().countPerPage() >= 20);
    QVERIFY(listColumnOf(list(), COLUMN_NAME) >= 0 && listColumnOf(list(), COLUMN_IP_PORT) >= 0);
    qInfo("%d rows, %d in view", rows().count(), list().countPerPage());

    QElapsedTimer clock;
    clock.start();
    qint64 nextCheckpoint = CHECKPOINT_EVERY_MS;
    int checkpoints = 0;
    while (clock.elapsed() < OPERATIONS_MS) {
        operate(clock.elapsed());
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("seed %1").arg(seed)));
        QTest::qWait(int(rng() % 20));
        if (clock.elapsed() >= nextCheckpoint) {
            nextCheckpoint += CHECKPOINT_EVERY_MS;
            ++checkpoints;
            const QString misplaced = misplacedRow();
            QVERIFY2(misplaced.isEmpty(), qPrintable(QStringLiteral("seed %1, at %2 ms: %3")
                                                         .arg(seed)
                                                         .arg(clock.elapsed())
                                                         .arg(misplaced)));
        }
    }
    qInfo("%d operations, %d checkpoints in %lld ms; %d rows", operations, checkpoints,
          clock.elapsed(), rows().count());

    // Settle: every row that can be resolved is, and the running cycles end.
    if (program->settings.serialRefresh)
        program->actions().serialRefresh->trigger();
    const auto unresolved = [&] {
        for (int row = 0; row < rows().count(); ++row) {
            const std::string label = rows().label(row);
            if (label != "Local" && expectedAddress(label) &&
                rows().sharedEntry(row)->address.empty())
                return true;
        }
        return false;
    };
    QVERIFY2(waitUntil(
                 [&] {
                     program->tick();
                     return !unresolved();
                 },
                 10000),
             "rows with a known host stay without an address");
    QVERIFY2(waitUntil([&] { return refresh.idle(); }, 30000), "the workers do not end");
    qInfo("settled after %lld ms", clock.elapsed());

    // One last full cycle with the first row at the top. Discovery would remove a "Local"
    // row it did not hear last time while the cycle runs, and the rows below would move
    // into view unasked; the user removes them first, so only a new one can appear, at
    // the end.
    list().clearSelection();
    for (int row = 0; row < rows().count(); ++row)
        list().setRowSelected(row, rows().label(row) == "Local");
    program->actions().deleteServer->trigger();
    list().verticalScrollBar()->setValue(0);
    program->actions().refresh->trigger();
    QVERIFY(!refresh.idle());
    QVERIFY2(waitUntil([&] { return refresh.idle(); }, 10000), "the last cycle does not end");
    QCoreApplication::processEvents();
    qInfo("done after %lld ms", clock.elapsed());

    QCOMPARE(program->mainWindow().windowTitle(), QString::fromLatin1(PROGRAM_TITLE));
    const QString misplaced = misplacedRow();
    QVERIFY2(misplaced.isEmpty(),
             qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(misplaced)));
    const QString stale = staleVisibleRow();
    QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(stale)));

    program.reset();
    QCOMPARE(emulator.stop(), 0);
}

// The engine serves the UI thread's events while it waits for its workers to end, so
// the program's one-second tick comes meanwhile; it must not reach the engine that is
// going. A lookup that takes longer than a tick keeps the engine waiting.
void RefreshStressTest::programGoesWhileALookupRuns() {
    QTemporaryDir folder;
    QVERIFY(writeFile(folder, "options.ini", "REFRESHTIME=0\r\nSHOWLOCAL=1\r\n"));
    QVERIFY(writeFile(folder, "serverlist.txt", "srv-61-1.stress.test\r\n"));
    program = std::make_unique<Program>(folder.path().toStdString());
    program->endProcess = [](int) {};
    RefreshEngine& engine = program->refreshEngine();
    program->refreshController().discoveryTarget = {"127.0.69.250",
                                                    SERVER_PORT}; // nobody answers there
    // Shared: the lookup may outlive this function when a check below fails.
    const auto looking = std::make_shared<std::atomic<bool>>(false);
    engine.resolveHost = [looking](const std::string&) {
        *looking = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return std::optional<std::string>();
    };
    program->start();
    program->tick();
    QVERIFY(waitUntil([&] { return looking->load(); }, 2000));
    QElapsedTimer clock;
    clock.start();
    program.reset();
    QVERIFY(clock.elapsed() > 1000); // a tick came while the engine waited
}

QTEST_MAIN(RefreshStressTest)
#include "tst_refreshstress.moc"

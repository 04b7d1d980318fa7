#include "arrange/arrangedmodel.h"
#include "core/serverentry.h"
#include "listview/listview.h"
#include "listview/serverlistmodel.h"
#include "servers/serverlist.h"
#include "store/columns.h"

#include <QTest>

#include <memory>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

struct Fixture {
    ServerList servers;
    ServerListModel model{servers};
    ArrangedServerModel arranged{model};

    ServerEntry& add(const char* label) {
        servers.append(label, std::make_shared<ServerEntry>());
        return servers.entry(servers.count() - 1);
    }
    // The labels in the order the view shows them.
    QStringList shown() const {
        QStringList labels;
        for (int row = 0; row < arranged.rowCount(); ++row)
            labels << arranged.index(row, COLUMN_ADDRESS).data().toString();
        return labels;
    }
};

void answered(ServerEntry& entry, const char* name, int ping, int players, int maxPlayers) {
    entry.name = name;
    entry.status = ServerStatus::Ping;
    entry.ping = ping;
    entry.listedPlayers = players;
    entry.listedMaxPlayers = maxPlayers;
}

// Six servers whose cells hold every kind of value: numbers, equal numbers, status words,
// blanks, texts differing only in case.
void fillMixed(Fixture& f) {
    ServerEntry& delta = f.add("delta");
    delta.address = "10.0.0.10:27015";
    answered(delta, "Bravo", 50, 3, 20);
    ServerEntry& upperAlpha = f.add("Alpha");
    upperAlpha.address = "10.0.0.9:27015";
    upperAlpha.name = "alpha";
    upperAlpha.status = ServerStatus::Timeout;
    ServerEntry& charlie = f.add("charlie");
    charlie.address = "10.0.0.9:27016";
    ServerEntry& bravo = f.add("bravo");
    answered(bravo, "Charlie", 7, 12, 16);
    ServerEntry& alpha = f.add("alpha");
    alpha.address = "10.0.0.1:27015";
    answered(alpha, "ALPHA", 7, 3, 10);
    ServerEntry& echo = f.add("echo");
    echo.address = "10.0.0.2:27015";
    echo.name = "bravo";
    echo.status = ServerStatus::NotUpdated;
    echo.listedPlayers = 3;
    echo.listedMaxPlayers = 20;
}

const QStringList LIST_ORDER = {"delta", "Alpha", "charlie", "bravo", "alpha", "echo"};

// The rows the plain-text filter is tried on, by label.
const QStringList PLAIN_TEXT_ROWS = {"dots",    "any",    "star", "paren", "bracket",
                                     "back\\d", "umlaut", "euro", "sign"};

} // namespace

class ArrangedModelTest : public QObject {
    Q_OBJECT
private slots:
    // Blanks (never asked, no count, no text) come last and status words after every
    // ping, in both directions; equal keys keep the list's order in both directions.
    void sortOrders_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("ping") << int(COLUMN_PING) << false
                              << QStringList{"bravo", "alpha", "delta", "echo", "Alpha", "charlie"};
        QTest::newRow("ping reversed")
            << int(COLUMN_PING) << true
            << QStringList{"delta", "bravo", "alpha", "Alpha", "echo", "charlie"};
        QTest::newRow("players, then maximum")
            << int(COLUMN_PLAYERS) << false
            << QStringList{"alpha", "delta", "echo", "bravo", "Alpha", "charlie"};
        QTest::newRow("players reversed")
            << int(COLUMN_PLAYERS) << true
            << QStringList{"bravo", "delta", "echo", "alpha", "Alpha", "charlie"};
        QTest::newRow("label, any case")
            << int(COLUMN_ADDRESS) << false
            << QStringList{"Alpha", "alpha", "bravo", "charlie", "delta", "echo"};
        QTest::newRow("label reversed")
            << int(COLUMN_ADDRESS) << true
            << QStringList{"echo", "delta", "charlie", "bravo", "Alpha", "alpha"};
        QTest::newRow("name, blank last")
            << int(COLUMN_NAME) << false
            << QStringList{"Alpha", "alpha", "delta", "echo", "bravo", "charlie"};
        QTest::newRow("address by number, then port")
            << int(COLUMN_IP_PORT) << false
            << QStringList{"alpha", "echo", "Alpha", "charlie", "delta", "bravo"};
        QTest::newRow("list order") << -1 << false << LIST_ORDER;
    }
    void sortOrders() {
        QFETCH(int, column);
        QFETCH(bool, descending);
        QFETCH(QStringList, expected);
        Fixture f;
        fillMixed(f);
        f.arranged.sortBy(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        QCOMPARE(f.shown(), expected);
        // Back to the list's own order, and the store never moved.
        f.arranged.sortBy(-1, Qt::AscendingOrder);
        QCOMPARE(f.shown(), LIST_ORDER);
        QCOMPARE(QString::fromStdString(f.servers.label(0)), QString("delta"));
    }

    // The rows selected stay selected as the view re-sorts them, reverses them, and goes
    // back to the list's order; a row added while sorted goes to its place.
    void selectionKeptAcrossResort() {
        Fixture f;
        fillMixed(f);
        ListView view(&f.arranged);
        f.arranged.sortBy(COLUMN_PING, Qt::AscendingOrder);
        view.setRowSelected(0, true); // delta, shown third
        view.setRowSelected(5, true); // echo, shown fourth
        QCOMPARE(view.firstSelectedRow(), 0);

        f.servers.entry(5).status = ServerStatus::Ping;
        f.servers.entry(5).ping = 1;
        f.servers.entryChanged(5);
        // Moved at the next rearrangement, not at once.
        QCOMPARE(f.shown().indexOf("echo"), 3);
        f.arranged.rearrange();
        QCOMPARE(f.shown().first(), QString("echo"));
        QCOMPARE(view.selectedRowNumbers(), (std::vector<int>{0, 5}));
        QCOMPARE(view.firstSelectedRow(), 5);
        QVERIFY(view.selectionModel()->isRowSelected(0, {}));
        QVERIFY(view.selectionModel()->isRowSelected(3, {}));

        f.arranged.sortBy(COLUMN_PING, Qt::DescendingOrder);
        QCOMPARE(view.selectedRowNumbers(), (std::vector<int>{0, 5}));
        QCOMPARE(view.firstSelectedRow(), 0);

        auto added = std::make_shared<ServerEntry>();
        answered(*added, "", 20, 1, 2);
        f.servers.append("foxtrot", added);
        QCOMPARE(f.shown(),
                 (QStringList{"delta", "foxtrot", "bravo", "alpha", "echo", "Alpha", "charlie"}));
        f.servers.remove(3); // bravo
        QCOMPARE(view.selectedRowNumbers(), (std::vector<int>{0, 4}));

        f.arranged.sortBy(-1, Qt::AscendingOrder);
        QCOMPARE(view.selectedRowNumbers(), (std::vector<int>{0, 4}));
        QVERIFY(view.selectionModel()->isRowSelected(0, {}));
        QVERIFY(view.selectionModel()->isRowSelected(4, {}));
    }

    // The text is looked for as typed: characters that mean something in a pattern
    // stand for themselves.
    void filterTextIsPlain_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("dot") << "a.b" << QStringList{"dots"};
        QTest::newRow("any case") << "A.B" << QStringList{"dots"};
        QTest::newRow("star") << ".*" << QStringList{"star"};
        QTest::newRow("open parenthesis") << "(x" << QStringList{"paren"};
        QTest::newRow("brackets") << "[1]" << QStringList{"bracket"};
        QTest::newRow("backslash") << "\\d" << QStringList{"back\\d"};
        QTest::newRow("caret and dollar") << "^$" << QStringList{};
        QTest::newRow("label, name, map and mod") << "x" << QStringList{"any", "paren"};
        // Names that are not plain ASCII: any case of an accented letter, a sign whose
        // case folds to an ASCII letter, and a byte that is not UTF-8 read as Windows-1252.
        QTest::newRow("accented, any case") << u"\u00fcBER"_s << QStringList{"umlaut"};
        QTest::newRow("ASCII text, a sign folding to it") << "kelvin" << QStringList{"sign"};
        QTest::newRow("Windows-1252 byte") << u"\u20ac5"_s << QStringList{"euro"};
        QTest::newRow("none") << "" << PLAIN_TEXT_ROWS;
    }
    void filterTextIsPlain() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        Fixture f;
        f.add("dots").name = "a.b";
        f.add("any").name = "axb";
        f.add("star").map = ".*";
        f.add("paren").map = "(x";
        f.add("bracket").gameDir = "[1]";
        f.add("back\\d").gameDir = "1";
        f.add("umlaut").name = "\303\234ber";     // UTF-8
        f.add("euro").name = "\2005";             // Windows-1252
        f.add("sign").name = "\342\204\252elvin"; // the Kelvin sign, folding to k
        RowFilter filter;
        filter.text = text;
        f.arranged.setFilter(filter);
        QCOMPARE(f.shown(), expected);
        QCOMPARE(f.arranged.hiddenRows(), int(PLAIN_TEXT_ROWS.size() - expected.size()));
    }

    // Each check item hides its kind of row; a row whose state changes is taken or left
    // at the next rearrangement; hidden rows are named as such.
    void hideItems_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"empty", "full", "silent", "locked", "unknown", "busy"};
        const auto without = [&](const QString& label) {
            QStringList rest = all;
            rest.removeAll(label);
            return rest;
        };
        QTest::newRow("empty") << 0 << without("empty");
        QTest::newRow("full") << 1 << without("full");
        QTest::newRow("not answering") << 2 << without("silent");
        QTest::newRow("passworded") << 3 << without("locked");
    }
    void hideItems() {
        QFETCH(int, item);
        QFETCH(QStringList, expected);
        Fixture f;
        answered(f.add("empty"), "", 10, 0, 10);
        answered(f.add("full"), "", 10, 10, 10);
        f.add("silent").status = ServerStatus::Timeout;
        ServerEntry& locked = f.add("locked");
        answered(locked, "", 10, 5, 10);
        locked.passworded = true;
        f.add("unknown");
        answered(f.add("busy"), "", 10, 5, 10);
        RowFilter filter;
        bool* items[] = {&filter.hideEmpty, &filter.hideFull, &filter.hideNotAnswering,
                         &filter.hidePassworded};
        *items[item] = true;
        f.arranged.setFilter(filter);
        QCOMPARE(f.shown(), expected);
        for (int row = 0; row < f.servers.count(); ++row)
            QCOMPARE(f.arranged.hides(row),
                     !expected.contains(QString::fromStdString(f.servers.label(row))));

        // Every row turns into a busy one: the hidden row comes back once rearranged.
        for (int row = 0; row < f.servers.count(); ++row) {
            answered(f.servers.entry(row), "", 10, 5, 10);
            f.servers.entry(row).passworded = false;
            f.servers.entryChanged(row);
        }
        f.arranged.rearrange();
        QCOMPARE(f.arranged.rowCount(), f.servers.count());
    }
};

QTEST_MAIN(ArrangedModelTest)
#include "tst_arrangedmodel.moc"

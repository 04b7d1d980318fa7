#include "app/actions.h"
#include "app/entryediting.h"
#include "app/program.h"
#include "core/serverentry.h"
#include "info/infowindow.h"
#include "listview/listview.h"
#include "listview/serverlistmodel.h"
#include "servers/serverlist.h"
#include "store/columns.h"
#include "store/settings.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using namespace orvane;

namespace {

// The rows a list shows: the texts of its shown columns, joined by '|'.
QStringList shownRows(const ListView& list) {
    QStringList rows;
    const QAbstractItemModel& model = *list.model();
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            if (!list.horizontalHeader()->isSectionHidden(column))
                cells << model.index(row, column).data().toString();
        rows << cells.join('|');
    }
    return rows;
}

QList<int> selectedRows(const ListView& list) {
    QList<int> rows;
    for (const int row : list.selectedRowNumbers())
        rows << row;
    return rows;
}

// The store, the main list and the server info window's list over it, and the state the
// row operations share. Every row gets a record whose address is its label and which has
// a ping and an auto-connect condition, so a record can be told apart from the row it
// sits in and from a fresh one.
struct Lists {
    ServerList servers;
    ServerListModel model{servers};
    ListView main{&model};
    InfoWindow info{model};
    Settings settings;
    bool labelEditActive = false;
    std::vector<std::shared_ptr<ServerEntry>> records;
    EntryEditingContext ctx{servers, main, settings, labelEditActive};

    explicit Lists(const QStringList& labels) {
        for (const QString& label : labels) {
            auto record = std::make_shared<ServerEntry>();
            record->address = label.toStdString();
            record->status = ServerStatus::Ping;
            record->ping = 47;
            record->autoMinPlayers = 3;
            records.push_back(record);
            servers.append(label.toStdString(), record);
        }
        installLabelEditHooks(ctx);
    }

    bool show() {
        main.show();
        return QTest::qWaitForWindowExposed(&main);
    }

    QStringList labels() const {
        QStringList texts;
        for (int row = 0; row < servers.count(); ++row)
            texts << QString::fromStdString(model.cellText(row, COLUMN_ADDRESS));
        return texts;
    }

    // What the server info window's list shows: the labels and nothing else.
    QStringList infoRows() { return shownRows(info.serverList()); }

    QStringList selectedLabels() const {
        QStringList texts;
        for (const int row : main.selectedRowNumbers())
            texts << QString::fromStdString(servers.label(row));
        return texts;
    }

    QLineEdit* editor(int row) const {
        return qobject_cast<QLineEdit*>(main.indexWidget(model.index(row, 0)));
    }

    // Types into the field of the row's open edit and ends the edit with a key. Enter
    // closes the field only once the event loop runs again.
    bool typeAndEnd(int row, const QString& text, int key) {
        QLineEdit* field = editor(row);
        if (!field)
            return false;
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key(key));
        return QTest::qWaitFor([this] { return !labelEditActive; });
    }

    void select(const QList<int>& rows) {
        main.clearSelection();
        for (const int row : rows)
            main.setRowSelected(row, true);
    }
};

QStringList seven() {
    return {"0", "1", "2", "3", "4", "5", "6"};
}

} // namespace

class EntryEditingTest : public QObject {
    Q_OBJECT
private slots:
    // A new row opens its edit where ADDTOEND puts it; the text in the field when the edit
    // ends is applied, Esc included, and an empty one takes the row out. The info window
    // shows the same rows throughout, and the selection stays on the server it was on.
    void addServerRow_data() {
        QTest::addColumn<int>("addToEnd");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("result");
        QTest::newRow("at the end, Enter")
            << 1 << "10.0.0.9" << int(Qt::Key_Return) << QStringList{"a", "b", "10.0.0.9"};
        QTest::newRow("at the top, Esc applies")
            << 0 << "10.0.0.9" << int(Qt::Key_Escape) << QStringList{"10.0.0.9", "a", "b"};
        QTest::newRow("empty at the end, Enter")
            << 1 << "" << int(Qt::Key_Return) << QStringList{"a", "b"};
        QTest::newRow("empty at the top, Esc")
            << 0 << "" << int(Qt::Key_Escape) << QStringList{"a", "b"};
    }
    void addServerRow() {
        QFETCH(int, addToEnd);
        QFETCH(QString, typed);
        QFETCH(int, key);
        Lists lists({"a", "b"});
        lists.settings.addToEnd = addToEnd;
        QVERIFY(lists.show());
        lists.select({1});

        orvane::addServerRow(lists.ctx);
        const int row = addToEnd ? 2 : 0;
        QCOMPARE(lists.labels(),
                 addToEnd ? QStringList({"a", "b", ""}) : QStringList({"", "a", "b"}));
        QCOMPARE(lists.infoRows(), lists.labels());
        const ServerEntry& record = lists.servers.entry(row);
        QVERIFY(record.address.empty() && record.status == ServerStatus::Unqueried);
        QVERIFY(lists.labelEditActive);
        QVERIFY(lists.editor(row));
        QCOMPARE(lists.selectedLabels(), QStringList{"b"});

        QVERIFY(lists.typeAndEnd(row, typed, key));
        QTEST(lists.labels(), "result");
        QTEST(lists.infoRows(), "result");
        QCOMPARE(lists.selectedLabels(), QStringList{"b"});
    }

    // An edit to another text starts the row over as a new server: every other cell
    // empty, and a new record, while a worker still holding the old one keeps it as it was.
    void editingStartsTheServerOver() {
        Lists lists({"a", "b", "c"});
        ServerEntry& old = *lists.records[1];
        old.name = "Old Server";
        old.map = "de_dust2";
        old.gameDir = "cstrike";
        old.listedPlayers = 5;
        old.listedMaxPlayers = 16;
        for (int column = 1; column < COLUMN_COUNT; ++column)
            QVERIFY(!lists.model.cellText(1, column).empty());
        QVERIFY(lists.show());
        lists.select({1});

        editSelectedRow(lists.ctx);
        QVERIFY(lists.typeAndEnd(1, "cs.example.net:27016", Qt::Key_Return));

        QCOMPARE(lists.labels(), QStringList({"a", "cs.example.net:27016", "c"}));
        QCOMPARE(lists.infoRows(), lists.labels());
        for (int column = 1; column < COLUMN_COUNT; ++column)
            QCOMPARE(lists.model.cellText(1, column), std::string());
        QCOMPARE(selectedRows(lists.main), QList<int>{1});

        const auto& record = lists.servers.sharedEntry(1);
        QVERIFY(record != lists.records[1]);
        QVERIFY(record->address.empty() && record->status == ServerStatus::Unqueried &&
                record->autoMinPlayers == 0);
        QCOMPARE(old.address, std::string("b"));
        QCOMPARE(old.ping, 47);
        QCOMPARE(old.map, std::string("de_dust2"));
        QCOMPARE(lists.servers.sharedEntry(0), lists.records[0]);
    }

    // Ending an edit with Esc keeps the text and leaves the selection as it was, so the
    // next command acts on the rows the user chose.
    void editingNeverChangesTheSelection() {
        Lists lists({"a", "b", "c", "d", "e"});
        QVERIFY(lists.show());
        lists.select({0, 2, 4});

        editSelectedRow(lists.ctx);
        QVERIFY(lists.editor(0));
        QCOMPARE(selectedRows(lists.main), QList<int>({0, 2, 4}));
        QTest::keyClick(lists.editor(0), Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return !lists.labelEditActive; }));
        QVERIFY(!lists.editor(0));
        QCOMPARE(lists.labels(), QStringList({"a", "b", "c", "d", "e"}));
        QCOMPARE(selectedRows(lists.main), QList<int>({0, 2, 4}));

        orvane::deleteSelectedRows(lists.ctx);
        QCOMPARE(lists.labels(), QStringList({"b", "d"}));
        QCOMPARE(lists.infoRows(), QStringList({"b", "d"}));
    }

    void editingToEmptyRemovesTheRow() {
        Lists lists({"a", "b", "c"});
        QVERIFY(lists.show());
        lists.main.editLabel(1);
        QVERIFY(lists.typeAndEnd(1, "", Qt::Key_Return));
        QCOMPARE(lists.labels(), QStringList({"a", "c"}));
        QCOMPARE(lists.infoRows(), QStringList({"a", "c"}));
        QCOMPARE(lists.servers.sharedEntry(1), lists.records[2]);
    }

    void typedTextIsCutTo63Bytes() {
        Lists lists({"a"});
        QVERIFY(lists.show());
        lists.main.editLabel(0);
        QVERIFY(lists.typeAndEnd(0, QString(70, 'x'), Qt::Key_Return));
        QCOMPARE(lists.servers.label(0), std::string(63, 'x'));
        QCOMPARE(lists.infoRows(), QStringList{QString(63, 'x')});
    }

    // "Local" rows belong to discovery; the test is byte for byte.
    void localRowsRefuseTheEdit_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Local") << "Local" << false;
        QTest::newRow("local") << "local" << true;
        QTest::newRow("Local with a space") << "Local " << true;
    }
    void localRowsRefuseTheEdit() {
        QFETCH(QString, label);
        QFETCH(bool, opens);
        Lists lists({label});
        QVERIFY(lists.show());
        lists.select({0});
        editSelectedRow(lists.ctx);
        QCOMPARE(lists.editor(0) != nullptr, opens);
        QCOMPARE(lists.labelEditActive, opens);
        if (!opens) {
            // An edit end that reaches a "Local" row anyway changes nothing.
            finishRowEdit(lists.ctx, 0, "10.0.0.1");
            QCOMPARE(lists.labels(), QStringList({"Local"}));
            QCOMPARE(lists.servers.sharedEntry(0), lists.records[0]);
        }
    }

    void editSelectedRowWithoutSelectionDoesNothing() {
        Lists lists({"a", "b"});
        QVERIFY(lists.show());
        editSelectedRow(lists.ctx);
        QVERIFY(!lists.editor(0) && !lists.editor(1));
        QVERIFY(!lists.labelEditActive);
    }

    void deleteSelectedRows_data() {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("result");
        QTest::newRow("none") << QList<int>{} << QStringList{"a", "Local", "c", "d"};
        QTest::newRow("some, Local too") << QList<int>{1, 3} << QStringList{"a", "c"};
        QTest::newRow("a run and a single") << QList<int>{0, 1, 3} << QStringList{"c"};
        QTest::newRow("all") << QList<int>{0, 1, 2, 3} << QStringList{};
    }
    void deleteSelectedRows() {
        QFETCH(QList<int>, selected);
        Lists lists({"a", "Local", "c", "d"});
        lists.select(selected);
        orvane::deleteSelectedRows(lists.ctx);
        QTEST(lists.labels(), "result");
        QTEST(lists.infoRows(), "result");
        QVERIFY(lists.main.selectedRowNumbers().empty());
        for (int row = 0; row < lists.servers.count(); ++row)
            QCOMPARE(lists.servers.entry(row).address, lists.servers.label(row));
    }

    void selectAllRows() {
        Lists lists({"a", "b", "c"});
        orvane::selectAllRows(lists.ctx);
        QCOMPARE(selectedRows(lists.main), QList<int>({0, 1, 2}));
    }

    // Each run of selected rows moves by one, and the row it passes goes to its other side
    // with its record; the selection moves with the selected rows and the info window's
    // list shows the new order.
    void moveSelected_data() {
        QTest::addColumn<bool>("up");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("result");
        QTest::newRow("up: 2 and 5")
            << true << QList<int>{2, 5} << QStringList{"0", "2", "1", "3", "5", "4", "6"};
        QTest::newRow("up: run 3-4")
            << true << QList<int>{3, 4} << QStringList{"0", "1", "3", "4", "2", "5", "6"};
        QTest::newRow("up: last row")
            << true << QList<int>{6} << QStringList{"0", "1", "2", "3", "4", "6", "5"};
        QTest::newRow("up: all but the first") << true << QList<int>{1, 2, 3, 4, 5, 6}
                                               << QStringList{"1", "2", "3", "4", "5", "6", "0"};
        QTest::newRow("up: first row blocks") << true << QList<int>{0, 3} << seven();
        QTest::newRow("up: nothing selected") << true << QList<int>{} << seven();
        QTest::newRow("down: 1 and 4")
            << false << QList<int>{1, 4} << QStringList{"0", "2", "1", "3", "5", "4", "6"};
        QTest::newRow("down: run 2-3")
            << false << QList<int>{2, 3} << QStringList{"0", "1", "4", "2", "3", "5", "6"};
        QTest::newRow("down: first row")
            << false << QList<int>{0} << QStringList{"1", "0", "2", "3", "4", "5", "6"};
        QTest::newRow("down: all but the last") << false << QList<int>{0, 1, 2, 3, 4, 5}
                                                << QStringList{"6", "0", "1", "2", "3", "4", "5"};
        QTest::newRow("down: last row blocks") << false << QList<int>{3, 6} << seven();
    }
    void moveSelected() {
        QFETCH(bool, up);
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, result);
        Lists lists(seven());
        lists.select(selected);

        (up ? moveSelectedUp : moveSelectedDown)(lists.ctx);

        QCOMPARE(lists.labels(), result);
        QCOMPARE(lists.infoRows(), result);
        QList<int> nowSelected;
        for (int row = 0; row < result.size(); ++row) {
            const int original = result[row].toInt();
            QCOMPARE(lists.servers.sharedEntry(row), lists.records[std::size_t(original)]);
            if (selected.contains(original))
                nowSelected.append(row);
        }
        QCOMPARE(selectedRows(lists.main), nowSelected);
    }

    // The info window's row follows every Move command by one, within the list, whether
    // or not rows moved, and the info window's list selects that row and no other: with
    // none shown, a row the user had picked there is deselected.
    void infoServerIndexFollowsTheMove_data() {
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("up") << true << 2 << 1;
        QTest::newRow("up at the top") << true << 0 << 0;
        QTest::newRow("up, none shown") << true << -1 << -1;
        QTest::newRow("down") << false << 0 << 1;
        QTest::newRow("down at the bottom") << false << 2 << 2;
        QTest::newRow("down, none shown") << false << -1 << 0;
    }
    void infoServerIndexFollowsTheMove() {
        QFETCH(bool, up);
        QFETCH(int, before);
        QFETCH(int, after);
        QTemporaryDir folder;
        Program program(folder.path().toStdString());
        for (const char* label : {"a", "b", "c"})
            program.servers().append(label, nullptr);
        program.state.infoServerIndex = before;
        program.infoServerList().setRowSelected(1, true);

        (up ? program.actions().moveUp : program.actions().moveDown)->trigger();

        QCOMPARE(program.state.infoServerIndex, after);
        QCOMPARE(selectedRows(program.infoServerList()),
                 after == -1 ? QList<int>{} : QList<int>{after});
        QCOMPARE(shownRows(program.infoServerList()), QStringList({"a", "b", "c"}));
    }

    // With the selected server moving, the info window stays on it.
    void infoWindowStaysOnTheMovedServer() {
        QTemporaryDir folder;
        Program program(folder.path().toStdString());
        for (const char* label : {"a", "b", "c"})
            program.servers().append(label, nullptr);
        program.mainList().setRowSelected(1, true);
        program.state.infoServerIndex = 1;
        program.infoServerList().setRowSelected(1, true);

        program.actions().moveDown->trigger();
        QCOMPARE(shownRows(program.infoServerList()), QStringList({"a", "c", "b"}));
        QCOMPARE(program.state.infoServerIndex, 2);
        QCOMPARE(selectedRows(program.infoServerList()), QList<int>{2});
        QCOMPARE(selectedRows(program.mainList()), QList<int>{2});

        program.actions().moveUp->trigger();
        QCOMPARE(shownRows(program.infoServerList()), QStringList({"a", "b", "c"}));
        QCOMPARE(program.state.infoServerIndex, 1);
        QCOMPARE(selectedRows(program.infoServerList()), QList<int>{1});
    }

    // Rows must not be added or removed under an open edit: its end would then act on a
    // row that is gone or was never meant.
    void rowOperationsFinishAnOpenEditFirst() {
        Lists lists({"a", "b", "c"});
        QVERIFY(lists.show());
        lists.select({1});
        editSelectedRow(lists.ctx);
        QVERIFY(lists.editor(1));
        lists.editor(1)->clear();
        orvane::deleteSelectedRows(lists.ctx);
        // The emptied edit removed its row; nothing else was selected.
        QCOMPARE(lists.labels(), QStringList({"a", "c"}));
        QCOMPARE(lists.infoRows(), QStringList({"a", "c"}));

        lists.main.editLabel(1);
        QVERIFY(lists.editor(1));
        lists.editor(1)->setText("d");
        orvane::addServerRow(lists.ctx);
        QCOMPARE(lists.labels(), QStringList({"a", "d", ""}));
        QVERIFY(lists.editor(2));
        QVERIFY(lists.labelEditActive);
    }
};

QTEST_MAIN(EntryEditingTest)
#include "tst_entryediting.moc"

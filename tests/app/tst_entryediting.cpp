#include "app/entryediting.h"
#include "core/serverentry.h"
#include "listview/listview.h"
#include "store/columns.h"
#include "store/settings.h"

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace orvane;

namespace {

const QList<int> ALL_COLUMNS = {0, 1, 2, 3, 4, 5, 6, 7};

// The main list with the given logical columns in their order, its one-column mirror in
// the info window, and the state the row operations share. Every row gets a record whose
// address is its label, so a record can be told apart from the row it sits in.
struct Lists {
    ListView main;
    ListView info;
    Settings settings;
    bool labelEditActive = false;
    int infoServerIndex = 0;
    std::vector<std::shared_ptr<ServerEntry>> records;
    std::vector<int> redrawn;
    EntryEditingContext ctx{main,
                            info,
                            settings,
                            labelEditActive,
                            infoServerIndex,
                            [this](int logical) { return columnOf(logical); },
                            [this](int row) { redrawn.push_back(row); }};

    explicit Lists(const QStringList& labels, const QList<int>& columns = ALL_COLUMNS) {
        for (const int logical : columns)
            main.insertColumn(main.listModel()->columnCount(),
                              std::string(COLUMN_HEADERS[std::size_t(logical)]), 60);
        info.insertColumn(0, "Server", 100);
        for (const QString& label : labels) {
            auto record = std::make_shared<ServerEntry>();
            record->address = label.toStdString();
            record->status = "47";
            record->autoMinPlayers = 3;
            records.push_back(record);
            const int row = main.listModel()->rowCount();
            main.listModel()->insertListRow(row, label.toStdString(), record);
            info.listModel()->insertListRow(row, label.toStdString());
        }
        installLabelEditHooks(ctx);
    }

    int columnOf(int logical) const {
        for (int position = 1; position < main.listModel()->columnCount(); ++position)
            if (main.listModel()->columnHeader(position) == COLUMN_HEADERS[std::size_t(logical)])
                return position;
        return -1;
    }

    bool show() {
        main.show();
        return QTest::qWaitForWindowExposed(&main);
    }

    QLineEdit* editor(int row) const {
        return qobject_cast<QLineEdit*>(main.indexWidget(main.listModel()->index(row, 0)));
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

    QList<int> selectedRows() const {
        QList<int> rows;
        for (int row = 0; row < main.listModel()->rowCount(); ++row)
            if (main.isRowSelected(row))
                rows.append(row);
        return rows;
    }
};

QStringList labels(const ListView& list) {
    QStringList texts;
    for (int row = 0; row < list.listModel()->rowCount(); ++row)
        texts.append(QString::fromStdString(list.listModel()->itemText(row, 0)));
    return texts;
}

QStringList seven() {
    return {"0", "1", "2", "3", "4", "5", "6"};
}

} // namespace

class EntryEditingTest : public QObject {
    Q_OBJECT
private slots:
    // A new row opens its edit where ADDTOEND puts it; the text in the field when the edit
    // ends is applied, Esc included, and an empty one takes the row out of both lists.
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
        lists.settings.ADDTOEND = addToEnd;
        QVERIFY(lists.show());

        orvane::addServerRow(lists.ctx);
        const int row = addToEnd ? 2 : 0;
        QCOMPARE(labels(lists.main),
                 addToEnd ? QStringList({"a", "b", ""}) : QStringList({"", "a", "b"}));
        QCOMPARE(labels(lists.info), labels(lists.main));
        const auto record = lists.main.listModel()->rowEntry(row);
        QVERIFY(record && record->address.empty() && record->status.empty());
        QVERIFY(lists.labelEditActive);
        QVERIFY(lists.editor(row));

        QVERIFY(lists.typeAndEnd(row, typed, key));
        QTEST(labels(lists.main), "result");
        QTEST(labels(lists.info), "result");
    }

    // An edit to another text starts the row over as a new server: cells emptied, the
    // animation's cells without a picture, and a new record, while a worker still holding
    // the old one keeps it as it was.
    void editingStartsTheServerOver_data() {
        QTest::addColumn<int>("animIcons");
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<QList<int>>("clearedImages"); // positions
        QTest::newRow("animated") << 1 << ALL_COLUMNS << QList<int>{0, 1, 5};
        // Position 5 is the Ping column here: a fixed position would clear the wrong cell.
        QTest::newRow("animated, players hidden")
            << 1 << QList<int>{0, 1, 2, 3, 4, 6, 7} << QList<int>{0, 1};
        QTest::newRow("still icons") << 0 << ALL_COLUMNS << QList<int>{};
    }
    void editingStartsTheServerOver() {
        QFETCH(int, animIcons);
        QFETCH(QList<int>, columns);
        QFETCH(QList<int>, clearedImages);
        Lists lists({"a", "b", "c"}, columns);
        lists.settings.ANIMICONS = animIcons;
        ListModel& model = *lists.main.listModel();
        const int columnCount = model.columnCount();
        for (int column = 0; column < columnCount; ++column) {
            model.setItemText(1, column, "old");
            model.setCellImage(1, column, 4);
        }
        QVERIFY(lists.show());
        lists.select({1});

        editSelectedRow(lists.ctx);
        QVERIFY(lists.typeAndEnd(1, "cs.example.net:27016", Qt::Key_Return));

        QCOMPARE(labels(lists.main), QStringList({"a", "cs.example.net:27016", "c"}));
        QCOMPARE(labels(lists.info), labels(lists.main));
        for (int column = 1; column < columnCount; ++column)
            QCOMPARE(model.itemText(1, column), std::string());
        for (int column = 0; column < columnCount; ++column)
            QCOMPARE(model.cellImage(1, column), clearedImages.contains(column) ? 0 : 4);

        const auto record = model.rowEntry(1);
        QVERIFY(record && record != lists.records[1]);
        QVERIFY(record->address.empty() && record->status.empty() && record->autoMinPlayers == 0);
        QCOMPARE(lists.records[1]->address, std::string("b"));
        QCOMPARE(lists.records[1]->status, std::string("47"));
        QCOMPARE(model.rowEntry(0), lists.records[0]);
    }

    void editingToEmptyRemovesTheRow() {
        Lists lists({"a", "b", "c"});
        QVERIFY(lists.show());
        lists.main.editLabel(1);
        QVERIFY(lists.typeAndEnd(1, "", Qt::Key_Return));
        QCOMPARE(labels(lists.main), QStringList({"a", "c"}));
        QCOMPARE(labels(lists.info), QStringList({"a", "c"}));
        QCOMPARE(lists.main.listModel()->rowEntry(1), lists.records[2]);
    }

    void typedTextIsCutTo63Bytes() {
        Lists lists({"a"});
        QVERIFY(lists.show());
        lists.main.editLabel(0);
        QVERIFY(lists.typeAndEnd(0, QString(70, 'x'), Qt::Key_Return));
        QCOMPARE(lists.main.listModel()->itemText(0, 0), std::string(63, 'x'));
        QCOMPARE(lists.info.listModel()->itemText(0, 0), std::string(63, 'x'));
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
            QCOMPARE(labels(lists.main), QStringList({"Local"}));
            QCOMPARE(lists.main.listModel()->rowEntry(0), lists.records[0]);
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
        QTest::newRow("all") << QList<int>{0, 1, 2, 3} << QStringList{};
    }
    void deleteSelectedRows() {
        QFETCH(QList<int>, selected);
        Lists lists({"a", "Local", "c", "d"});
        lists.select(selected);
        orvane::deleteSelectedRows(lists.ctx);
        QTEST(labels(lists.main), "result");
        QTEST(labels(lists.info), "result");
        for (int row = 0; row < lists.main.listModel()->rowCount(); ++row)
            QCOMPARE(lists.main.listModel()->rowEntry(row)->address,
                     lists.main.listModel()->itemText(row, 0));
    }

    void selectAllRows() {
        Lists lists({"a", "b", "c"});
        orvane::selectAllRows(lists.ctx);
        QCOMPARE(lists.selectedRows(), QList<int>({0, 1, 2}));
    }

    // Each run of selected rows moves by one, and the row it passes goes to its other side
    // with its record and is redrawn; the selected rows keep their selection and the info
    // window's list follows.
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

        (up ? moveUpCommand : moveDownCommand)(lists.ctx);

        QCOMPARE(labels(lists.main), result);
        QCOMPARE(labels(lists.info), result);
        std::set<int> moved;
        QList<int> nowSelected;
        for (int row = 0; row < result.size(); ++row) {
            const int original = result[row].toInt();
            QCOMPARE(lists.main.listModel()->rowEntry(row), lists.records[std::size_t(original)]);
            if (selected.contains(original))
                nowSelected.append(row);
            else if (original != row)
                moved.insert(row);
        }
        QCOMPARE(lists.selectedRows(), nowSelected);
        QCOMPARE(std::set<int>(lists.redrawn.begin(), lists.redrawn.end()), moved);
        QCOMPARE(lists.redrawn.size(), moved.size());
    }

    // The info window's row follows every Move command by one, within its list, whether or
    // not rows moved.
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
        Lists lists({"a", "b", "c"});
        lists.infoServerIndex = before;
        lists.info.setRowSelected(1, true);
        (up ? moveUpCommand : moveDownCommand)(lists.ctx);
        QCOMPARE(lists.infoServerIndex, after);
        QList<int> infoSelected;
        for (int row = 0; row < 3; ++row)
            if (lists.info.isRowSelected(row))
                infoSelected.append(row);
        QCOMPARE(infoSelected, after == -1 ? QList<int>{} : QList<int>{after});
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
        QCOMPARE(labels(lists.main), QStringList({"a", "c"}));
        QCOMPARE(labels(lists.info), QStringList({"a", "c"}));

        lists.main.editLabel(1);
        QVERIFY(lists.editor(1));
        lists.editor(1)->setText("d");
        orvane::addServerRow(lists.ctx);
        QCOMPARE(labels(lists.main), QStringList({"a", "d", ""}));
        QVERIFY(lists.editor(2));
        QVERIFY(lists.labelEditActive);
    }
};

QTEST_MAIN(EntryEditingTest)
#include "tst_entryediting.moc"

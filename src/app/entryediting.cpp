#include "entryediting.h"

#include "core/serverentry.h"
#include "listview/displaytext.h"
#include "listview/listview.h"
#include "store/columns.h"
#include "store/settings.h"

#include <QAbstractItemDelegate>

#include <memory>
#include <optional>
#include <string>

namespace orvane {

namespace {

// A label lives in a 64-character field; the info window's list reads up to 127.
constexpr std::size_t LABEL_MAX = 63;
constexpr std::size_t INFO_LABEL_MAX = 127;
constexpr int NO_IMAGE = 0;

bool rowIsLocal(const ListModel& list, int row) {
    return fitEntryText(list.itemText(row, 0)) == LOCAL_LABEL;
}

// Ends a label edit that is still open, as a click elsewhere would, so that its text is
// applied before rows are added, removed or moved. Left open, the edit would be closed
// from inside the removal of its own row, and an empty field would then remove a second
// row; or it would end later on a row index that names another server by then.
void endOpenLabelEdit(ListView& list) {
    const ListModel& model = *list.listModel();
    for (int row = 0; row < model.rowCount(); ++row)
        if (QWidget* editor = list.indexWidget(model.index(row, 0))) {
            emit list.itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
            return;
        }
}

void focusMainList(EntryEditingContext& ctx) {
    endOpenLabelEdit(ctx.mainList);
    ctx.mainList.setFocus();
}

// A row lifted out of the list during a move.
struct CarriedRow {
    std::string text;
    std::shared_ptr<ServerEntry> entry;
};

CarriedRow takeRow(ListModel& list, int row) {
    CarriedRow carried{fitEntryText(list.itemText(row, 0)), list.rowEntry(row)};
    list.deleteListRow(row);
    return carried;
}

// The other cells were dropped with the row; they are rebuilt from its record.
void putRow(EntryEditingContext& ctx, int row, CarriedRow carried) {
    ctx.mainList.listModel()->insertListRow(row, carried.text, std::move(carried.entry));
    ctx.redrawRow(row);
}

} // namespace

void installLabelEditHooks(EntryEditingContext& ctx) {
    ctx.mainList.beginLabelEdit = [&ctx](int row) { return beginRowEdit(ctx, row); };
    ctx.mainList.labelEditEnded = [&ctx](int row, const QString& text) {
        finishRowEdit(ctx, row, text);
    };
}

void addServerRow(EntryEditingContext& ctx) {
    // An open edit may still remove its row; the position is taken after it.
    endOpenLabelEdit(ctx.mainList);
    ListModel& main = *ctx.mainList.listModel();
    const int row = ctx.settings.ADDTOEND ? main.rowCount() : 0;
    main.insertListRow(row, {}, std::make_shared<ServerEntry>());
    ctx.infoList.listModel()->insertListRow(row, {});
    ctx.mainList.setFocus();
    ctx.mainList.editLabel(row);
}

void editSelectedRow(EntryEditingContext& ctx) {
    focusMainList(ctx);
    const int row = ctx.mainList.firstSelectedRow();
    if (row >= 0)
        ctx.mainList.editLabel(row);
}

bool beginRowEdit(EntryEditingContext& ctx, int row) {
    // Discovery owns "Local" rows: their label is not an address the user could change.
    if (rowIsLocal(*ctx.mainList.listModel(), row))
        return false;
    ctx.labelEditActive = true;
    return true;
}

void finishRowEdit(EntryEditingContext& ctx, int row, const QString& fieldText) {
    ctx.labelEditActive = false;
    ListModel& main = *ctx.mainList.listModel();
    if (row < 0 || row >= main.rowCount() || rowIsLocal(main, row))
        return;

    const std::string text = typedText(fieldText, LABEL_MAX);
    main.setItemText(row, 0, text);
    for (int column = 1; column < COLUMN_COUNT; ++column)
        main.setItemText(row, column, {});
    if (ctx.settings.ANIMICONS) {
        main.setCellImage(row, 0, NO_IMAGE);
        for (const int logical : {COLUMN_IP_PORT, COLUMN_PLAYERS}) {
            const int column = ctx.columnOf(logical);
            if (column >= 0)
                main.setCellImage(row, column, NO_IMAGE);
        }
    }
    // A worker may still hold the old record and store a late reply of the old server
    // into it. Clearing that record in place would let the reply land in the new one;
    // a fresh record leaves the worker writing into a record no row shows.
    main.setRowEntry(row, std::make_shared<ServerEntry>());

    if (text.empty()) {
        main.deleteListRow(row);
        ctx.infoList.listModel()->deleteListRow(row);
    } else {
        ctx.infoList.listModel()->setItemText(row, 0, text);
    }
}

void deleteSelectedRows(EntryEditingContext& ctx) {
    endOpenLabelEdit(ctx.mainList);
    ListModel& main = *ctx.mainList.listModel();
    ListModel& info = *ctx.infoList.listModel();
    // From the last row, so the rows still to visit keep their indices. A worker holding
    // a removed row's record keeps it alive until it is done.
    for (int row = main.rowCount() - 1; row >= 0; --row)
        if (ctx.mainList.isRowSelected(row)) {
            main.deleteListRow(row);
            info.deleteListRow(row);
        }
}

void selectAllRows(EntryEditingContext& ctx) {
    ctx.mainList.selectAllRows();
}

// The selected rows stay where they are in the model, so they keep their selection;
// only the unselected row passed over is lifted out and put back on the other side.
void moveSelectedUp(EntryEditingContext& ctx) {
    focusMainList(ctx);
    ListModel& main = *ctx.mainList.listModel();
    const int count = main.rowCount();
    std::optional<CarriedRow> carried;
    for (int i = 0; i < count;) {
        if (i < main.rowCount() && ctx.mainList.isRowSelected(i)) {
            if (i == 0)
                return;
            if (carried)
                ++i;
            else
                carried = takeRow(main, i - 1); // i now names the row after this one
        } else if (carried) {
            putRow(ctx, i, std::move(*carried));
            carried.reset();
        } else {
            ++i;
        }
    }
}

void moveSelectedDown(EntryEditingContext& ctx) {
    focusMainList(ctx);
    ListModel& main = *ctx.mainList.listModel();
    std::optional<CarriedRow> carried;
    // i == -1 is the walk running past row 0, where a carried row still has to go back.
    for (int i = main.rowCount() - 1; i >= -1;) {
        if (i >= 0 && ctx.mainList.isRowSelected(i)) {
            if (i == main.rowCount() - 1)
                return;
            if (!carried)
                carried = takeRow(main, i + 1);
            --i;
        } else if (carried) {
            putRow(ctx, i + 1, std::move(*carried));
            carried.reset();
        } else {
            --i;
        }
    }
}

void moveUpCommand(EntryEditingContext& ctx) {
    moveSelectedUp(ctx);
    if (ctx.infoServerIndex > 0)
        --ctx.infoServerIndex;
    refreshInfoServerList(ctx);
}

void moveDownCommand(EntryEditingContext& ctx) {
    moveSelectedDown(ctx);
    if (ctx.infoServerIndex < ctx.infoList.listModel()->rowCount() - 1)
        ++ctx.infoServerIndex;
    refreshInfoServerList(ctx);
}

void refreshInfoServerList(EntryEditingContext& ctx) {
    const ListModel& main = *ctx.mainList.listModel();
    ListModel& info = *ctx.infoList.listModel();
    const int count = info.rowCount();
    info.deleteAllRows();
    for (int row = 0; row < count; ++row)
        info.insertListRow(row, main.itemText(row, 0).substr(0, INFO_LABEL_MAX));
    if (ctx.infoServerIndex != -1)
        ctx.infoList.setRowSelected(ctx.infoServerIndex, true);
}

} // namespace orvane

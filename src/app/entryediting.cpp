#include "entryediting.h"

#include "core/serverentry.h"
#include "listview/displaytext.h"
#include "listview/listview.h"
#include "servers/serverlist.h"
#include "store/settings.h"

#include <QAbstractItemDelegate>

#include <memory>
#include <string>
#include <vector>

namespace orvane {

namespace {

// A label lives in a 64-character field.
constexpr std::size_t LABEL_MAX = 63;

bool rowIsLocal(const ServerList& servers, int row) {
    return servers.contains(row) && fitEntryText(servers.label(row)) == LOCAL_LABEL;
}

// Ends a label edit that is still open, as a click elsewhere would, so that its text is
// applied before rows are added, removed or moved. Left open, the edit would be closed
// from inside the removal of its own row, and an empty field would then remove a second
// row; or it would end later on a row index that names another server by then.
void endOpenLabelEdit(ListView& list) {
    if (!list.isEditing())
        return;
    const QModelIndex current = list.currentIndex();
    if (QWidget* editor = list.indexWidget(list.model()->index(current.row(), 0)))
        emit list.itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void focusMainList(EntryEditingContext& ctx) {
    endOpenLabelEdit(ctx.mainList);
    ctx.mainList.setFocus();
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
    const int row = ctx.settings.addToEnd ? ctx.servers.count() : 0;
    ctx.servers.insert(row, {}, std::make_shared<ServerEntry>());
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
    if (rowIsLocal(ctx.servers, row))
        return false;
    ctx.labelEditActive = true;
    return true;
}

void finishRowEdit(EntryEditingContext& ctx, int row, const QString& fieldText) {
    ctx.labelEditActive = false;
    if (!ctx.servers.contains(row) || rowIsLocal(ctx.servers, row))
        return;
    std::string text = typedText(fieldText, LABEL_MAX);
    if (text.empty()) {
        ctx.servers.remove(row);
        return;
    }
    // A worker may still hold the old record and a late reply of the old server may
    // still come: a fresh record leaves that reply with a record no row shows.
    ctx.servers.replace(row, std::move(text), std::make_shared<ServerEntry>());
}

void deleteSelectedRows(EntryEditingContext& ctx) {
    endOpenLabelEdit(ctx.mainList);
    // A run of neighbours goes in one step, so deleting every row of a long list is one
    // step too. A worker holding a removed row's record keeps it alive until it is done.
    ctx.servers.removeRows(ctx.mainList.selectedRowNumbers());
}

void selectAllRows(EntryEditingContext& ctx) {
    ctx.mainList.selectAllRows();
}

void moveSelectedUp(EntryEditingContext& ctx) {
    focusMainList(ctx);
    const auto runs = runsOfRows(ctx.mainList.selectedRowNumbers());
    if (runs.empty() || runs.front().first == 0)
        return;
    for (const auto& [first, last] : runs)
        ctx.servers.move(first - 1, last);
}

void moveSelectedDown(EntryEditingContext& ctx) {
    focusMainList(ctx);
    const auto runs = runsOfRows(ctx.mainList.selectedRowNumbers());
    if (runs.empty() || runs.back().second == ctx.servers.count() - 1)
        return;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        ctx.servers.move(run->second + 1, run->first);
}

} // namespace orvane

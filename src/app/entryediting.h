#pragma once

#include <QString>

namespace orvane {

class ListView;
class ServerList;
struct Settings;

// What the row operations of the server list act on: the store of servers and the main
// list that shows them, whose selection the operations read and never change.
struct EntryEditingContext {
    ServerList& servers;
    ListView& mainList;
    Settings& settings;
    // True while a label is being edited in place: no refresh starts meanwhile.
    bool& labelEditActive;
};

// Routes the main list's label edits through beginRowEdit and finishRowEdit. The
// context must outlive the list.
void installLabelEditHooks(EntryEditingContext& ctx);

// Adds a row with a new, empty record at the end or the top (ADDTOEND) and opens its
// label edit.
void addServerRow(EntryEditingContext& ctx);
// Opens the label edit of the first selected row, if any.
void editSelectedRow(EntryEditingContext& ctx);

// An edit is about to open: false refuses it ("Local" rows).
bool beginRowEdit(EntryEditingContext& ctx, int row);
// An edit ended, however it ended; `fieldText` is what the field held then, and it is
// applied (Esc does not undo). An empty text removes the row; any other gives the row a
// new, empty record, which waits for its address like a new row.
void finishRowEdit(EntryEditingContext& ctx, int row, const QString& fieldText);

void deleteSelectedRows(EntryEditingContext& ctx);
void selectAllRows(EntryEditingContext& ctx);

// Each run of selected rows moves by one; the unselected neighbour it passes goes to its
// other side, so the selection moves with the rows. Nothing moves when the selection
// touches the end it moves towards.
void moveSelectedUp(EntryEditingContext& ctx);
void moveSelectedDown(EntryEditingContext& ctx);

} // namespace orvane

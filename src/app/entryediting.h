#pragma once

#include <QString>

#include <functional>

namespace orvane {

class ListView;
struct Settings;

// What the row operations of the main server list act on. The server info window's
// server list has one column and mirrors the main list's labels row for row.
struct EntryEditingContext {
    ListView& mainList;
    ListView& infoList;
    Settings& settings;
    // True while a label is being edited in place: no refresh starts meanwhile.
    bool& labelEditActive;
    // The main-list row the server info window shows, or -1.
    int& infoServerIndex;
    // The current position of a logical column in the main list, -1 while it is hidden.
    std::function<int(int logical)> columnOf;
    // Rewrites every cell of a main-list row from its record.
    std::function<void(int row)> redrawRow;
};

// Routes the main list's label edits through beginRowEdit and finishRowEdit. The
// context must outlive the list.
void installLabelEditHooks(EntryEditingContext& ctx);

// Adds a row with a new, zeroed record at the end or the top (ADDTOEND) of both lists and
// opens its label edit.
void addServerRow(EntryEditingContext& ctx);
// Opens the label edit of the first selected row, if any.
void editSelectedRow(EntryEditingContext& ctx);

// An edit is about to open: false refuses it ("Local" rows).
bool beginRowEdit(EntryEditingContext& ctx, int row);
// An edit ended, however it ended; `fieldText` is what the field held then, and it is
// applied (Esc does not undo). An empty text removes the row.
void finishRowEdit(EntryEditingContext& ctx, int row, const QString& fieldText);

void deleteSelectedRows(EntryEditingContext& ctx);
void selectAllRows(EntryEditingContext& ctx);

// Each run of selected rows moves by one; the unselected neighbour it passes goes to its
// other side. Nothing moves when the selection touches the end it moves towards.
void moveSelectedUp(EntryEditingContext& ctx);
void moveSelectedDown(EntryEditingContext& ctx);

// The Move commands: the move, then the server info window follows.
void moveUpCommand(EntryEditingContext& ctx);
void moveDownCommand(EntryEditingContext& ctx);

// Rewrites the info window's server list from the main list's labels and selects the
// row the info window shows.
void refreshInfoServerList(EntryEditingContext& ctx);

} // namespace orvane

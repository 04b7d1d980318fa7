#pragma once

#include "store/columns.h"

#include <functional>
#include <string_view>

namespace orvane {

class ListView;

// The columns of the main server list. Only the shown logical columns stand in the list,
// in logical order, so a logical column's position changes as others come and go; the
// header text is what identifies a column at a position.

// The logical column (0..7) whose header is `header`, or -1.
int logicalColumnOf(std::string_view header);

// The position (1..7) of a logical column, or -1 when it is not in the list. Position 0
// is never examined: callers address COLUMN_ADDRESS as position 0 directly.
int listColumnOf(const ListView& view, int logical);

// Shows or hides one logical column. A column that comes back takes its logical place
// between its shown neighbours, with its stored width and empty cells, and then every row
// is redrawn through `redrawAll` so the new cells are filled. Hiding leaves the stored
// width alone and redraws nothing.
void setColumnShown(ListView& view, ColumnTable& table, int logical, bool shown,
                    const std::function<void()>& redrawAll);

// Reads the on-screen widths back into the table; a width outside 5..1600 is stored as the
// column's default (it stays on screen as it is). Does nothing while applyColumnWidths runs.
void captureColumnWidths(const ListView& view, ColumnTable& table);

// Sets the on-screen widths from the table.
void applyColumnWidths(ListView& view, ColumnTable& table);

// True only while applyColumnWidths runs.
bool widthsBeingApplied();

} // namespace orvane

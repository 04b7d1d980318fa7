#pragma once

#include "store/columns.h"

namespace orvane {

class ListView;

// The columns of the main server list. The list's model has every logical column, in
// logical order; the header hides the ones switched off, so a shown column always stands
// between its shown neighbours.

// The position (1..7) of a shown logical column among the shown columns, or -1 when it is
// hidden. Position 0 is always COLUMN_ADDRESS.
int listColumnOf(const ListView& view, int logical);

// Shows or hides one logical column. A column that comes back takes its stored width;
// hiding leaves the stored width alone.
void setColumnShown(ListView& view, ColumnTable& table, int logical, bool shown);

// Reads the on-screen widths back into the table; a width outside 5..1600 is stored as the
// column's default (it stays on screen as it is).
void captureColumnWidths(const ListView& view, ColumnTable& table);

// Sets the on-screen widths of the shown columns from the table, without reporting them
// as the user's.
void applyColumnWidths(ListView& view, ColumnTable& table);

} // namespace orvane

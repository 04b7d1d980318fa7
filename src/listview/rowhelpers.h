#pragma once

#include <cstddef>
#include <string>

namespace orvane {

class ListView;

// A cell is read back into 128 bytes: at most 127 characters of it take part in a lookup.
constexpr std::size_t ROW_TEXT_LOOKUP_MAX = 127;

// The first row from `start` on whose cell at position `column` equals `text` exactly
// (bytes, case-sensitive), or -1. A start below 0 or above 100000 counts as 0. A text
// longer than 127 characters never matches; a cell longer than that is compared by its
// first 127.
int findRowByText(const ListView& view, int column, int start, const std::string& text);

// The selected rows of a list as text: a line "CELL0 CELL1 CELL2" a row, in order, cells 0
// and 1 cut to 31 bytes and cell 2 to 63 (a cell the list lacks is empty, so a two-column
// row ends with a blank), lines joined by "\r\n". Rows are taken until the text is longer
// than 10112 bytes. Empty when no row is selected.
std::string selectedRowsText(const ListView& list);

// Puts selectedRowsText on the clipboard; with no row selected the clipboard keeps what it
// held. True when it was replaced.
bool copySelectedRows(const ListView& list);

} // namespace orvane

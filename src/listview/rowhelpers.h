#pragma once

#include "core/serverentry.h"

#include <memory>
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

// The record a row of the main server list carries, or none when the row does not exist.
std::shared_ptr<ServerEntry> entryOfRow(const ListView& view, int row);

// The record any list's row carries, or none when the row does not exist.
std::shared_ptr<ServerEntry> rowData(const ListView& view, int row);

// Attaches a record to a row; false when the row does not exist.
bool setRowData(ListView& view, int row, std::shared_ptr<ServerEntry> entry);

} // namespace orvane

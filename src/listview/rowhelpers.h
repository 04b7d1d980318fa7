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

} // namespace orvane

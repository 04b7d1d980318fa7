#pragma once

#include "listview.h"

#include <string>
#include <utility>
#include <vector>

namespace orvane {

// Builds a fixed list's columns: removes its rows and columns, then inserts the given
// headers with their widths in pixels, left to right.
void createColumns(ListView& list, const std::vector<std::pair<std::string, int>>& columns);

} // namespace orvane

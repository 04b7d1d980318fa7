/*
 * Checks stored column widths against the pixel bounds; an out-of-range width is overwritten with
 * that column's default, so the repaired value is what gets saved.
 */
#include "columns.h"

namespace orvane {

int checkColumnWidth(int& width, int logical) {
    if (width < COLUMN_WIDTH_MIN || width > COLUMN_WIDTH_MAX)
        width = COLUMN_INFO[static_cast<std::size_t>(logical)].defaultWidth;
    return width;
}

int storedColumnWidth(ColumnTable& columnTable, int logical) {
    return checkColumnWidth(columnTable[static_cast<std::size_t>(logical)].width, logical);
}

} // namespace orvane

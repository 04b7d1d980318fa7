/*
 * Keeps the server list's header in step with a ColumnTable: which logical columns are shown, and
 * their widths. The header's hidden state decides what is on screen. Every width or visibility
 * change here runs inside setWidthsQuietly, so the header's resize reports are not taken as the
 * user's rearrangement.
 */
#include "listview/columns.h"
#include "listview/listview.h"

#include <QHeaderView>

namespace orvane {

namespace {

bool isShown(const ListView& view, int logical) {
    return !view.horizontalHeader()->isSectionHidden(logical);
}

} // namespace

// Counts the shown columns with a lower logical number; for example, logical 4 with columns 1 and
// 3 hidden gives position 2.
int listColumnOf(const ListView& view, int logical) {
    if (logical <= COLUMN_ADDRESS || logical >= COLUMN_COUNT || !isShown(view, logical))
        return -1;
    int position = 0;
    for (int k = 0; k < logical; ++k)
        position += isShown(view, k) ? 1 : 0;
    return position;
}

void setColumnShown(ListView& view, ColumnTable& table, int logical, bool shown) {
    // Columns the model does not have are ignored as well.
    if (logical < 0 || logical >= COLUMN_COUNT || logical >= view.model()->columnCount())
        return;
    QHeaderView& header = *view.horizontalHeader();
    // The header reports a hidden or shown section as resized; neither is the user's
    // choice of a width.
    if (!shown) {
        // COLUMN_ADDRESS is never hidden.
        if (logical != COLUMN_ADDRESS)
            view.setWidthsQuietly([&] { header.hideSection(logical); });
        return;
    }
    // A column already on screen keeps its current width.
    if (!header.isSectionHidden(logical))
        return;
    view.setWidthsQuietly([&] {
        header.showSection(logical);
        header.resizeSection(logical, storedColumnWidth(table, logical));
    });
}

void captureColumnWidths(const ListView& view, ColumnTable& table) {
    for (int k = 0; k < COLUMN_COUNT; ++k) {
        // Only a column that both the table and the header show is read from the screen; the
        // others keep their stored width, passed through storedColumnWidth as applyColumnWidths
        // does.
        if (k == COLUMN_ADDRESS || (table[std::size_t(k)].shown && isShown(view, k))) {
            int width = view.horizontalHeader()->sectionSize(k);
            table[std::size_t(k)].width = checkColumnWidth(width, k);
        } else {
            storedColumnWidth(table, k);
        }
    }
}

void applyColumnWidths(ListView& view, ColumnTable& table) {
    view.setWidthsQuietly([&] {
        for (int k = 0; k < COLUMN_COUNT; ++k) {
            // A hidden column's stored width is checked too, so the table is saved repaired.
            const int width = storedColumnWidth(table, k);
            if (isShown(view, k))
                view.horizontalHeader()->resizeSection(k, width);
        }
    });
}

} // namespace orvane

/*
 * Picks the rows a refresh cycle asks for. An unsorted, unfiltered list passes its visible range
 * alone, with no flags. Otherwise it flags source rows: those shown in the view's places, plus
 * every row the filter hides.
 */
#include "rowstoask.h"

#include "arrangedmodel.h"

#include "listview/listview.h"

namespace orvane {

VisibleRows rowsToAsk(const ListView& list, const ArrangedServerModel& arranged) {
    const int top = list.topIndex();
    const int count = list.countPerPage();
    if (!arranged.sorted() && arranged.hiddenRows() == 0)
        return VisibleRows{top, count, nullptr};
    const int total = arranged.totalRows();
    auto rows = std::make_shared<std::vector<bool>>(std::size_t(total), false);
    // Places are bounded both by the page and by the arranged row count, so a short last page
    // stops early.
    for (int place = top; place < top + count && place < arranged.rowCount(); ++place)
        if (const int row = list.sourceRowAt(place); row >= 0 && row < total)
            (*rows)[std::size_t(row)] = true;
    for (int row = 0; row < total; ++row)
        if (arranged.hides(row))
            (*rows)[std::size_t(row)] = true;
    return VisibleRows{top, count, std::move(rows)};
}

} // namespace orvane

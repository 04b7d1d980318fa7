#include "listview/rowhelpers.h"
#include "listview/listview.h"

namespace orvane {

int findRowByText(const ListView& view, int column, int start, const std::string& text) {
    if (!view.listModel())
        return -1;
    const ListModel& model = *view.listModel();
    // A column outside the list holds no cells, not empty ones: nothing matches there.
    if (column < 0 || column >= model.columnCount())
        return -1;
    if (start < 0 || start > 100000)
        start = 0;
    for (int row = start; row < model.rowCount(); ++row) {
        std::string cell = model.itemText(row, column);
        if (cell.size() > ROW_TEXT_LOOKUP_MAX)
            cell.resize(ROW_TEXT_LOOKUP_MAX);
        if (cell == text)
            return row;
    }
    return -1;
}

} // namespace orvane

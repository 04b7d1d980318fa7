#include "listview/rowhelpers.h"
#include "listview/listview.h"

namespace orvane {

int findRowByText(const ListView& view, int column, int start, const std::string& text) {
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

std::shared_ptr<ServerEntry> entryOfRow(const ListView& view, int row) {
    return rowData(view, row);
}

std::shared_ptr<ServerEntry> rowData(const ListView& view, int row) {
    return view.listModel()->rowEntry(row);
}

bool setRowData(ListView& view, int row, std::shared_ptr<ServerEntry> entry) {
    return view.listModel()->setRowEntry(row, std::move(entry));
}

} // namespace orvane

#include "listview/rowhelpers.h"
#include "listview/displaytext.h"
#include "listview/listview.h"

#include <QClipboard>
#include <QGuiApplication>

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

namespace {

// What a line's cells are read back into.
constexpr std::size_t COPIED_CELL_MAX = 31;
constexpr std::size_t COPIED_LAST_CELL_MAX = 63;
// The text stops taking rows past this, so that it stays within 10240 bytes with its end.
constexpr std::size_t COPIED_TEXT_FULL = 10112;

} // namespace

std::string selectedRowsText(const ListView& list) {
    const ListModel* model = list.listModel();
    if (!model)
        return {};
    std::string text;
    for (int row : list.selectedRowNumbers()) {
        text += cutText(model->itemText(row, 0), COPIED_CELL_MAX) + ' ' +
                cutText(model->itemText(row, 1), COPIED_CELL_MAX) + ' ' +
                cutText(model->itemText(row, 2), COPIED_LAST_CELL_MAX) + "\r\n";
        if (text.size() > COPIED_TEXT_FULL)
            break;
    }
    if (!text.empty())
        text.resize(text.size() - 2); // the last line has no line end
    return text;
}

bool copySelectedRows(const ListView& list) {
    if (list.firstSelectedRow() < 0)
        return false;
    QGuiApplication::clipboard()->setText(displayText(selectedRowsText(list)));
    return true;
}

} // namespace orvane

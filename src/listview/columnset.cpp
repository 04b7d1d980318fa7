/*
 * Clears the rows, deletes columns at position 0 until deleteListColumn reports none, then inserts
 * each header with its width in order.
 */
#include "columnset.h"

namespace orvane {

void createColumns(ListView& list, const std::vector<std::pair<std::string, int>>& columns) {
    ListModel& model = *list.listModel();
    model.deleteAllRows();
    while (model.deleteListColumn(0)) {
    }
    int position = 0;
    for (const auto& [header, width] : columns)
        list.insertColumn(position++, header, width);
}

} // namespace orvane

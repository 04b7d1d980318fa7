#include "listview/columns.h"
#include "listview/listview.h"

namespace orvane {

namespace {

// Each width applyColumnWidths sets is reported by the header, and the owner of the list
// answers such reports with captureColumnWidths; while the widths are being applied that
// capture would read a half-applied set back into the table.
struct ColumnWidthState {
    bool widthsBeingApplied = false;
};

ColumnWidthState columnWidthState;

class ApplyingWidths {
public:
    ApplyingWidths() { columnWidthState.widthsBeingApplied = true; }
    ~ApplyingWidths() { columnWidthState.widthsBeingApplied = false; }
    ApplyingWidths(const ApplyingWidths&) = delete;
    ApplyingWidths& operator=(const ApplyingWidths&) = delete;
};

// The logical column at a position, -1 when the position does not exist.
int logicalColumnAt(const ListView& view, int position) {
    const auto header = view.listModel()->columnHeader(position);
    return header ? logicalColumnOf(*header) : -1;
}

bool positionExists(const ListView& view, int position) {
    return view.listModel()->columnHeader(position).has_value();
}

} // namespace

int logicalColumnOf(std::string_view header) {
    for (int k = 0; k < COLUMN_COUNT; ++k)
        if (COLUMN_HEADERS[std::size_t(k)] == header)
            return k;
    return -1;
}

int listColumnOf(const ListView& view, int logical) {
    if (logical < 0 || logical >= COLUMN_COUNT)
        return -1;
    for (int position = 1; position < COLUMN_COUNT; ++position) {
        const auto header = view.listModel()->columnHeader(position);
        if (header && *header == COLUMN_HEADERS[std::size_t(logical)])
            return position;
    }
    return -1;
}

void setColumnShown(ListView& view, ColumnTable& table, int logical, bool shown,
                    const std::function<void()>& redrawAll) {
    if (logical < 0 || logical >= COLUMN_COUNT)
        return;
    const std::string header(COLUMN_HEADERS[std::size_t(logical)]);
    ListModel& model = *view.listModel();

    if (!shown) {
        for (int position = 0; position < COLUMN_COUNT; ++position) {
            const auto at = model.columnHeader(position);
            if (at && *at == header)
                model.deleteListColumn(position);
        }
        return;
    }

    for (int position = 0; position < COLUMN_COUNT; ++position) {
        const auto at = model.columnHeader(position);
        if (at && *at == header)
            return;
    }

    // The columns stand in logical order: the new one goes between the first pair of
    // neighbours that brackets it, or after the last column.
    int insertAt = -1;
    for (int j = 1; j < COLUMN_COUNT && insertAt < 0; ++j) {
        if (positionExists(view, j - 1) && positionExists(view, j)) {
            if (logicalColumnAt(view, j - 1) < logical && logical < logicalColumnAt(view, j))
                insertAt = j;
        } else {
            insertAt = logical == COLUMN_ADDRESS ? 0 : j;
        }
    }
    if (insertAt < 0)
        return;
    view.insertColumn(insertAt, header, storedColumnWidth(table, logical));
    if (redrawAll)
        redrawAll();
}

void captureColumnWidths(const ListView& view, ColumnTable& table) {
    if (columnWidthState.widthsBeingApplied)
        return;
    int width = view.columnWidthAt(0);
    table[COLUMN_ADDRESS].width = checkColumnWidth(width, COLUMN_ADDRESS);
    for (int k = 1; k < COLUMN_COUNT; ++k) {
        ColumnState& column = table[std::size_t(k)];
        if (column.shown) {
            width = view.columnWidthAt(listColumnOf(view, k));
            column.width = checkColumnWidth(width, k);
        } else {
            storedColumnWidth(table, k);
        }
    }
}

void applyColumnWidths(ListView& view, ColumnTable& table) {
    ApplyingWidths applying;
    view.setColumnWidthAt(0, storedColumnWidth(table, COLUMN_ADDRESS));
    for (int k = 1; k < COLUMN_COUNT; ++k)
        view.setColumnWidthAt(listColumnOf(view, k), storedColumnWidth(table, k));
}

bool widthsBeingApplied() {
    return columnWidthState.widthsBeingApplied;
}

} // namespace orvane

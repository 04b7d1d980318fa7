/*
 * Maps address text to the rows of the list model that hold it. Any row insertion, removal, move,
 * reset or layout change marks the map stale; rowsWithAddress rebuilds a stale map, then checks
 * each row it returns against the model, because a record's address can change without any of
 * those signals.
 */
#include "addressindex.h"

#include "listview/listview.h"

namespace orvane {

AddressIndex::AddressIndex(ListView& list) : list_(list) {
    ListModel* model = list.listModel();
    const auto invalidateIndex = [this] { invalidate(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, invalidateIndex);
    connect(model, &QAbstractItemModel::rowsRemoved, this, invalidateIndex);
    connect(model, &QAbstractItemModel::rowsMoved, this, invalidateIndex);
    connect(model, &QAbstractItemModel::modelReset, this, invalidateIndex);
    connect(model, &QAbstractItemModel::layoutChanged, this, invalidateIndex);
}

bool AddressIndex::holds(int row, const std::string& address) const {
    const auto entry = list_.listModel()->rowEntry(row);
    return entry && entry->address == address;
}

std::vector<int> AddressIndex::rowsWithAddress(const std::string& address) {
    if (address.empty())
        return {};
    // At most two passes: the first may use a map that predates an address change; the second runs
    // on a fresh rebuild, and if that still does not hold, nothing is returned.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (stale_)
            rebuild();
        const auto it = rows_.find(address);
        if (it == rows_.end())
            return {};
        bool current = true;
        for (int row : it->second)
            current = current && holds(row, address);
        if (current)
            return it->second;
        stale_ = true; // a record changed under the index: look again
    }
    return {};
}

void AddressIndex::rebuild() {
    rows_.clear();
    const ListModel& model = *list_.listModel();
    const int count = model.rowCount();
    for (int row = 0; row < count; ++row) {
        const auto entry = model.rowEntry(row);
        // Rows with no address are left out, matching the early return for an empty address.
        if (entry && !entry->address.empty())
            rows_[entry->address].push_back(row);
    }
    stale_ = false;
}

} // namespace orvane

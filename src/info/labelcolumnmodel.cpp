#include "labelcolumnmodel.h"

namespace orvane {

LabelColumnModel::LabelColumnModel(QAbstractItemModel& source, QObject* parent)
    : QSortFilterProxyModel(parent) {
    // Never sorted nor filtered by row: no row needs looking at again when it changes.
    setDynamicSortFilter(false);
    setSourceModel(&source);
}

bool LabelColumnModel::filterAcceptsColumn(int sourceColumn, const QModelIndex&) const {
    return sourceColumn == 0;
}

} // namespace orvane

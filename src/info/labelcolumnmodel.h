#pragma once

#include <QSortFilterProxyModel>

namespace orvane {

// The server list's first column, the label, and nothing else: the info window lists the
// servers by label, and a view of this model tells accessibility tools of that column
// alone, where hidden columns of the full model would still be read out. Rows stay in the
// source's order.
class LabelColumnModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit LabelColumnModel(QAbstractItemModel& source, QObject* parent = nullptr);

protected:
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const override;
};

} // namespace orvane

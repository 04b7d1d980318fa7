#pragma once

#include "rowordering.h"

#include <QAbstractProxyModel>
#include <QTimer>

#include <functional>
#include <vector>

namespace orvane {

class ServerList;
class ServerListModel;

// The server list as one view arranges it: sorted by a column and with rows the filter
// hides left out. It only orders and picks the rows of the one model: the store, its
// order and the labels never change because of it. Unsorted and unfiltered, its rows are
// the model's own and every change passes straight through.
//
// A changed row that now sorts elsewhere, or that the filter now takes or leaves, is
// moved at the next rearrangement, at most REARRANGE_MS after it changed: a refresh's
// replies then rearrange a long list a few times a cycle, not once a reply. A change of
// rows (added, removed, moved) is arranged at once.
class ArrangedServerModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    static constexpr int REARRANGE_MS = 750;

    explicit ArrangedServerModel(ServerListModel& source, QObject* parent = nullptr);

    // A logical column, or -1 for the list's own order.
    void sortBy(int column, Qt::SortOrder order);
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const {
        return descending_ ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    bool sorted() const { return sortColumn_ >= 0; }

    void setFilter(const RowFilter& filter);
    const RowFilter& filter() const { return filter_; }

    // The rows of the list, and those the filter hides now.
    int totalRows() const;
    int hiddenRows() const;
    // Whether the filter hides the model's row `sourceRow` now.
    bool hides(int sourceRow) const;

    // Moves the rows that changed since the last rearrangement to their places now.
    void rearrange();
    // Asked before each rearrangement that waits: while it says no (a label is being
    // edited), the rows stay where they are and it is asked again later.
    std::function<bool()> mayRearrange;

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The rows shown or hidden changed in number.
    void shownRowsChanged();

private:
    // Which source row each old source row became, or -1 for one removed.
    using Translation = std::function<int(int)>;

    bool passThrough() const { return !sorted() && !filter_.active(); }
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles);
    bool rowStillFits(int sourceRow) const;
    bool before(int sourceA, int sourceB) const;
    void beginArranging();
    // The persistent indexes follow their rows to the order now in order_.
    void endArranging(const Translation& translate);
    void arrangeAll();
    void sortShownRows();
    void arrangeAfterChange(const Translation& translate, int insertedFirst, int insertedLast);
    void rebuildPlaces();
    void refreshKeys();
    void refreshAcceptance();
    bool accepts(int sourceRow) const;
    void scheduleRearrange();

    ServerListModel& sourceModel_;
    ServerList& servers_;
    int sortColumn_ = -1;
    bool descending_ = false;
    RowFilter filter_;
    // Shown rows in their order, as source rows, and the place of each source row (-1
    // when hidden). Empty while passing through.
    std::vector<int> order_;
    std::vector<int> place_;
    // The sort key of each source row while sorted, and whether the filter takes it while
    // filtered: made again only for a row that changed.
    std::vector<SortKey> keys_;
    std::vector<char> accepted_;
    // Persistent indexes held across a change of the arrangement, as source rows.
    QModelIndexList savedIndexes_;
    std::vector<std::pair<int, int>> savedCells_;
    QTimer rearrangeTimer_;
    int lastShown_ = 0;
    int lastTotal_ = 0;
};

} // namespace orvane

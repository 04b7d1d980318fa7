/*
 * Proxies the server list model with its rows sorted and filtered. The arrangement is held as
 * order_ (shown rows as source rows) and place_ (each source row's shown position, or -1), with
 * cached sort keys and filter verdicts per source row. Insertions, removals and moves are arranged
 * at once by translating caches and order, between beginArranging and endArranging, so persistent
 * indexes follow their rows. A data change only updates that row's caches and, if the row no
 * longer fits, starts a timer that arranges everything anew. With no sort and no filter, every
 * signal is forwarded as it is and the vectors stay empty.
 */
#include "arrangedmodel.h"

#include "listview/serverlistmodel.h"
#include "servers/serverlist.h"

#include <algorithm>

namespace orvane {

namespace {

// The translation for changes that keep every source row where it was, as a new sort or filter
// does.
int unchanged(int row) {
    return row;
}

// Where the rows of a cache go when the rows `first` ... `last` came in: the old values
// move along, the new rows get `fresh(row)`.
template <class T, class Fresh>
void translateCache(std::vector<T>& cache, int newCount, const std::function<int(int)>& translate,
                    Fresh fresh) {
    // `filled` marks new rows that received an old value. For example, after two rows are inserted
    // at 3 into 5 rows, old rows 3 and 4 land on 5 and 6, so only 3 and 4 stay unfilled and get
    // fresh values. Old rows translated to -1 (removed) are dropped.
    std::vector<T> moved(static_cast<std::size_t>(newCount));
    std::vector<char> filled(std::size_t(newCount), 0);
    for (int row = 0; row < int(cache.size()); ++row) {
        const int to = translate(row);
        if (to >= 0 && to < newCount) {
            moved[std::size_t(to)] = std::move(cache[std::size_t(row)]);
            filled[std::size_t(to)] = 1;
        }
    }
    for (int row = 0; row < newCount; ++row)
        if (!filled[std::size_t(row)])
            moved[std::size_t(row)] = fresh(row);
    cache = std::move(moved);
}

} // namespace

ArrangedServerModel::ArrangedServerModel(ServerListModel& source, QObject* parent)
    : QAbstractProxyModel(parent), sourceModel_(source), servers_(source.servers()) {
    setSourceModel(&source);
    rearrangeTimer_.setSingleShot(true);
    // mayRearrange is optional. While it returns false, the single-shot timer is started again, so
    // the rows wait another REARRANGE_MS.
    connect(&rearrangeTimer_, &QTimer::timeout, this, [this] {
        if (mayRearrange && !mayRearrange())
            rearrangeTimer_.start(REARRANGE_MS);
        else
            rearrange();
    });

    // Emits shownRowsChanged only when the total or the shown count differs from the last pair
    // seen, so a layout change that keeps both counts emits nothing.
    const auto emitIfCountsChanged = [this] {
        const int total = totalRows();
        const int shown = rowCount();
        if (total == lastTotal_ && shown == lastShown_)
            return;
        lastTotal_ = total;
        lastShown_ = shown;
        emit shownRowsChanged();
    };
    connect(&source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) {
                // When passing through, the change is announced for the same rows here. Otherwise
                // the whole arrangement may shift, so it is announced as a layout change instead.
                if (passThrough())
                    beginInsertRows({}, first, last);
                else
                    beginArranging();
            });
    connect(&source, &QAbstractItemModel::rowsInserted, this,
            [this, emitIfCountsChanged](const QModelIndex&, int first, int last) {
                if (passThrough()) {
                    endInsertRows();
                } else {
                    const int count = last - first + 1;
                    // Old rows at or after `first` shift down by the number inserted. With first 3
                    // and two rows inserted, old row 3 becomes 5.
                    const auto translate = [first, count](int row) {
                        return row >= first ? row + count : row;
                    };
                    arrangeAfterChange(translate, first, last);
                    endArranging(translate);
                }
                emitIfCountsChanged();
            });
    connect(&source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                if (passThrough())
                    beginRemoveRows({}, first, last);
                else
                    beginArranging();
            });
    connect(&source, &QAbstractItemModel::rowsRemoved, this,
            [this, emitIfCountsChanged](const QModelIndex&, int first, int last) {
                if (passThrough()) {
                    endRemoveRows();
                } else {
                    const int count = last - first + 1;
                    // With rows 2 to 3 removed, old row 4 becomes 2, and rows 2 and 3 become -1,
                    // so their persistent indexes are dropped.
                    const auto translate = [first, last, count](int row) {
                        return row < first ? row : (row > last ? row - count : -1);
                    };
                    // The empty range -1 to -2 means nothing was added, so no row is placed anew.
                    arrangeAfterChange(translate, -1, -2);
                    endArranging(translate);
                }
                emitIfCountsChanged();
            });
    connect(&source, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                if (passThrough())
                    beginMoveRows({}, first, last, {}, to);
                else
                    beginArranging();
            });
    connect(&source, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                if (passThrough()) {
                    endMoveRows();
                    return;
                }
                // Qt counts the place the rows go before, as it was before the move.
                const int count = last - first + 1;
                // Moving rows 2 to 3 before 6 puts them on 4 and 5 and shifts rows 4 and 5 up to 2
                // and 3. Moving rows 4 to 5 before 1 puts them on 1 and 2 and shifts rows 1 to 3
                // down to 3 to 5.
                const auto translate = [first, last, count, to](int row) {
                    if (row >= first && row <= last)
                        return to > last ? row + (to - last - 1) : row - (first - to);
                    if (to > last && row > last && row < to)
                        return row - count;
                    if (to < first && row >= to && row < first)
                        return row + count;
                    return row;
                };
                arrangeAfterChange(translate, -1, -2);
                endArranging(translate);
            });
    connect(&source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    // Keys and verdicts are made again in full, because arrangeAll remakes them only when their
    // count differs, and a reset may keep the count while changing every row.
    connect(&source, &QAbstractItemModel::modelReset, this, [this, emitIfCountsChanged] {
        refreshKeys();
        refreshAcceptance();
        arrangeAll();
        endResetModel();
        emitIfCountsChanged();
    });
    connect(&source, &QAbstractItemModel::dataChanged, this,
            &ArrangedServerModel::sourceDataChanged);
    connect(&source, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    // Every non-passing arrangement ends with layoutChanged, so a sort, filter or rearrangement
    // also reports changed counts.
    connect(this, &ArrangedServerModel::layoutChanged, this, emitIfCountsChanged);
    lastTotal_ = totalRows();
    lastShown_ = rowCount();
}

void ArrangedServerModel::sortBy(int column, Qt::SortOrder order) {
    // Any column outside the model's columns means the list's own order, which is never
    // descending.
    if (column < 0 || column >= COLUMN_COUNT)
        column = -1;
    const bool descending = column >= 0 && order == Qt::DescendingOrder;
    if (column == sortColumn_ && descending == descending_)
        return;
    // Opened before the sort settings change, so persistent indexes are mapped to source rows with
    // the arrangement they were made in.
    beginArranging();
    sortColumn_ = column;
    descending_ = descending;
    refreshKeys();
    arrangeAll();
    endArranging(unchanged);
}

void ArrangedServerModel::setFilter(const RowFilter& filter) {
    if (filter == filter_)
        return;
    beginArranging();
    filter_ = filter;
    refreshAcceptance();
    arrangeAll();
    endArranging(unchanged);
}

int ArrangedServerModel::totalRows() const {
    return sourceModel_.rowCount();
}

int ArrangedServerModel::hiddenRows() const {
    // Passing through hides nothing, and order_ is then empty, so it cannot give the count.
    return passThrough() ? 0 : totalRows() - int(order_.size());
}

bool ArrangedServerModel::hides(int sourceRow) const {
    return !passThrough() && sourceRow >= 0 && sourceRow < int(place_.size()) &&
           place_[std::size_t(sourceRow)] < 0;
}

void ArrangedServerModel::rearrange() {
    rearrangeTimer_.stop();
    if (passThrough())
        return;
    beginArranging();
    arrangeAll();
    endArranging(unchanged);
}

bool ArrangedServerModel::before(int sourceA, int sourceB) const {
    const int order =
        compareSortKeys(keys_[std::size_t(sourceA)], keys_[std::size_t(sourceB)], descending_);
    // Equal keys keep the source list's order, which makes the order total and stable across
    // rearrangements.
    return order < 0 || (order == 0 && sourceA < sourceB);
}

bool ArrangedServerModel::accepts(int sourceRow) const {
    return filter_.accepts(servers_.label(sourceRow), servers_.entry(sourceRow));
}

void ArrangedServerModel::refreshAcceptance() {
    accepted_.clear();
    // Left empty when no filter is active. Every other use of accepted_ in this model first checks
    // that the filter is active.
    if (!filter_.active())
        return;
    accepted_.reserve(std::size_t(servers_.count()));
    for (int row = 0; row < servers_.count(); ++row)
        accepted_.push_back(accepts(row) ? 1 : 0);
}

void ArrangedServerModel::refreshKeys() {
    keys_.clear();
    if (!sorted())
        return;
    keys_.reserve(std::size_t(servers_.count()));
    for (int row = 0; row < servers_.count(); ++row)
        keys_.push_back(sortKeyOf(servers_.label(row), servers_.entry(row), sortColumn_));
}

// The whole order from the rows' keys: what a new sort or filter, and each
// rearrangement, start from. The keys of changed rows are kept up to date as they
// change; a new sort column makes them all again.
void ArrangedServerModel::arrangeAll() {
    const int count = servers_.count();
    // When passing through, every cache is emptied, since mapping then uses source rows directly.
    if (passThrough()) {
        order_.clear();
        place_.clear();
        keys_.clear();
        accepted_.clear();
        return;
    }
    if (sorted() && int(keys_.size()) != count)
        refreshKeys();
    if (filter_.active() && int(accepted_.size()) != count)
        refreshAcceptance();
    order_.clear();
    order_.reserve(std::size_t(count));
    for (int row = 0; row < count; ++row)
        if (!filter_.active() || accepted_[std::size_t(row)])
            order_.push_back(row);
    if (sorted())
        sortShownRows();
}

// The shown rows in order_ sorted by their keys. The keys without text (every number,
// every blank: the whole Ping column but its status words) are copied into one compact
// array and sorted by value there, without reaching for each row's key; the rows with a
// text are sorted by their keys, and the two runs merged.
void ArrangedServerModel::sortShownRows() {
    // Plain copies the fields compared, so the sort moves small records instead of looking up each
    // row's key in keys_.
    struct Plain {
        long long number;
        long long second;
        int group;
        int row;
    };
    std::vector<Plain> plain;
    plain.reserve(order_.size());
    std::vector<int> texts;
    for (const int row : order_) {
        const SortKey& key = keys_[std::size_t(row)];
        if (key.text.isEmpty())
            plain.push_back({key.number, key.second, key.group, row});
        else
            texts.push_back(row);
    }
    // As compareSortKeys orders keys without text, equal ones in list order.
    const bool descending = descending_;
    // Groups are compared without the direction, matching compareSortKeys, which returns the group
    // comparison before it negates. So blanks stay last in descending order too.
    std::sort(plain.begin(), plain.end(), [descending](const Plain& a, const Plain& b) {
        if (a.group != b.group)
            return a.group < b.group;
        if (a.number != b.number)
            return descending ? b.number < a.number : a.number < b.number;
        if (a.second != b.second)
            return descending ? b.second < a.second : a.second < b.second;
        return a.row < b.row;
    });
    std::vector<int> plainRows(plain.size());
    std::transform(plain.begin(), plain.end(), plainRows.begin(),
                   [](const Plain& key) { return key.row; });
    if (texts.empty()) {
        order_ = std::move(plainRows);
        return;
    }
    const auto inOrder = [this](int a, int b) { return before(a, b); };
    std::sort(texts.begin(), texts.end(), inOrder);
    // order_ holds as many entries as both runs together, so the merge overwrites it in place.
    // Both runs follow the order `before` gives, so the merged result does too.
    std::merge(plainRows.begin(), plainRows.end(), texts.begin(), texts.end(), order_.begin(),
               inOrder);
}

// Rows added, removed or moved: the others keep their places; added rows the filter
// takes go where they sort (at the end of the unsorted view's run, by row).
void ArrangedServerModel::arrangeAfterChange(const Translation& translate, int insertedFirst,
                                             int insertedLast) {
    const int count = servers_.count();
    if (sorted())
        translateCache(keys_, count, translate, [this](int row) {
            return sortKeyOf(servers_.label(row), servers_.entry(row), sortColumn_);
        });
    if (filter_.active())
        translateCache(accepted_, count, translate,
                       [this](int row) { return char(accepts(row) ? 1 : 0); });
    std::vector<int> order;
    // Reserves room for the kept rows plus the inserted range. The empty range -1 to -2 adds
    // nothing.
    order.reserve(order_.size() + std::size_t(std::max(0, insertedLast - insertedFirst + 1)));
    for (int row : order_)
        if (const int to = translate(row); to >= 0)
            order.push_back(to);
    // Unsorted, shown rows follow source order, which a move can change, so the translated rows
    // are sorted by row again.
    if (!sorted())
        std::sort(order.begin(), order.end());
    for (int row = insertedFirst; row <= insertedLast; ++row) {
        if (filter_.active() && !accepted_[std::size_t(row)])
            continue;
        // The kept rows are not reordered here, so a row whose key changed stays put until the
        // next rearrangement. The new row is placed by lower_bound where `before` puts it.
        if (sorted())
            order.insert(std::lower_bound(order.begin(), order.end(), row,
                                          [this](int a, int b) { return before(a, b); }),
                         row);
        else
            order.insert(std::lower_bound(order.begin(), order.end(), row), row);
    }
    order_ = std::move(order);
}

void ArrangedServerModel::rebuildPlaces() {
    // Each source row starts hidden (-1), then the shown ones get their index in order_. When
    // passing through, place_ stays empty.
    place_.assign(passThrough() ? 0 : std::size_t(servers_.count()), -1);
    if (passThrough())
        return;
    for (std::size_t at = 0; at < order_.size(); ++at)
        place_[std::size_t(order_[at])] = int(at);
}

// Views keep their selection and current row through persistent indexes: each is noted
// as the source row it stands on, and put back on that row's new place (or dropped with
// the row) when the arrangement is done.
void ArrangedServerModel::beginArranging() {
    // VerticalSortHint tells views that only rows change order, not columns.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    savedIndexes_ = persistentIndexList();
    savedCells_.clear();
    savedCells_.reserve(std::size_t(savedIndexes_.size()));
    for (const QModelIndex& index : savedIndexes_) {
        const QModelIndex source = mapToSource(index);
        // Indexes that map to no source row are noted as -1 and become invalid in endArranging.
        savedCells_.emplace_back(source.isValid() ? source.row() : -1, index.column());
    }
}

void ArrangedServerModel::endArranging(const Translation& translate) {
    rebuildPlaces();
    QModelIndexList placed;
    placed.reserve(savedIndexes_.size());
    const int count = servers_.count();
    for (const auto& [sourceRow, column] : savedCells_) {
        // Each saved source row is translated to its new source row, then to its new shown place.
        // A removed or hidden row gets an invalid index.
        const int row = sourceRow >= 0 ? translate(sourceRow) : -1;
        int at = -1;
        if (row >= 0 && row < count)
            at = passThrough() ? row : place_[std::size_t(row)];
        placed.push_back(at >= 0 ? createIndex(at, column) : QModelIndex());
    }
    changePersistentIndexList(savedIndexes_, placed);
    savedIndexes_.clear();
    savedCells_.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ArrangedServerModel::scheduleRearrange() {
    // A timer already running is left alone, so a burst of changes is rearranged at most
    // REARRANGE_MS after the first of them.
    if (!rearrangeTimer_.isActive())
        rearrangeTimer_.start(REARRANGE_MS);
}

// Whether a changed row still stands where it should: taken or left by the filter as
// before, and in order with its neighbours.
bool ArrangedServerModel::rowStillFits(int sourceRow) const {
    const int at = place_[std::size_t(sourceRow)];
    const bool taken = !filter_.active() || accepted_[std::size_t(sourceRow)];
    // A hidden row fits only while the filter still leaves it out. A shown row the filter now
    // leaves out, or a hidden one it now takes, must move.
    if (at < 0 || !taken)
        return at < 0 && !taken;
    if (!sorted())
        return true;
    const auto shown = std::size_t(at);
    // When sorted, a row fits if its shown neighbours still sort before and after it. For example,
    // a ping dropping from 80 to 20 between neighbours 30 and 50 no longer sorts after 30.
    return (shown == 0 || before(order_[shown - 1], sourceRow)) &&
           (shown + 1 >= order_.size() || before(sourceRow, order_[shown + 1]));
}

void ArrangedServerModel::sourceDataChanged(const QModelIndex& topLeft,
                                            const QModelIndex& bottomRight,
                                            const QList<int>& roles) {
    if (passThrough()) {
        emit dataChanged(index(topLeft.row(), topLeft.column()),
                         index(bottomRight.row(), bottomRight.column()), roles);
        return;
    }
    // A picture alone (the turning cube) moves no row.
    const bool content = roles.isEmpty() || roles.contains(Qt::DisplayRole);
    // Only rows within place_ are handled. Changed cells are reported at each row's shown place,
    // one row at a time, since neighbouring source rows need not be neighbours here.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        if (row < 0 || row >= int(place_.size()))
            continue;
        if (content) {
            if (sorted() && row < int(keys_.size()))
                keys_[std::size_t(row)] =
                    sortKeyOf(servers_.label(row), servers_.entry(row), sortColumn_);
            if (filter_.active() && row < int(accepted_.size()))
                accepted_[std::size_t(row)] = accepts(row) ? 1 : 0;
            // A row out of place is not moved now but left for the timer, so it keeps its shown
            // place until the rearrangement.
            if (!rowStillFits(row))
                scheduleRearrange();
        }
        if (const int at = place_[std::size_t(row)]; at >= 0)
            emit dataChanged(index(at, topLeft.column()), index(at, bottomRight.column()), roles);
    }
}

QModelIndex ArrangedServerModel::mapToSource(const QModelIndex& proxyIndex) const {
    // An index from another model maps to nothing.
    if (!proxyIndex.isValid() || proxyIndex.model() != this)
        return {};
    const int row = proxyIndex.row();
    if (passThrough())
        return sourceModel_.index(row, proxyIndex.column());
    if (row < 0 || row >= int(order_.size()))
        return {};
    return sourceModel_.index(order_[std::size_t(row)], proxyIndex.column());
}

QModelIndex ArrangedServerModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid())
        return {};
    const int row = sourceIndex.row();
    if (passThrough())
        return index(row, sourceIndex.column());
    if (row < 0 || row >= int(place_.size()) || place_[std::size_t(row)] < 0)
        return {};
    return index(place_[std::size_t(row)], sourceIndex.column());
}

QModelIndex ArrangedServerModel::index(int row, int column, const QModelIndex& parent) const {
    // The list is flat: a valid parent has no rows, and indexes are made from row and column
    // alone.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex ArrangedServerModel::parent(const QModelIndex&) const {
    return {};
}

int ArrangedServerModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return passThrough() ? sourceModel_.rowCount() : int(order_.size());
}

int ArrangedServerModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : sourceModel_.columnCount();
}

QVariant ArrangedServerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return sourceModel_.headerData(section, orientation, role);
}

} // namespace orvane

/*
 * Holds a table of byte texts and picture numbers, where headers_ fixes the column count and each
 * Row keeps one text and one picture number per header. Column and row changes keep every row's
 * two vectors the same length as headers_. They are wrapped in Qt's begin and end calls so that
 * attached views follow. The setters compare before writing and report only the changed cell and
 * role, while data decodes the bytes for display on each request.
 */
#include "listmodel.h"
#include "displaytext.h"

#include <algorithm>

namespace orvane {

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The whole table is reported for the decoration role so views redraw every picture; with no rows
// or no columns there is no valid corner index, so nothing is emitted.
void ListModel::setImages(std::vector<QIcon> images) {
    images_ = std::move(images);
    if (!rows_.empty() && !headers_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::DecorationRole});
}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(headers_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!hasCell(index.row(), index.column()))
        return {};
    const Row& row = rows_[std::size_t(index.row())];
    const auto column = std::size_t(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        // Display, edit and tooltip all return the same decoded bytes.
        return displayText(row.texts[column]);
    case Qt::BackgroundRole:
        // An invalid mark colour, the default, means marked rows are drawn like any other.
        if (row.marked && markBackground_.isValid())
            return markBackground_;
        return {};
    case Qt::DecorationRole: {
        const int image = row.images[column];
        // Number 0 and any number past the end of images_ give no picture; for example, with three
        // images, number 3 shows nothing.
        if (image > 0 && std::size_t(image) < images_.size())
            return images_[std::size_t(image)];
        return {};
    }
    default:
        return {};
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        std::size_t(section) >= headers_.size())
        return {};
    return displayText(headers_[std::size_t(section)]);
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the first column may be edited.
    if (index.column() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

int ListModel::insertListColumn(int position, const std::string& header) {
    // Out-of-range positions are clamped: -1 inserts at 0, and a position past the end appends;
    // the place actually used is returned.
    position = std::clamp(position, 0, columnCount());
    beginInsertColumns({}, position, position);
    headers_.insert(headers_.begin() + position, header);
    // Every row gets an empty text and picture 0 at the same position, so cells stay under their
    // headers.
    for (Row& row : rows_) {
        row.texts.insert(row.texts.begin() + position, std::string());
        row.images.insert(row.images.begin() + position, 0);
    }
    endInsertColumns();
    return position;
}

bool ListModel::deleteListColumn(int position) {
    // Returning false on an empty model is what ends createColumns' delete loop.
    if (position < 0 || position >= columnCount())
        return false;
    beginRemoveColumns({}, position, position);
    headers_.erase(headers_.begin() + position);
    for (Row& row : rows_) {
        row.texts.erase(row.texts.begin() + position);
        row.images.erase(row.images.begin() + position);
    }
    endRemoveColumns();
    return true;
}

std::optional<std::string> ListModel::columnHeader(int position) const {
    if (position < 0 || position >= columnCount())
        return std::nullopt;
    return headers_[std::size_t(position)];
}

int ListModel::insertListRow(int position, const std::string& text) {
    position = std::clamp(position, 0, rowCount());
    beginInsertRows({}, position, position);
    // The new row is sized to the current columns; with no columns the given text is dropped.
    Row row{std::vector<std::string>(headers_.size()), std::vector<int>(headers_.size(), 0)};
    if (!row.texts.empty())
        row.texts[0] = text;
    rows_.insert(rows_.begin() + position, std::move(row));
    endInsertRows();
    return position;
}

bool ListModel::deleteListRow(int row) {
    if (row < 0 || row >= rowCount())
        return false;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    return true;
}

void ListModel::insertListRows(int position, std::vector<std::vector<std::string>> rows) {
    if (rows.empty())
        return;
    position = std::clamp(position, 0, rowCount());
    // The whole batch is reported as one insertion; for example, three rows at position 5 cover
    // rows 5..7.
    beginInsertRows({}, position, position + int(rows.size()) - 1);
    std::vector<Row> made;
    made.reserve(rows.size());
    for (std::vector<std::string>& texts : rows) {
        // Rows longer than the column count are cut and shorter ones are padded with empty cells.
        texts.resize(headers_.size());
        made.push_back({std::move(texts), std::vector<int>(headers_.size(), 0)});
    }
    rows_.insert(rows_.begin() + position, std::make_move_iterator(made.begin()),
                 std::make_move_iterator(made.end()));
    endInsertRows();
}

void ListModel::deleteListRows(int first, int count) {
    // Both values are clamped to existing rows; for example, with 10 rows, first 8 and count 5
    // remove rows 8 and 9, and a negative count removes nothing.
    first = std::clamp(first, 0, rowCount());
    count = std::clamp(count, 0, rowCount() - first);
    if (count == 0)
        return;
    beginRemoveRows({}, first, first + count - 1);
    rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
    endRemoveRows();
}

bool ListModel::rowMarked(int row) const {
    return row >= 0 && row < rowCount() && rows_[std::size_t(row)].marked;
}

void ListModel::setRowMarked(int row, bool marked) {
    // Setting the state a row already has emits nothing.
    if (row < 0 || row >= rowCount() || rows_[std::size_t(row)].marked == marked)
        return;
    rows_[std::size_t(row)].marked = marked;
    // Without columns there is no index to report the change on.
    if (columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::BackgroundRole});
}

void ListModel::deleteAllRows() {
    if (rows_.empty())
        return;
    // A reset stands in for one removal per row; headers and columns are kept.
    beginResetModel();
    rows_.clear();
    endResetModel();
}

bool ListModel::hasCell(int row, int column) const {
    return row >= 0 && row < rowCount() && column >= 0 && column < columnCount();
}

std::string ListModel::itemText(int row, int column) const {
    return hasCell(row, column) ? rows_[std::size_t(row)].texts[std::size_t(column)]
                                : std::string();
}

bool ListModel::setItemText(int row, int column, const std::string& text) {
    if (!hasCell(row, column))
        return false;
    std::string& cell = rows_[std::size_t(row)].texts[std::size_t(column)];
    // Unchanged text emits nothing but still counts as success.
    if (cell != text) {
        cell = text;
        const QModelIndex at = index(row, column);
        emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
    }
    return true;
}

int ListModel::cellImage(int row, int column) const {
    // -1 marks a missing cell, apart from 0, which means no picture.
    return hasCell(row, column) ? rows_[std::size_t(row)].images[std::size_t(column)] : -1;
}

bool ListModel::setCellImage(int row, int column, int image) {
    if (!hasCell(row, column))
        return false;
    int& cell = rows_[std::size_t(row)].images[std::size_t(column)];
    if (cell != image) {
        cell = image;
        const QModelIndex at = index(row, column);
        emit dataChanged(at, at, {Qt::DecorationRole});
    }
    return true;
}

} // namespace orvane

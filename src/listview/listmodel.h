#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The rows and columns of one of the program's fixed lists (players, rules, masks, found
// players). Columns are addressed by their position, as the program inserts and removes
// them; texts are bytes; a cell may carry a picture. Cells are written only when they change, so
// rows do not flicker.
class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListModel(QObject* parent = nullptr);

    // Pictures by number; number 0 is "no picture".
    void setImages(std::vector<QIcon> images);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Columns. Inserting moves the columns from that position one place to the right,
    // with their cells; the new column starts empty.
    int insertListColumn(int position, const std::string& header);
    bool deleteListColumn(int position);
    std::optional<std::string> columnHeader(int position) const;

    // Rows. `insertListRow` clamps the position to 0..rowCount and returns it.
    int insertListRow(int position, const std::string& text);
    bool deleteListRow(int row);
    void deleteAllRows();
    // Many rows in one step: each given row holds its cells from the first column on
    // (missing cells stay empty). For long lists, where a step a row would be slow.
    void insertListRows(int position, std::vector<std::vector<std::string>> rows);
    void deleteListRows(int first, int count);

    // A marked row is drawn on the mark's background (none: as usual).
    void setMarkBackground(const QColor& colour) { markBackground_ = colour; }
    bool rowMarked(int row) const;
    void setRowMarked(int row, bool marked);

    // The text of a cell; empty for a cell that does not exist.
    std::string itemText(int row, int column) const;
    // Writes the text when it differs; false when the cell does not exist.
    bool setItemText(int row, int column, const std::string& text);

    int cellImage(int row, int column) const;
    bool setCellImage(int row, int column, int image);

private:
    struct Row {
        std::vector<std::string> texts; // one per column position
        std::vector<int> images;        // one per column position
        bool marked = false;
    };

    bool hasCell(int row, int column) const;

    std::vector<std::string> headers_;
    std::vector<Row> rows_;
    std::vector<QIcon> images_;
    QColor markBackground_;
};

} // namespace orvane

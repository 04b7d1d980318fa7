#pragma once

// A table in memory for the info window's drawing, counting what a redraw writes, and the
// checks every redraw must pass whatever the reply held.

#include "info/inforender.h"

#include <set>
#include <string>
#include <vector>

namespace fuzzing {

class MemoryTable final : public orvane::InfoTable {
public:
    explicit MemoryTable(int columns) : columns_(columns) {}
    int rowCount() const override { return int(rows_.size()); }
    std::string cell(int row, int column) const override {
        return column < columns_ ? rows_.at(std::size_t(row)).at(std::size_t(column)) : "";
    }
    void setCell(int row, int column, const std::string& text) override {
        if (column < columns_)
            rows_.at(std::size_t(row)).at(std::size_t(column)) = text;
        ++writes;
    }
    void appendRow(const std::string& name) override {
        rows_.emplace_back(std::size_t(columns_));
        rows_.back()[0] = name;
        ++writes;
    }
    void deleteRows(int first, int count) override {
        rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
        ++writes;
    }

    int writes = 0;

private:
    int columns_;
    std::vector<std::vector<std::string>> rows_;
};

// At most `maxRows` rows, one a name, no text longer than the tables take.
inline bool soundTable(const MemoryTable& table, std::size_t maxRows) {
    std::set<std::string> names;
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < 3; ++column)
            if (table.cell(row, column).size() > orvane::INFO_TEXT_MAX)
                return false;
        names.insert(table.cell(row, 0));
    }
    return std::size_t(table.rowCount()) <= maxRows &&
           names.size() == std::size_t(table.rowCount());
}

} // namespace fuzzing

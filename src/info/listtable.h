#pragma once

#include "inforender.h"

#include "listview/listmodel.h"

namespace orvane {

// A list's own rows as a table the info window's drawing updates in place.
class ListTable final : public InfoTable {
public:
    explicit ListTable(ListModel& model) : model_(model) {}

    int rowCount() const override { return model_.rowCount(); }
    std::string cell(int row, int column) const override { return model_.itemText(row, column); }
    void setCell(int row, int column, const std::string& text) override {
        model_.setItemText(row, column, text);
    }
    void appendRow(const std::string& name) override {
        model_.insertListRow(model_.rowCount(), name);
    }
    void deleteRows(int first, int count) override { model_.deleteListRows(first, count); }

private:
    ListModel& model_;
};

} // namespace orvane

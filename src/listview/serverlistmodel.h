#pragma once

#include "store/columns.h"

#include <QAbstractTableModel>

#include <string>

namespace orvane {

class ServerList;
struct ServerEntry;

// The server list as a table: one row per server, one column per logical column, every
// cell read from the row's record when it is drawn. The main list shows the columns the
// user switched on (the others are hidden by its header); the server info window's list
// shows the labels only.
class ServerListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ServerListModel(ServerList& servers, QObject* parent = nullptr);

    ServerList& servers() const { return servers_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A cell's text as bytes, as servers and files give them; empty for no such cell.
    std::string cellText(int row, int column) const;

private:
    ServerList& servers_;
};

// The AutoConnect cell of a record: "when possible ", "min players - N" or nothing.
std::string autoConnectText(const ServerEntry& entry);

} // namespace orvane

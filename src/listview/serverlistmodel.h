#pragma once

#include "store/columns.h"

#include <QAbstractTableModel>

#include <string>
#include <vector>

namespace orvane {

class CountryFlags;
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

    // Pictures. With animated icons on, the Players/Max cells show the turning cube
    // instead of their still pictures, over the rows the animation last drew. Turning
    // it on or off repaints nothing by itself: the caller redraws every row.
    void setAnimatedIcons(bool on);
    bool animatedIcons() const { return animatedIcons_; }
    // The cube at step `frame` over the rows first to first + count - 1, or over the
    // given rows (those of a sorted or filtered view); the rows that left the range lose
    // their cube. Told as one picturesChanged with the rows whose picture changed, not as
    // a dataChanged a cell: a view repaints the pictures alone.
    void showCubes(int first, int count, int frame);
    void showCubes(std::vector<int> rows, int frame);
    // The picture number the cube shows in a row now; NO_CUBE outside the drawn rows.
    int shownCube(int row) const;

    // With flags, each Server Name cell shows its server's flag before the name and the
    // country's name in its tooltip; null leaves them out. Like the cube, the caller
    // redraws the rows.
    void setCountryFlags(CountryFlags* flags) { flags_ = flags; }
    CountryFlags* countryFlags() const { return flags_; }

signals:
    // Only the pictures of `column` changed, in these rows (sorted).
    void picturesChanged(int column, const std::vector<int>& rows);

private:
    QVariant decoration(int row, int column) const;

    ServerList& servers_;
    CountryFlags* flags_ = nullptr;
    bool animatedIcons_ = false;
    int cubeFrame_ = 0;
    // The rows drawn at the latest step, in order, and the picture each got.
    std::vector<int> cubeRows_;
    std::vector<int> drawnCubes_;
};

// The AutoConnect cell of a record: "when possible ", "min players - N" or nothing.
std::string autoConnectText(const ServerEntry& entry);

} // namespace orvane

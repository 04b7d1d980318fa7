#include "serverlistmodel.h"
#include "displaytext.h"
#include "pictureset.h"
#include "rowpictures.h"

#include "core/serverentry.h"
#include "servers/serverlist.h"

#include <algorithm>
#include <climits>

namespace orvane {

std::string autoConnectText(const ServerEntry& entry) {
    if (entry.autoWhenPossible)
        return "when possible ";
    if (entry.autoMinPlayers != 0)
        return "min players - " + std::to_string(entry.autoMinPlayers);
    return {};
}

ServerListModel::ServerListModel(ServerList& servers, QObject* parent)
    : QAbstractTableModel(parent), servers_(servers) {
    connect(&servers, &ServerList::rowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(&servers, &ServerList::rowsInserted, this, [this] { endInsertRows(); });
    connect(&servers, &ServerList::rowsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows({}, first, last); });
    connect(&servers, &ServerList::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(&servers, &ServerList::rowAboutToBeMoved, this, [this](int from, int to) {
        // Qt names the place before which the row goes, counted before the move.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    });
    connect(&servers, &ServerList::rowMoved, this, [this] { endMoveRows(); });
    // Made once: a list of roles built for every changed row would cost an allocation a
    // reply.
    static const QList<int> rowRoles = {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole,
                                        Qt::DecorationRole};
    connect(&servers, &ServerList::rowChanged, this, [this](int row) {
        emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1), rowRoles);
    });
}

int ServerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : servers_.count();
}

int ServerListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

std::string ServerListModel::cellText(int row, int column) const {
    if (!servers_.contains(row))
        return {};
    const ServerEntry& entry = servers_.entry(row);
    switch (column) {
    case COLUMN_ADDRESS:
        return servers_.label(row);
    case COLUMN_IP_PORT:
        return entry.address;
    case COLUMN_NAME:
        return entry.name;
    case COLUMN_MAP:
        return entry.map;
    case COLUMN_MOD:
        return entry.gameDir;
    case COLUMN_PLAYERS:
        if (entry.listedMaxPlayers <= 0)
            return {};
        return std::to_string(entry.listedPlayers) + "/" + std::to_string(entry.listedMaxPlayers);
    case COLUMN_PING:
        return statusText(entry);
    case COLUMN_AUTOCONNECT:
        return autoConnectText(entry);
    default:
        return {};
    }
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        return displayText(cellText(index.row(), index.column()));
    case Qt::DecorationRole:
        return decoration(index.row(), index.column());
    default:
        return {};
    }
}

QVariant ServerListModel::decoration(int row, int column) const {
    if (!servers_.contains(row))
        return {};
    switch (column) {
    case COLUMN_ADDRESS:
    case COLUMN_IP_PORT:
        return rowImageIcon(rowImage(servers_.entry(row), column, animatedIcons_));
    case COLUMN_PLAYERS: {
        const int cube = shownCube(row);
        if (cube != NO_CUBE)
            return cubeIcon(cube);
        return rowImageIcon(rowImage(servers_.entry(row), column, animatedIcons_));
    }
    default:
        return {};
    }
}

void ServerListModel::setAnimatedIcons(bool on) {
    if (!on)
        showCubes(0, 0, cubeFrame_);
    animatedIcons_ = on;
}

int ServerListModel::shownCube(int row) const {
    if (!animatedIcons_ || row < cubeFirst_ || row >= cubeFirst_ + int(drawnCubes_.size()) ||
        !servers_.contains(row))
        return NO_CUBE;
    // Read from the record now: a row whose state changed between two steps shows its
    // new colour at once.
    return cubePicture(servers_.entry(row), cubeFrame_);
}

void ServerListModel::showCubes(int first, int count, int frame) {
    const int oldFirst = cubeFirst_;
    std::vector<int> old;
    old.swap(drawnCubes_);
    cubeFirst_ = first;
    cubeFrame_ = frame;
    drawnCubes_.assign(std::size_t(std::max(count, 0)), NO_CUBE);
    for (int i = 0; i < count; ++i)
        drawnCubes_[std::size_t(i)] = shownCube(first + i);
    const auto drawnBefore = [&](int row) {
        const int i = row - oldFirst;
        return i >= 0 && i < int(old.size()) ? old[std::size_t(i)] : NO_CUBE;
    };
    int firstChanged = INT_MAX;
    int lastChanged = -1;
    const auto changed = [&](int row) {
        firstChanged = std::min(firstChanged, row);
        lastChanged = std::max(lastChanged, row);
    };
    for (int i = 0; i < int(old.size()); ++i) {
        const int row = oldFirst + i;
        if ((row < first || row >= first + count) && old[std::size_t(i)] != NO_CUBE)
            changed(row);
    }
    for (int i = 0; i < count; ++i)
        if (drawnCubes_[std::size_t(i)] != drawnBefore(first + i))
            changed(first + i);
    if (lastChanged >= 0)
        emit picturesChanged(COLUMN_PLAYERS, firstChanged, lastChanged);
}

QVariant ServerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= COLUMN_COUNT)
        return {};
    return displayText(COLUMN_INFO[std::size_t(section)].header);
}

Qt::ItemFlags ServerListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == COLUMN_ADDRESS)
        f |= Qt::ItemIsEditable;
    return f;
}

} // namespace orvane

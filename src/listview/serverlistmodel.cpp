#include "serverlistmodel.h"
#include "displaytext.h"

#include "core/serverentry.h"
#include "servers/serverlist.h"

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
    static const QList<int> textRoles = {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole};
    connect(&servers, &ServerList::rowChanged, this, [this](int row) {
        emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1), textRoles);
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
    default:
        return {};
    }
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

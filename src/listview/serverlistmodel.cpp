/*
 * Presents a ServerList as a Qt table. The constructor relays the list's insert, remove, move and
 * change signals as the model's notifications, and each cell is read from the row's record on
 * every call. cellText gives the text and decoration the pictures; the Players/Max picture comes
 * from the cube while showCubes has drawn it over the row. Only the cube rows and their last
 * pictures are kept, in two parallel vectors that showCubes keeps sorted.
 */
#include "serverlistmodel.h"
#include "displaytext.h"
#include "pictureset.h"
#include "rowpictures.h"

#include "core/serverentry.h"
#include "geo/countryflags.h"
#include "servers/serverlist.h"

#include <algorithm>

namespace orvane {

// "When possible" takes precedence over a minimum; autoMinPlayers 12 on its own gives "min players
// - 12".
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
    // Moving row 2 to 5 passes destination 6, because Qt counts the destination before row 2 is
    // taken out; moving row 5 to 2 passes 2.
    connect(&servers, &ServerList::rowAboutToBeMoved, this, [this](int from, int to) {
        // Qt names the place before which the row goes, counted before the move.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    });
    connect(&servers, &ServerList::rowMoved, this, [this] { endMoveRows(); });
    // Made once: a list of roles built for every changed row would cost an allocation a
    // reply.
    static const QList<int> rowRoles = {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole,
                                        Qt::DecorationRole};
    // Every column of the changed rows is announced for the four roles data() answers, so the view
    // rereads text, tooltips and pictures.
    connect(&servers, &ServerList::rowsChanged, this, [this](int first, int last) {
        emit dataChanged(index(first, 0), index(last, COLUMN_COUNT - 1), rowRoles);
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
        // A server with no listed maximum shows an empty cell, and 5 of 16 reads "5/16". This cell
        // uses the listed counts, not players and maxPlayers, which the pictures read.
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
        return displayText(cellText(index.row(), index.column()));
    case Qt::ToolTipRole: {
        QString text = displayText(cellText(index.row(), index.column()));
        // Only the Server Name tooltip gets the country: on its own line under the name, or alone
        // when the name is empty.
        if (flags_ && index.column() == COLUMN_NAME && servers_.contains(index.row()))
            if (const QString& country = flags_->countryNameOf(servers_.entry(index.row()).address);
                !country.isEmpty())
                text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + country;
        return text;
    }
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
    case COLUMN_NAME:
        if (flags_)
            if (const QPixmap& flag = flags_->flagOf(servers_.entry(row).address); !flag.isNull())
                return flag;
        return {};
    case COLUMN_PLAYERS: {
        // A cube drawn over the row replaces the still picture. Otherwise rowImage gives
        // IMAGE_NONE here while animated icons are on, so a row outside the animated ones shows
        // nothing.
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
    // Turning off clears the cube rows through showCubes, so the rows that had a cube are reported
    // in picturesChanged. Turning on draws nothing until the next showCubes.
    if (!on)
        showCubes(std::vector<int>{}, cubeFrame_);
    animatedIcons_ = on;
}

int ServerListModel::shownCube(int row) const {
    // binary_search needs cubeRows_ sorted and free of duplicates, which showCubes ensures.
    if (!animatedIcons_ || !servers_.contains(row) ||
        !std::binary_search(cubeRows_.begin(), cubeRows_.end(), row))
        return NO_CUBE;
    // Read from the record now: a row whose state changed between two steps shows its
    // new colour at once.
    return cubePicture(servers_.entry(row), cubeFrame_);
}

void ServerListModel::showCubes(int first, int count, int frame) {
    std::vector<int> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(first + i);
    showCubes(std::move(rows), frame);
}

void ServerListModel::showCubes(std::vector<int> rows, int frame) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<int> oldRows;
    std::vector<int> old;
    oldRows.swap(cubeRows_);
    old.swap(drawnCubes_);
    cubeRows_ = std::move(rows);
    cubeFrame_ = frame;
    drawnCubes_.assign(cubeRows_.size(), NO_CUBE);
    for (std::size_t i = 0; i < cubeRows_.size(); ++i)
        drawnCubes_[i] = shownCube(cubeRows_[i]);
    const auto drawnIn = [](const std::vector<int>& rowsOf, const std::vector<int>& cubes,
                            int row) {
        const auto at = std::lower_bound(rowsOf.begin(), rowsOf.end(), row);
        return at != rowsOf.end() && *at == row ? cubes[std::size_t(at - rowsOf.begin())] : NO_CUBE;
    };
    std::vector<int> changed;
    // A row that left the range is reported only if a cube was drawn on it; a row that had NO_CUBE
    // looks the same either way.
    for (std::size_t i = 0; i < oldRows.size(); ++i)
        if (old[i] != NO_CUBE &&
            !std::binary_search(cubeRows_.begin(), cubeRows_.end(), oldRows[i]))
            changed.push_back(oldRows[i]);
    // A kept or new row is reported when its picture differs, and a row not drawn before counts as
    // NO_CUBE. For old rows {2,3} with pictures {1,9}, and new rows {3,4} where row 3 again gives
    // 9, rows 2 and 4 are reported but row 3 is not.
    for (std::size_t i = 0; i < cubeRows_.size(); ++i)
        if (drawnCubes_[i] != drawnIn(oldRows, old, cubeRows_[i]))
            changed.push_back(cubeRows_[i]);
    if (changed.empty())
        return;
    // Each loop yields sorted rows, but together they need not be in order. No row comes from both
    // loops, since the first takes only rows outside cubeRows_.
    std::sort(changed.begin(), changed.end());
    emit picturesChanged(COLUMN_PLAYERS, changed);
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

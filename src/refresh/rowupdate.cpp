#include "refresh/rowupdate.h"

#include "core/programinfo.h"
#include "core/replyreaders.h"
#include "core/serverentry.h"
#include "listview/columns.h"
#include "listview/displaytext.h"
#include "listview/listview.h"
#include "listview/rowhelpers.h"
#include "store/settings.h"

#include <array>

namespace orvane {

namespace {

std::string readBack(std::string text) {
    if (text.size() > ROW_TEXT_READ_MAX)
        text.resize(ROW_TEXT_READ_MAX);
    return text;
}

// Writes a cell when the text differs from what reading the cell back gives. The read-back
// is cut, so a longer text never compares equal and is written again on every update;
// the model skips a write of the same text, so announce it as the rewrite it is.
void writeCell(ListModel& model, int row, int column, const std::string& text) {
    if (column < 0 || readBack(model.itemText(row, column)) == text)
        return;
    if (model.itemText(row, column) == text) {
        const QModelIndex at = model.index(row, column);
        emit model.dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
        return;
    }
    model.setItemText(row, column, text);
}

std::string autoConnectText(const ServerEntry& entry) {
    if (entry.autoWhenPossible)
        return "when possible ";
    if (entry.autoMinPlayers != 0)
        return "min players - " + std::to_string(entry.autoMinPlayers);
    return {};
}

} // namespace

RowUpdater::RowUpdater(ListView& mainList, const Settings& settings)
    : view_(mainList), settings_(settings) {}

void RowUpdater::updateRow(int row, int ping) {
    // Held for the whole update: the connect command below may remove the row.
    const std::shared_ptr<ServerEntry> entry = entryOfRow(view_, row);
    if (!entry)
        return;
    ServerEntry& e = *entry;
    const ReplyArea details = e.detailsReply;
    ListModel& model = *view_.listModel();
    const auto shown = [&](int logical) {
        return settings_.columnTable[std::size_t(logical)].shown != 0;
    };
    // Where each logical column stands, found in one pass over the headers (as
    // listColumnOf finds it: the first position from 1 on with the column's header).
    std::array<int, COLUMN_COUNT> positions;
    positions.fill(-1);
    for (int position = 1; position < COLUMN_COUNT; ++position) {
        const auto header = model.columnHeader(position);
        const int logical = header ? logicalColumnOf(*header) : -1;
        if (logical >= 0 && positions[std::size_t(logical)] < 0)
            positions[std::size_t(logical)] = position;
    }
    const auto cellOf = [&](int logical) {
        return shown(logical) ? positions[std::size_t(logical)] : -1;
    };

    if (shown(COLUMN_IP_PORT))
        writeCell(model, row, COLUMN_IP_PORT, e.address);

    const DetailsReply reply = readDetailsReply(details);
    writeCell(model, row, cellOf(COLUMN_NAME), reply.name);
    writeCell(model, row, cellOf(COLUMN_MAP), reply.map);
    writeCell(model, row, cellOf(COLUMN_MOD), reply.gameDir);

    e.players = reply.players;
    e.maxPlayers = reply.maxPlayers;
    if (e.maxPlayers > 0)
        writeCell(model, row, cellOf(COLUMN_PLAYERS),
                  std::to_string(e.players) + "/" + std::to_string(e.maxPlayers));

    e.passworded = reply.passworded;

    const std::string pingText = ping == -1 ? e.status : std::to_string(ping);
    writeCell(model, row, cellOf(COLUMN_PING), pingText);
    e.status = fitEntryText(pingText);

    writeCell(model, row, cellOf(COLUMN_AUTOCONNECT), autoConnectText(e));

    if (statusIsPing(e.status)) {
        if (setRowIcons)
            setRowIcons(row, reply.os, reply.serverType, e.passworded, e.maxPlayers - e.players);
    } else if (clearRowIcons) {
        clearRowIcons(row);
    }

    // The tooltip is made only for the row it is shown for; asking whether the row is
    // selected at all spares listing the selection for every other row.
    if (setTrayTooltip && view_.isRowSelected(row) && row == view_.firstSelectedRow()) {
        std::string tooltip = PROGRAM_SHORT_NAME;
        if (e.maxPlayers != 0)
            tooltip = "Server: " + cutText(model.itemText(row, 0), ROW_TEXT_READ_MAX) +
                      "\nMap: " + reply.map + "\nPlayers: " + std::to_string(e.players) + "/" +
                      std::to_string(e.maxPlayers);
        setTrayTooltip(cutText(tooltip, ROW_TEXT_READ_MAX));
    }

    if (!sendCommand)
        return;
    // The connect command clears every row's auto-connect settings first, so reading
    // autoWhenPossible again after the first test lets one update fire at most one connect.
    if (e.autoMinPlayers != 0 && e.players >= e.autoMinPlayers)
        sendCommand(CONNECT_COMMAND, row);
    if (e.autoWhenPossible && e.players < e.maxPlayers)
        sendCommand(CONNECT_COMMAND, row);
}

void RowUpdater::updateAllRows() {
    for (int row = 0; row < view_.listModel()->rowCount(); ++row)
        updateRow(row, -1);
}

void RowUpdater::markBanned(int row) {
    const std::shared_ptr<ServerEntry> entry = entryOfRow(view_, row);
    if (!entry)
        return;
    entry->status = STATUS_BANNED;
    updateRow(row, -1);
}

bool RowUpdater::notTimedOut(int row) const {
    const std::shared_ptr<ServerEntry> entry = entryOfRow(view_, row);
    return entry && entry->status != STATUS_TIMEOUT;
}

} // namespace orvane

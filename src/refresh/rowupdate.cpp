/*
 * Applies the status steps of a row to its record and ends each step with updateRow. updateRow
 * sets the ping status, tells the views when the record changed, and tests the auto-connect
 * conditions. Each mark method passes on whether setStatus changed anything, so a row is redrawn
 * only when it changed. Before emitting autoConnectDue, updateRow holds the record and tells the
 * held changes, because a connect may change or remove rows.
 */
#include "rowupdate.h"

#include "core/serverentry.h"
#include "servers/serverlist.h"

namespace orvane {

RowUpdater::RowUpdater(ServerList& servers, QObject* parent) : QObject(parent), servers_(servers) {}

void RowUpdater::updateRow(int row, int ping, bool changed) {
    if (!servers_.contains(row))
        return;
    ServerEntry& e = servers_.entry(row);
    // A measured ping makes the status Ping. For example, a Timeout row answering with ping 40
    // becomes Ping 40 and is redrawn, while the same ping again changes nothing.
    if (ping != -1 && (e.status != ServerStatus::Ping || e.ping != ping)) {
        e.status = ServerStatus::Ping;
        e.ping = ping;
        changed = true;
    }
    if (changed)
        servers_.entryChanged(row);

    const auto slotFree = [&e] { return e.autoWhenPossible && e.players < e.maxPlayers; };
    // An autoMinPlayers of 0 turns the minimum off; with 3, a row showing 3 players qualifies.
    const bool enoughPlayers = e.autoMinPlayers != 0 && e.players >= e.autoMinPlayers;
    if (!enoughPlayers && !slotFree())
        return;
    // Held to the end: the connect below may remove the row.
    const std::shared_ptr<ServerEntry> held = servers_.sharedEntry(row);
    // The row is drawn as it is now before a connect asks its questions.
    servers_.tellHeldChanges();
    if (enoughPlayers)
        emit autoConnectDue(row);
    // Read again: the connect above clears every row's conditions.
    if (slotFree() && servers_.contains(row) && &servers_.entry(row) == &e)
        emit autoConnectDue(row);
}

void RowUpdater::updateAllRows() {
    for (int row = 0; row < servers_.count(); ++row)
        updateRow(row, -1, true);
}

namespace {

bool setStatus(ServerEntry& entry, ServerStatus status) {
    if (entry.status == status)
        return false;
    entry.status = status;
    return true;
}

} // namespace

void RowUpdater::markBanned(int row) {
    if (servers_.contains(row))
        updateRow(row, -1, setStatus(servers_.entry(row), ServerStatus::Banned));
}

void RowUpdater::markTimeout(int row) {
    if (!servers_.contains(row))
        return;
    ServerEntry& e = servers_.entry(row);
    // Silent: the next cycle asks it both ways again.
    if (!e.answered)
        e.answeredForm.reset();
    bool changed = false;
    // A local row, or one that answered, keeps its status. A NotUpdated row times out too.
    if (statusIsPing(e) && !e.isLocal && !e.answered)
        changed = setStatus(e, ServerStatus::Timeout);
    else if (e.status == ServerStatus::NotUpdated)
        changed = setStatus(e, ServerStatus::Timeout);
    updateRow(row, -1, changed);
}

void RowUpdater::markNotUpdated(int row) {
    if (!servers_.contains(row))
        return;
    ServerEntry& e = servers_.entry(row);
    // Local rows are never marked NotUpdated: the short-circuit keeps setStatus from running for
    // them.
    updateRow(row, -1, !e.isLocal && setStatus(e, ServerStatus::NotUpdated));
}

void RowUpdater::markResolving(int row, bool resolving) {
    if (!servers_.contains(row))
        return;
    ServerEntry& e = servers_.entry(row);
    if (e.isLocal)
        return;
    bool changed = false;
    if (!resolving)
        changed = setStatus(e, ServerStatus::NotResolved);
    else if (e.status != ServerStatus::NotResolved)
        changed = setStatus(e, ServerStatus::Resolving);
    updateRow(row, -1, changed);
}

bool RowUpdater::notTimedOut(int row) const {
    return servers_.contains(row) && servers_.entry(row).status != ServerStatus::Timeout;
}

} // namespace orvane

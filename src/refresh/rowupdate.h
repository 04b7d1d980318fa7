#pragma once

#include <QObject>

namespace orvane {

class ServerList;

// The status steps of a row and the redraw that ends each of them: the views are told
// when the row changed, and the row's auto-connect condition is tested. UI thread only.
class RowUpdater : public QObject {
    Q_OBJECT
public:
    explicit RowUpdater(ServerList& servers, QObject* parent = nullptr);

    // Redraws one row. `ping` -1 keeps the row's status, any other value becomes it.
    // `changed` says the caller has already changed the record.
    void updateRow(int row, int ping, bool changed = false);
    // Every row, the count read again before each, since an auto-connect may change it.
    void updateAllRows();

    void markBanned(int row);
    // A row in view at the end of a cycle: a row that did not answer becomes "timeout",
    // and the form it answered in before is forgotten.
    void markTimeout(int row);
    // A row out of view at the end of a cycle.
    void markNotUpdated(int row);
    // "resolving..." while the row waits for its address ("not resolved" stays), or
    // "not resolved" when the lookup failed.
    void markResolving(int row, bool resolving);
    // The row exists and its status is not "timeout".
    bool notTimedOut(int row) const;

signals:
    // The row's auto-connect condition holds: connect to it now. Emitted at most twice a
    // redraw; the connect clears every condition first, so in effect once.
    void autoConnectDue(int row);

private:
    ServerList& servers_;
};

} // namespace orvane

#pragma once

#include "addressindex.h"

#include "core/serverentry.h"

#include <QObject>

#include <cstdint>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// Rows as runs of neighbours, first and last of each, in order; `rows` in any order,
// repeats allowed.
std::vector<std::pair<int, int>> runsOfRows(std::vector<int> rows);

// One row of the server list: the label as the user typed it (or "Local") and the record
// of the server it names.
struct ServerRow {
    std::string label;
    std::shared_ptr<ServerEntry> entry;
};

// The user's servers in their order: the one store of them. The files, entry editing,
// local discovery and the resolvers change it; the lists on screen are views of it, told
// of every change by the signals below. UI thread only.
class ServerList : public QObject {
    Q_OBJECT
public:
    explicit ServerList(QObject* parent = nullptr);

    int count() const { return int(rows_.size()); }
    bool contains(int row) const { return row >= 0 && row < count(); }
    // The row must exist.
    const std::string& label(int row) const { return rows_[std::size_t(row)].label; }
    ServerEntry& entry(int row) const { return *rows_[std::size_t(row)].entry; }
    const std::shared_ptr<ServerEntry>& sharedEntry(int row) const {
        return rows_[std::size_t(row)].entry;
    }
    // Starts loading a row's record, for a walk over many rows: each record lives on its
    // own, and one read after another would wait on memory each time. Any row may be
    // given; one that does not exist is left alone.
    void prefetch(int row) const;

    // A row without a record gets a new, empty one.
    // Inserts a row at `position`, clamped to 0..count(); returns where it went.
    int insert(int position, std::string label, std::shared_ptr<ServerEntry> entry);
    void append(std::string label, std::shared_ptr<ServerEntry> entry) {
        insert(count(), std::move(label), std::move(entry));
    }
    // Adds rows at the end in one step, as one insertion for the views.
    void appendRows(std::vector<ServerRow> rows);
    // Removes `rowCount` rows from `first` on; nothing for rows that do not exist.
    void remove(int first, int rowCount = 1);
    // Removes the given rows (in any order), a run of neighbours in one step.
    void removeRows(std::vector<int> rows);
    // Replaces every row at once.
    void reset(std::vector<ServerRow> rows = {});
    // Gives a row a new label and a new record.
    void replace(int row, std::string label, std::shared_ptr<ServerEntry> entry);
    // Takes the row at `from` out and puts it back so that it ends up at `to`.
    void move(int from, int to);

    // A row's record changed: the views redraw that row.
    void entryChanged(int row);

    // While one of these lives, row changes are told when it ends, as runs of neighbouring
    // rows: a batch of replies costs the views one change a run, not one a row. They
    // nest. A change to the rows' number or order tells the held changes first.
    class HeldChanges {
    public:
        explicit HeldChanges(ServerList& servers) : servers_(servers) { ++servers_.holds_; }
        ~HeldChanges() {
            if (--servers_.holds_ == 0)
                servers_.tellHeldChanges();
        }
        HeldChanges(const HeldChanges&) = delete;
        HeldChanges& operator=(const HeldChanges&) = delete;

    private:
        ServerList& servers_;
    };
    // Tells the changes held so far now; later ones are still held.
    void tellHeldChanges();
    // Writes a row's address, so replies from it find the row.
    void setAddress(int row, std::string address);

    // The row showing `entry`, or -1 when no row does any more.
    int rowOf(const ServerEntry* entry) const;
    // The rows, in order, whose address is exactly `address`.
    // A copy: a row update may change the list while the caller walks these.
    // `likely` is the row the caller expects (the row a request was made for): when it is
    // the one row with that address, it is the answer without a look-up.
    std::vector<int> rowsWithAddress(std::string_view address, int likely = -1);
    // Builds the address index row by row, a part of it at a time, so no single step
    // over a long list holds the window up: begin, every row once in order, finish. The
    // result is used only if nothing changed the rows or an address meanwhile. Begin
    // returns false when the index is current: the build is then left out, and the
    // other two calls do nothing.
    bool beginIndexBuild();
    void indexRow(int row);
    void finishIndexBuild();

signals:
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void rowAboutToBeMoved(int from, int to);
    void rowMoved(int from, int to);
    // Rows first..last changed; the whole row may look different.
    void rowsChanged(int first, int last);

private:
    void tellRowChanged(int row);
    void stale();
    void rebuildIndex();

    std::vector<ServerRow> rows_;
    int holds_ = 0;
    std::vector<int> heldRows_; // changed under a hold, not told yet
    // Rows by address, so a reply finds its rows without a walk over the list. Rebuilt on
    // first use after the rows or an address changed.
    AddressIndex byAddress_;
    bool indexStale_ = true;
    // A change to the rows or an address; an index built over several steps is good only
    // if none came in between.
    std::uint64_t changes_ = 0;
    AddressIndex building_;
    bool buildingIndex_ = false;
    std::uint64_t buildingSince_ = 0;
};

} // namespace orvane

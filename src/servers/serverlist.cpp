/*
 * Keeps the rows of labels and records, emits view signals around every change to their number or
 * order, and maintains an address index for replies. Rows added at the end extend the index in
 * place. Other changes mark it stale and count a change, so rowsWithAddress rebuilds it on use and
 * a stepwise build is dropped if a change came during it. Row changes held under a HeldChanges are
 * told later as runs, and they are told first whenever rows are inserted, removed or moved.
 */
#include "serverlist.h"

#include <algorithm>
#include <utility>

namespace orvane {

namespace {

std::shared_ptr<ServerEntry> orNew(std::shared_ptr<ServerEntry> entry) {
    return entry ? std::move(entry) : std::make_shared<ServerEntry>();
}

} // namespace

ServerList::ServerList(QObject* parent) : QObject(parent) {}

int ServerList::insert(int position, std::string label, std::shared_ptr<ServerEntry> entry) {
    tellHeldChanges();
    // For example, position -1 becomes 0, and anything past count() becomes count(), an append.
    position = std::clamp(position, 0, count());
    emit rowsAboutToBeInserted(position, position);
    rows_.insert(rows_.begin() + position, ServerRow{std::move(label), orNew(std::move(entry))});
    // A row added at the end moves no other row: the index takes it as it is, so rows
    // added one by one (discovery) never make it start over.
    const std::string& address = rows_.back().entry->address;
    // Any other position shifts later rows, so their indexed row numbers would be wrong.
    if (!indexStale_ && position == count() - 1) {
        ++changes_;
        if (!address.empty())
            byAddress_.add(AddressIndex::keyOf(address), position);
    } else {
        stale();
    }
    emit rowsInserted(position, position);
    return position;
}

void ServerList::appendRows(std::vector<ServerRow> rows) {
    if (rows.empty())
        return;
    tellHeldChanges();
    const int first = count();
    emit rowsAboutToBeInserted(first, first + int(rows.size()) - 1);
    // Grown by doubling: a list filled page by page must not copy every row it holds
    // for each page.
    if (const std::size_t needed = rows_.size() + rows.size(); needed > rows_.capacity())
        rows_.reserve(std::max(needed, 2 * rows_.capacity()));
    for (ServerRow& row : rows) {
        row.entry = orNew(std::move(row.entry));
        rows_.push_back(std::move(row));
        // As insert at the end: the index takes the rows as they are.
        const std::string& address = rows_.back().entry->address;
        // A stale index is left alone; it is rebuilt whole on its next use.
        if (!indexStale_) {
            ++changes_;
            if (!address.empty())
                byAddress_.add(AddressIndex::keyOf(address), count() - 1);
        }
    }
    emit rowsInserted(first, count() - 1);
}

std::vector<std::pair<int, int>> runsOfRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    // For example, {5, 2, 3, 3, 9} gives the runs (2,3), (5,5) and (9,9).
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<std::pair<int, int>> runs;
    for (int row : rows) {
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    return runs;
}

void ServerList::removeRows(std::vector<int> rows) {
    // From the last run up, so the rows still to remove keep their positions.
    const auto runs = runsOfRows(std::move(rows));
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        remove(run->first, run->second - run->first + 1);
}

void ServerList::remove(int first, int rowCount) {
    if (first < 0 || rowCount <= 0 || first >= count())
        return;
    tellHeldChanges();
    // A count past the end is cut: first 8 and count 5 in a 10-row list remove rows 8 and 9.
    const int last = std::min(first + rowCount, count()) - 1;
    emit rowsAboutToBeRemoved(first, last);
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    stale();
    emit rowsRemoved(first, last);
}

// Told as all rows removed and the new ones inserted, not as a reset: a view keeps its
// columns' sizes and hidden columns through that, and would lose them on a reset.
void ServerList::reset(std::vector<ServerRow> rows) {
    for (ServerRow& row : rows)
        row.entry = orNew(std::move(row.entry));
    // Every old row is told as removed first, then the new rows as one insertion.
    remove(0, count());
    if (rows.empty())
        return;
    emit rowsAboutToBeInserted(0, int(rows.size()) - 1);
    rows_ = std::move(rows);
    stale();
    emit rowsInserted(0, count() - 1);
}

void ServerList::replace(int row, std::string label, std::shared_ptr<ServerEntry> entry) {
    if (!contains(row))
        return;
    // The row count stays the same, so the row is told only as changed.
    rows_[std::size_t(row)] = ServerRow{std::move(label), orNew(std::move(entry))};
    stale();
    tellRowChanged(row);
}

void ServerList::move(int from, int to) {
    if (!contains(from) || !contains(to) || from == to)
        return;
    tellHeldChanges();
    emit rowAboutToBeMoved(from, to);
    // For example, moving from 1 to 3 in A B C D E gives A C D B E.
    ServerRow row = std::move(rows_[std::size_t(from)]);
    rows_.erase(rows_.begin() + from);
    rows_.insert(rows_.begin() + to, std::move(row));
    stale();
    emit rowMoved(from, to);
}

void ServerList::prefetch(int row) const {
    if (!contains(row))
        return;
    const auto* bytes = reinterpret_cast<const char*>(rows_[std::size_t(row)].entry.get());
    // One prefetch per 64-byte step covers the whole record.
    for (std::size_t at = 0; at < sizeof(ServerEntry); at += 64)
        __builtin_prefetch(bytes + at);
}

void ServerList::entryChanged(int row) {
    if (contains(row))
        tellRowChanged(row);
}

void ServerList::tellRowChanged(int row) {
    // Repeats are merged by runsOfRows when told.
    if (holds_ > 0)
        heldRows_.push_back(row);
    else
        emit rowsChanged(row, row);
}

void ServerList::tellHeldChanges() {
    if (heldRows_.empty())
        return;
    // heldRows_ is emptied before the signals, so a change made from a slot starts a new batch.
    for (const auto& [first, last] : runsOfRows(std::exchange(heldRows_, {})))
        emit rowsChanged(first, last);
}

void ServerList::setAddress(int row, std::string address) {
    if (!contains(row))
        return;
    entry(row).address = std::move(address);
    stale();
    tellRowChanged(row);
}

// Found by record pointer, so the answer stays right after rows move or are removed.
int ServerList::rowOf(const ServerEntry* entry) const {
    for (int row = 0; row < count(); ++row)
        if (rows_[std::size_t(row)].entry.get() == entry)
            return row;
    return -1;
}

std::vector<int> ServerList::rowsWithAddress(std::string_view address, int likely) {
    if (address.empty())
        return {};
    if (indexStale_)
        rebuildIndex();
    // The shortcut needs the row to be alone under its key; otherwise other rows with the same
    // text would be missed.
    if (contains(likely) && byAddress_.alone(likely) && entry(likely).address == address)
        return {likely};
    std::vector<int> rows;
    // Texts are compared, since different texts can share a key.
    byAddress_.forEachRow(AddressIndex::keyOf(address), [&](int row) {
        if (entry(row).address == address)
            rows.push_back(row);
    });
    return rows;
}

void ServerList::stale() {
    indexStale_ = true;
    ++changes_;
}

bool ServerList::beginIndexBuild() {
    building_.clear();
    // The change count is noted, so finish can tell whether anything changed during the build.
    buildingIndex_ = indexStale_;
    buildingSince_ = changes_;
    return buildingIndex_;
}

void ServerList::indexRow(int row) {
    if (buildingIndex_ && contains(row) && !entry(row).address.empty())
        building_.add(AddressIndex::keyOf(entry(row).address), row);
}

void ServerList::finishIndexBuild() {
    // If anything changed since begin, the build is dropped and the index stays stale until its
    // next use.
    if (buildingIndex_ && buildingSince_ == changes_) {
        std::swap(byAddress_, building_);
        indexStale_ = false;
    }
    buildingIndex_ = false;
    building_ = AddressIndex{};
}

// Rows go in increasing order, as add requires.
void ServerList::rebuildIndex() {
    byAddress_.clear();
    for (int row = 0; row < count(); ++row) {
        const std::string& address = rows_[std::size_t(row)].entry->address;
        if (!address.empty())
            byAddress_.add(AddressIndex::keyOf(address), row);
    }
    indexStale_ = false;
}

} // namespace orvane

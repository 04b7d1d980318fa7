#pragma once

// What the server info window shows of a server, drawn from the replies stored in its
// record: the window title, the player table and the rules table. Plain C++ over a small
// table interface, so it runs without a window (the tests and the fuzzers drive it).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane {

class QueryDialect;
struct ServerEntry;

// Names, values, the map and the label are cut to this many bytes.
constexpr std::size_t INFO_TEXT_MAX = 63;
// The tables never hold more rows than this; only a malformed reply lists more names, and
// its records from the first name past these on are left out.
constexpr std::size_t PLAYER_ROWS_MAX = 64;
constexpr std::size_t RULE_ROWS_MAX = 256;
// A Steam rules reply joined from pieces is longer than a reply area, and its table takes
// every rule the reply can hold: at least three bytes each (a one-byte name, the name's
// zero and an empty value's), so a joined reply of 64 KB lists at most about 21,800.
std::size_t ruleRowsMax(std::size_t replySize);

// A table updated in place: rows of text cells, cell 0 the row's name.
class InfoTable {
public:
    virtual ~InfoTable() = default;
    virtual int rowCount() const = 0;
    // Empty for a cell the table does not have.
    virtual std::string cell(int row, int column) const = 0;
    virtual void setCell(int row, int column, const std::string& text) = 0;
    // A new last row with `name` in cell 0 and its other cells empty.
    virtual void appendRow(const std::string& name) = 0;
    // Removes `count` rows from `first` on.
    virtual void deleteRows(int first, int count) = 0;
};

using TableRow = std::vector<std::string>;

// Brings `table` to `rows` without touching what already agrees: each row goes to the
// first table row of its name, or to a new row at the end; a cell is written only when its
// text differs; table rows that no row went to are removed, a run of them at a time, from
// the last up. Two rows of
// one name share a table row, which gets the later one's cells, written once.
void updateTableInPlace(InfoTable& table, std::span<const TableRow> rows, std::size_t maxRows);

// Kills as a signed decimal number.
std::string killsText(std::int32_t kills);
// A connected time as hours:minutes:seconds, each at least two digits, from the whole
// seconds of its absolute value.
std::string connectedTimeText(float seconds);

// Draws the player table of the server whose row has `label` and `entry`; returns the
// window's new title, or nothing when the title stays as it is.
std::optional<std::string> renderPlayers(const std::string& label, const ServerEntry& entry,
                                         const QueryDialect& dialect, InfoTable& players);
// Draws the rules table of that server; a stored reply that is no rules reply empties it.
void renderRules(const std::string& label, const ServerEntry& entry, const QueryDialect& dialect,
                 InfoTable& rules);

} // namespace orvane

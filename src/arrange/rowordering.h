#pragma once

#include <QString>

#include <string>

namespace orvane {

struct ServerEntry;

// What a row is sorted by in one column. Rows with nothing to sort by (a server never
// asked, an empty cell) come after the others, and status words after every ping, in
// either direction: reversing an order reverses the values, not where the blanks go.
struct SortKey {
    int group = 0; // 0: a value; 1: a word in place of one (the Ping column); 2: nothing
    long long number = 0;
    long long second = 0;
    QString text; // case-folded
};

// The key of a row (its label and record) in a logical column: Ping by milliseconds,
// Players/Max by players then maximum, IP:Port by address then port, every other column
// by its text regardless of case.
SortKey sortKeyOf(const std::string& label, const ServerEntry& entry, int column);

// -1, 0 or 1 as `a` sorts before, with or after `b`; `descending` reverses the values
// but keeps the groups in their place. Equal keys keep the list's order (the caller
// compares the rows then).
int compareSortKeys(const SortKey& a, const SortKey& b, bool descending);

// Which rows a view shows. The text is looked for as typed, ignoring case, in the label,
// the server name, the map and the mod; it is never read as a pattern.
struct RowFilter {
    QString text;
    bool hideEmpty = false;
    bool hideFull = false;
    bool hideNotAnswering = false;
    bool hidePassworded = false;

    // Whether any row could be hidden.
    bool active() const {
        return !text.isEmpty() || hideEmpty || hideFull || hideNotAnswering || hidePassworded;
    }
    // A row with an empty label is always shown: it is one being added, whose label the
    // user is about to type.
    bool accepts(const std::string& label, const ServerEntry& entry) const;

    friend bool operator==(const RowFilter&, const RowFilter&) = default;
};

} // namespace orvane

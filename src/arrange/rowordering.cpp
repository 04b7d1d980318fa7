/*
 * Makes the sort key of a server row for one column, compares two keys, and decides whether a row
 * passes the filter. A key holds a group, two numbers and a case-folded text. Groups put values
 * first, status words next and blanks last in either direction, and numbers then text order rows
 * within a group. The filter applies the hide options first, then looks for the text in the label,
 * name, map and mod, ignoring case.
 */
#include "rowordering.h"

#include "core/address.h"
#include "core/serverentry.h"
#include "listview/displaytext.h"
#include "listview/serverlistmodel.h"
#include "store/columns.h"

#include <arpa/inet.h>

#include <algorithm>

namespace orvane {

namespace {

// The group outranks direction because compareSortKeys returns the group comparison before it
// applies descending.
constexpr int GROUP_VALUE = 0;
constexpr int GROUP_WORD = 1;
constexpr int GROUP_NOTHING = 2;

SortKey textKey(std::string_view bytes) {
    if (bytes.empty())
        return {GROUP_NOTHING, 0, 0, {}};
    return {GROUP_VALUE, 0, 0, displayText(bytes).toCaseFolded()};
}

SortKey pingKey(const ServerEntry& entry) {
    if (entry.status == ServerStatus::Unqueried)
        return {GROUP_NOTHING, 0, 0, {}};
    // Only a status that shows a ping sorts by its number. Every other queried status sorts by its
    // status text.
    if (entry.status == ServerStatus::Ping && statusIsPing(entry))
        return {GROUP_VALUE, entry.ping, 0, {}};
    return {GROUP_WORD, 0, 0, displayText(statusText(entry)).toCaseFolded()};
}

SortKey playersKey(const ServerEntry& entry) {
    if (entry.listedMaxPlayers <= 0)
        return {GROUP_NOTHING, 0, 0, {}};
    // Sorts by players, then by maximum, so 3 of 16 comes before 3 of 24. A server with no maximum
    // above zero is blank.
    return {GROUP_VALUE, entry.listedPlayers, entry.listedMaxPlayers, {}};
}

// Dotted addresses in the order of their numbers, so 10.0.0.9 comes before 10.0.0.10.
SortKey addressKey(const std::string& address) {
    if (address.empty())
        return {GROUP_NOTHING, 0, 0, {}};
    // host is handed to inet_pton after splitHostPort has worked on it, and the port it returns
    // becomes the second key.
    std::string host = address;
    const int port = splitHostPort(host);
    in_addr parsed{};
    if (inet_pton(AF_INET, host.c_str(), &parsed) != 1)
        return {GROUP_WORD, 0, 0, displayText(address).toCaseFolded()};
    return {GROUP_VALUE, static_cast<long long>(ntohl(parsed.s_addr)), port, {}};
}

template <class T> int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool isAsciiText(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isAsciiBytes(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char(c - u'A' + 'a') : char(c);
}

// `asciiText`: whether `text` is plain ASCII. When the bytes are too, ignoring case is
// only A-Z against a-z, and they are searched as they are: a reply costs no conversion.
bool containsText(std::string_view bytes, const QString& text, bool asciiText) {
    if (bytes.empty())
        return false;
    // Compares each byte with each character, lowering only A-Z. Non-ASCII text or bytes take the
    // path through displayText and Qt's case-insensitive search.
    if (asciiText && isAsciiBytes(bytes))
        return std::search(bytes.begin(), bytes.end(), text.cbegin(), text.cend(),
                           [](char byte, QChar c) {
                               return asciiLower(char16_t(byte)) == asciiLower(c.unicode());
                           }) != bytes.end();
    return displayText(bytes).contains(text, Qt::CaseInsensitive);
}

} // namespace

SortKey sortKeyOf(const std::string& label, const ServerEntry& entry, int column) {
    switch (column) {
    case COLUMN_ADDRESS:
        return textKey(label);
    case COLUMN_IP_PORT:
        return addressKey(entry.address);
    case COLUMN_NAME:
        return textKey(entry.name);
    case COLUMN_MAP:
        return textKey(entry.map);
    case COLUMN_MOD:
        return textKey(entry.gameDir);
    case COLUMN_PLAYERS:
        return playersKey(entry);
    case COLUMN_PING:
        return pingKey(entry);
    case COLUMN_AUTOCONNECT:
        return textKey(autoConnectText(entry));
    default:
        return {GROUP_NOTHING, 0, 0, {}};
    }
}

int compareSortKeys(const SortKey& a, const SortKey& b, bool descending) {
    if (a.group != b.group)
        return threeWay(a.group, b.group);
    int order = threeWay(a.number, b.number);
    if (order == 0)
        order = threeWay(a.second, b.second);
    // Most keys hold no text (numbers, blanks): no call to compare two empty texts.
    if (order == 0 && !(a.text.isEmpty() && b.text.isEmpty()))
        order = threeWay(a.text.compare(b.text), 0);
    // Descending reverses numbers and texts but not groups. Equal keys give 0, which `before` in
    // the arranged model breaks by source row.
    return descending ? -order : order;
}

bool RowFilter::accepts(const std::string& label, const ServerEntry& entry) const {
    // A row with no label is always taken, whatever the options and text.
    if (label.empty())
        return true;
    if (hidePassworded && entry.passworded)
        return false;
    if (hideNotAnswering &&
        (entry.status == ServerStatus::Timeout || entry.status == ServerStatus::NotResolved))
        return false;
    // Empty and full are judged only when a maximum is known: 0 of 0 is neither, 12 of 12 is full,
    // and 0 of 12 is empty.
    const bool counted = entry.listedMaxPlayers > 0;
    if (hideEmpty && counted && entry.listedPlayers == 0)
        return false;
    if (hideFull && counted && entry.listedPlayers >= entry.listedMaxPlayers)
        return false;
    if (text.isEmpty())
        return true;
    // Worked out once per row, not once per field searched.
    const bool ascii = isAsciiText(text);
    return containsText(label, text, ascii) || containsText(entry.name, text, ascii) ||
           containsText(entry.map, text, ascii) || containsText(entry.gameDir, text, ascii);
}

} // namespace orvane

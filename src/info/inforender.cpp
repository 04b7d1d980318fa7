#include "inforender.h"

#include "core/querydialect.h"
#include "core/replyarea.h"
#include "core/serverentry.h"
#include "core/textcut.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace orvane {

namespace {

constexpr std::string_view NO_LABEL_PREFIX = "//";

// The label as the window uses it: cut like every text it reads back from a list, and a
// server found on the local network named by its address.
std::string shownLabel(const std::string& label, const ServerEntry& entry) {
    std::string shown = cutText(label, INFO_TEXT_MAX);
    if (shown.starts_with(LOCAL_LABEL))
        shown = entry.address;
    return shown;
}

std::string noInfoTitle(const std::string& name) {
    return name + " - no info";
}

} // namespace

std::size_t ruleRowsMax(std::size_t replySize) {
    constexpr std::size_t RULES_HEAD = 7; // FF FF FF FF 'E' and the 16-bit count
    constexpr std::size_t SMALLEST_RULE = 3;
    if (replySize <= REPLY_SIZE)
        return RULE_ROWS_MAX;
    return std::max(RULE_ROWS_MAX, (replySize - RULES_HEAD) / SMALLEST_RULE);
}

void updateTableInPlace(InfoTable& table, std::span<const TableRow> rows, std::size_t maxRows) {
    // One row a name, in the order the names first come, with the cells of the name's last
    // row: a name listed twice is written once. Names past the table's size are left out.
    std::vector<const TableRow*> wanted;
    std::unordered_map<std::string_view, std::size_t> byName;
    for (const TableRow& row : rows) {
        if (row.empty())
            continue;
        if (const auto named = byName.find(row[0]); named != byName.end())
            wanted[named->second] = &row;
        else if (wanted.size() < maxRows) {
            byName.emplace(row[0], wanted.size());
            wanted.push_back(&row);
        }
    }
    // The first table row of each name, read once: a joined rules reply may list
    // thousands.
    std::unordered_map<std::string, int> rowOfName;
    for (int row = table.rowCount() - 1; row >= 0; --row)
        rowOfName[table.cell(row, 0)] = row;
    // A mark for every row the table holds now and may gain.
    std::vector<bool> seen(std::size_t(table.rowCount()) + wanted.size(), false);
    for (const TableRow* row : wanted) {
        const auto [found, added] = rowOfName.try_emplace((*row)[0], table.rowCount());
        const int at = found->second;
        if (added)
            table.appendRow((*row)[0]);
        for (std::size_t column = 1; column < row->size(); ++column)
            if (table.cell(at, int(column)) != (*row)[column])
                table.setCell(at, int(column), (*row)[column]);
        seen[std::size_t(at)] = true;
    }
    // A run at a time: a joined rules reply replaced by another may leave thousands.
    for (int end = table.rowCount(); end > 0;) {
        if (seen[std::size_t(end - 1)]) {
            --end;
            continue;
        }
        int first = end - 1;
        while (first > 0 && !seen[std::size_t(first - 1)])
            --first;
        table.deleteRows(first, end - first);
        end = first;
    }
}

std::string killsText(std::int32_t kills) {
    return std::to_string(kills);
}

std::string connectedTimeText(float seconds) {
    // Whatever the float holds (a huge value, infinity, NaN from a hostile reply), the
    // whole seconds stay within what the text can say.
    long long whole = 0;
    if (!std::isnan(seconds))
        whole = static_cast<long long>(std::min(std::trunc(std::fabs(double(seconds))),
                                                double(std::numeric_limits<std::int32_t>::max())));
    char text[40];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", whole / 3600, whole % 3600 / 60,
                  whole % 60);
    return text;
}

std::optional<std::string> renderPlayers(const std::string& label, const ServerEntry& entry,
                                         const QueryDialect& dialect, InfoTable& players) {
    // A row the user has switched off by its "//" names itself without asking; its table
    // stays as it was.
    const std::string cut = cutText(label, INFO_TEXT_MAX);
    if (cut.starts_with(NO_LABEL_PREFIX))
        return noInfoTitle(cut.substr(NO_LABEL_PREFIX.size()));

    const std::string name = shownLabel(label, entry);
    std::optional<std::string> title;
    std::vector<TableRow> rows;
    if (!name.empty()) {
        if (!entry.answered || entry.playersReply.empty())
            title = noInfoTitle(name);
        if (dialect.classify(entry.playersReply) == ReplyKind::Players) {
            const PlayersReply reply = dialect.readPlayers(entry.playersReply);
            // Players the details count but the players reply does not list are watching.
            char text[INFO_TEXT_MAX + 128];
            std::snprintf(text, sizeof text,
                          "Map - %s, players - %d, spectators - %d, max players - %d",
                          cutText(entry.map, INFO_TEXT_MAX).c_str(), entry.players,
                          entry.players - reply.listed, entry.maxPlayers);
            title = text;
            rows.reserve(reply.players.size());
            for (const PlayerRecord& player : reply.players)
                rows.push_back({cutText(player.name, INFO_TEXT_MAX), killsText(player.score),
                                connectedTimeText(player.seconds)});
        }
    }
    updateTableInPlace(players, rows, PLAYER_ROWS_MAX);
    return title;
}

void renderRules(const std::string& label, const ServerEntry& entry, const QueryDialect& dialect,
                 InfoTable& rules) {
    std::vector<TableRow> rows;
    if (!shownLabel(label, entry).empty() &&
        dialect.classify(entry.rulesReply) == ReplyKind::Rules) {
        for (const RuleRecord& rule : dialect.readRules(entry.rulesReply).rules)
            if (!rule.name.empty())
                rows.push_back(
                    {cutText(rule.name, INFO_TEXT_MAX), cutText(rule.value, INFO_TEXT_MAX)});
    }
    updateTableInPlace(rules, rows, ruleRowsMax(entry.rulesReply.size()));
}

} // namespace orvane

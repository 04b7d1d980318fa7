#include "core/querydialect.h"
#include "core/replyreaders.h"
#include "core/serverentry.h"
#include "infotable.h"

#include <algorithm>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A rule takes its two texts and their two terminators from the area after offset 7;
    // a value cut at the end of the area has the unread last byte in place of its own. The
    // Steam form reads a joined reply longer than 1024 bytes as an area of its length.
    const auto check = [](const orvane::RulesReply& reply, std::size_t area) {
        std::size_t used = 0;
        for (const orvane::RuleRecord& rule : reply.rules)
            used += rule.name.size() + rule.value.size() + 2;
        if (used > area - 7 || static_cast<int>(reply.rules.size()) > reply.listed)
            __builtin_trap();
    };
    check(orvane::readRulesReply(std::span(data, size)), 1024);
    check(orvane::steamDialect().readRules(std::span(data, size)),
          std::max(size, std::size_t{1024}));

    // Drawn into a table that holds rows already, then again: the second redraw of the same
    // reply writes nothing.
    orvane::ServerEntry entry;
    entry.rulesReply.assign(data, data + std::min(size, std::size_t{1024}));
    fuzzing::MemoryTable table(2);
    for (const char* name : {"mp_timelimit", "sv_gravity"})
        table.appendRow(name);
    orvane::renderRules("server", entry, orvane::legacyDialect(), table);
    table.writes = 0;
    orvane::renderRules("server", entry, orvane::legacyDialect(), table);
    if (table.writes != 0 || !fuzzing::soundTable(table, orvane::RULE_ROWS_MAX))
        __builtin_trap();

    // The whole reply, as a Steam reply joined from pieces is kept, read by the Steam form.
    entry.rulesReply.assign(data, data + size);
    orvane::renderRules("server", entry, orvane::steamDialect(), table);
    if (!fuzzing::soundTable(table, orvane::ruleRowsMax(size)))
        __builtin_trap();
    return 0;
}

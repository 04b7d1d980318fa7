#include "core/querydialect.h"
#include "core/replyreaders.h"
#include "core/serverentry.h"
#include "infotable.h"

#include <algorithm>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A record takes at least 10 bytes of the area after offset 6. The Steam form reads a
    // joined reply longer than 1024 bytes as an area of its length.
    const auto check = [](const orvane::PlayersReply& reply, std::size_t area) {
        std::size_t used = 0;
        for (const orvane::PlayerRecord& player : reply.players)
            used += player.name.size() + 10;
        if (used > area - 6 || static_cast<int>(reply.players.size()) > std::max(reply.listed, 0))
            __builtin_trap();
    };
    check(orvane::readPlayersReply(std::span(data, size)), 1024);
    check(orvane::steamDialect().readPlayers(std::span(data, size)),
          std::max(size, std::size_t{1024}));

    // Drawn into a table that holds rows already, then again: the second redraw of the same
    // reply writes nothing.
    orvane::ServerEntry entry;
    entry.answered = true;
    entry.playersReply.assign(data, data + std::min(size, std::size_t{1024}));
    fuzzing::MemoryTable table(3);
    for (const char* name : {"", "Alice", "Bob"})
        table.appendRow(name);
    orvane::renderPlayers("server", entry, orvane::legacyDialect(), table);
    table.writes = 0;
    orvane::renderPlayers("server", entry, orvane::legacyDialect(), table);
    if (table.writes != 0 || !fuzzing::soundTable(table, orvane::PLAYER_ROWS_MAX))
        __builtin_trap();
    return 0;
}

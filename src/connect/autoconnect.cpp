/*
 * Sets, clears and converts the auto-connect marks of servers. markAutoConnect turns DEFAULT into
 * a wait for a free slot or a player threshold. toggleAutoConnect applies it, or clearing, to a
 * selection as one unit. The two conversions move DEFAULT between players and per cent for the
 * dialog.
 */
#include "autoconnect.h"

#include "core/serverentry.h"
#include "servers/serverlist.h"

#include <algorithm>

namespace orvane {

namespace {

// The largest server the players slider reaches.
constexpr int SLIDER_PLAYERS = 32;

} // namespace

bool markAutoConnect(ServerEntry& entry, int defaultPlayers) {
    // A server with no maximum known gets no mark.
    if (entry.maxPlayers == 0)
        return false;
    if (entry.players == entry.maxPlayers) {
        entry.autoMinPlayers = 0;
        entry.autoWhenPossible = true;
        return true;
    }
    // A positive DEFAULT sets the threshold only when the server is below it.
    if (defaultPlayers > 0) {
        if (entry.players < defaultPlayers)
            entry.autoMinPlayers = defaultPlayers;
    } else if (defaultPlayers < 0) {
        // In 64 bits: DEFAULT and the reply's bytes come from outside.
        const long long percent = -static_cast<long long>(defaultPlayers);
        // Example: DEFAULT -50, 5 of 20 players: share 25 is below 50, so autoMinPlayers becomes
        // 20*50/100 = 10; with 10 of 20 the share is 50 and nothing is set.
        const long long share = static_cast<long long>(entry.players) * 100 / entry.maxPlayers;
        if (share < percent)
            entry.autoMinPlayers = static_cast<int>(entry.maxPlayers * percent / 100);
    }
    return hasAutoConnect(entry);
}

void toggleAutoConnect(ServerList& servers, const std::vector<int>& selectedRows,
                       int defaultPlayers) {
    // One marked row decides for the whole selection, so a mixed selection is all unmarked.
    const bool switchOff = std::any_of(selectedRows.begin(), selectedRows.end(),
                                       [&](int row) { return hasAutoConnect(servers.entry(row)); });
    for (int row : selectedRows) {
        if (switchOff)
            clearAutoConnect(servers.entry(row));
        else
            markAutoConnect(servers.entry(row), defaultPlayers);
    }
}

int percentToPlayers(int defaultValue) {
    if (defaultValue >= 0)
        return defaultValue;
    // Example: -50 gives 32*50/100 = 16 players.
    return static_cast<int>(SLIDER_PLAYERS * -static_cast<long long>(defaultValue) / 100);
}

int playersToPercent(int defaultValue) {
    if (defaultValue < 0)
        return defaultValue;
    // The division truncates to twentieths before multiplying by 5: 16 players gives -10*5 = -50,
    // and 7 gives -140/32 = -4, so -20.
    return static_cast<int>(-20LL * defaultValue / SLIDER_PLAYERS) * 5;
}

} // namespace orvane

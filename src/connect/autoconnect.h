#pragma once

#include <vector>

namespace orvane {

class ServerList;
struct ServerEntry;

// The Autoconnect toggle over the selected rows: when one of them is marked, all of them
// are unmarked; otherwise each is marked as markAutoConnect says. The rows still have to
// be redrawn, which also fires a threshold that is already reached.
void toggleAutoConnect(ServerList& servers, const std::vector<int>& selectedRows,
                       int defaultPlayers);

// What marking a server for auto-connect gives, from its last details and DEFAULT
// (players when above 0, per cent of the maximum when below, none at 0): a full server
// waits for a free slot; another one for the threshold, unless it has it already.
// Returns true when the entry was marked.
bool markAutoConnect(ServerEntry& entry, int defaultPlayers);

// The players dialog's conversions of DEFAULT between its two modes: a percentage into
// players of a 32-slot server, and players into the percentage in steps of 5.
int percentToPlayers(int defaultValue);
int playersToPercent(int defaultValue);

} // namespace orvane

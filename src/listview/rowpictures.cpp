/*
 * Chooses a server row's still pictures and its turning-cube frame from the row's record. rowImage
 * gives the Address, IP:Port and Players/Max pictures, but only once showsRowPictures holds.
 * cubePicture picks the cube's colour band and adds the animation step to it.
 */
#include "rowpictures.h"

#include "core/serverentry.h"
#include "store/columns.h"

namespace orvane {

bool showsRowPictures(const ServerEntry& entry) {
    return entry.status == ServerStatus::Ping && statusIsPing(entry);
}

RowImage rowImage(const ServerEntry& entry, int column, bool animatedIcons) {
    if (!showsRowPictures(entry))
        return IMAGE_NONE;
    switch (column) {
    case COLUMN_ADDRESS:
        // An auto-connect setting outranks the operating system, and a minimum of players outranks
        // "when possible".
        if (entry.autoMinPlayers != 0)
            return IMAGE_AUTO_MIN;
        if (entry.autoWhenPossible)
            return IMAGE_AUTO_FREE;
        // Only the exact bytes count: 'w' is Windows, anything else Linux.
        return entry.os == 'w' ? IMAGE_WINDOWS : IMAGE_LINUX;
    case COLUMN_IP_PORT:
        return entry.serverType == 'd' ? IMAGE_DEDICATED : IMAGE_LISTEN;
    case COLUMN_PLAYERS:
        if (animatedIcons)
            return IMAGE_NONE;
        if (entry.passworded)
            return IMAGE_PASSWORD;
        // Any difference counts as a free slot, even more players than the maximum.
        return entry.maxPlayers - entry.players != 0 ? IMAGE_SLOTS_FREE : IMAGE_FULL;
    default:
        return IMAGE_NONE;
    }
}

int cubePicture(const ServerEntry& entry, int frame) {
    if (entry.status == ServerStatus::Unqueried)
        return NO_CUBE;
    if (!statusIsPing(entry))
        return CUBE_EMPTY;
    // A password outranks the slot count, so frame 3 of a passworded server is 2 * 8 + 3 = 19.
    if (entry.passworded)
        return 2 * CUBE_STEPS + frame;
    if (entry.players < entry.maxPlayers && entry.maxPlayers != 0)
        return frame;
    return CUBE_STEPS + frame;
}

} // namespace orvane

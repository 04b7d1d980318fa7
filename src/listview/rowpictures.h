#pragma once

namespace orvane {

struct ServerEntry;

// The small pictures of a row, as the list's image indexes.
enum RowImage : int {
    IMAGE_NONE,       // fully transparent
    IMAGE_LINUX,      // the server runs on Linux
    IMAGE_WINDOWS,    // the server runs on Windows
    IMAGE_DEDICATED,  // a dedicated server
    IMAGE_LISTEN,     // a listen (non-dedicated) server
    IMAGE_SLOTS_FREE, // at least one player slot free
    IMAGE_FULL,       // no slot free
    IMAGE_PASSWORD,   // the server wants a password
    IMAGE_AUTO_MIN,   // auto-connect at a number of players is set
    IMAGE_AUTO_FREE,  // auto-connect when possible is set
    ROW_IMAGE_COUNT
};

// True when the row shows pictures: its server answered and its status is its ping.
// A row never asked, or one showing a status word, shows none.
bool showsRowPictures(const ServerEntry& entry);

// The picture of one cell of a row (the Address, IP:Port and Players/Max cells carry
// pictures; every other cell gets IMAGE_NONE). With animated icons on, the Players/Max
// cell is left to the turning cube.
RowImage rowImage(const ServerEntry& entry, int column, bool animatedIcons);

// The steps of the turning cube, and its pictures: 0-7 green (a slot free), 8-15 red (no
// slot free, or a maximum of 0), 16-23 yellow (a password is needed), -1 empty (the
// server did not answer). A row never asked gets NO_CUBE: nothing is drawn over it.
constexpr int CUBE_STEPS = 8;
constexpr int CUBE_EMPTY = -1;
constexpr int NO_CUBE = -2;
int cubePicture(const ServerEntry& entry, int frame);

} // namespace orvane

#pragma once

#include "rowpictures.h"

#include <QIcon>

namespace orvane {

// The program's own artwork, drawn from the SVG pictures built into the program, each at
// its size and at twice it for high-density screens. UI thread only: the pictures are
// drawn once, at first use.

// The 16-pixel picture of a row image.
const QIcon& rowImageIcon(RowImage image);

// A picture of the turning cube (cubePicture); CUBE_EMPTY gives the empty picture, any
// other number outside the cube's pictures no icon at all.
const QIcon& cubeIcon(int picture);

// The green crosshair on black: the windows' icon and the tray's picture, at every size
// the desktop asks for.
const QIcon& programIcon();

// The tall picture of the About box, 120 by 250 pixels.
const QIcon& aboutPicture();

} // namespace orvane

#!/usr/bin/env python3
# Draws the turning-cube animation frames used in the server list.
#
# Run from the top of the tree:
#     python3 tools/draw-cube.py
# It (re)writes src/resources/images/cube-{green,red,yellow}-{0..7}.svg.
# An optional argument names another output folder.
#
# The cube turns about its vertical axis and is seen slightly from above.
# A cube looks the same after a quarter turn, so 8 steps of 11.25 degrees
# make one seamless loop (step 7 leads straight back into step 0).  The
# angles are offset by half a step so two side faces always show.
# Corner points are snapped to pixel centres (n + 0.5) so the 1-px outline
# stays crisp at 16 px and at 32 px.  The side faces are shaded from a
# light at the front left, so a face keeps its shade as it turns.

import math
import os
import sys

FRAMES = 8
STEP = 90.0 / FRAMES           # degrees per frame
SIDE = 9.5                     # cube edge length in pixels
ELEVATION = 20.0               # how far we look down on it, in degrees
CENTRE = (8.0, 8.0)
LIGHT = -75.0                  # light comes from the left, a little in front
OUTLINE = "#202020"

# name: (top face, lit side, shaded side)
COLOURS = {
    "green": ("#80e080", "#30b030", "#1c7c1c"),
    "red": ("#f08080", "#e03030", "#a01c1c"),
    "yellow": ("#f8e080", "#f0c020", "#b08810"),
}


def snap(v):
    """Nearest pixel centre."""
    return math.floor(v) + 0.5


def fmt(v):
    return ("%.1f" % v).rstrip("0").rstrip(".")


def mix(a, b, t):
    """Blend hex colour a towards b by t in [0, 1]."""
    ca = [int(a[i:i + 2], 16) for i in (1, 3, 5)]
    cb = [int(b[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join("%02x" % round(x + (y - x) * t) for x, y in zip(ca, cb))


def project(x, y, z, turn):
    """Screen point of cube point (x right, y up, z towards the viewer)."""
    c, s = math.cos(turn), math.sin(turn)
    xr = x * c + z * s
    zr = -x * s + z * c
    e = math.radians(ELEVATION)
    sy = y * math.cos(e) - zr * math.sin(e)   # further away shows higher
    return (snap(CENTRE[0] + xr), snap(CENTRE[1] - sy))


def frame(step, colours):
    top, lit, shaded = colours
    turn = math.radians((step + 0.5) * STEP)
    h = SIDE / 2
    corners = {}
    for ix in (-1, 1):
        for iy in (-1, 1):
            for iz in (-1, 1):
                corners[(ix, iy, iz)] = project(ix * h, iy * h, iz * h, turn)

    faces = []
    # Top face, always seen from above.
    ring = [(-1, 1, -1), (1, 1, -1), (1, 1, 1), (-1, 1, 1)]
    faces.append((top, [corners[k] for k in ring]))
    # Side faces, by their outward (x, z) normal before turning.
    c, s = math.cos(turn), math.sin(turn)
    for ux, uz in ((0, 1), (-1, 0), (0, -1), (1, 0)):
        nx = ux * c + uz * s          # turned normal, as in project()
        nz = -ux * s + uz * c
        if nz <= 1e-6:
            continue                  # faces away from the viewer
        angle = math.atan2(nx, nz)    # 0 = straight at the viewer
        t = (math.cos(angle - math.radians(LIGHT)) + 1) / 2
        if ux == 0:
            ring = [(-1, -1, uz), (1, -1, uz), (1, 1, uz), (-1, 1, uz)]
        else:
            ring = [(ux, -1, -1), (ux, -1, 1), (ux, 1, 1), (ux, 1, -1)]
        faces.append((mix(shaded, lit, min(1.0, max(0.0, t))), [corners[k] for k in ring]))

    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<svg xmlns="http://www.w3.org/2000/svg" version="1.1" '
           'width="16" height="16" viewBox="0 0 16 16">']
    for fill, pts in faces:
        out.append('  <polygon points="%s" fill="%s" stroke="%s" stroke-width="1" '
                   'stroke-linejoin="round"/>'
                   % (" ".join("%s,%s" % (fmt(x), fmt(y)) for x, y in pts), fill, OUTLINE))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "resources", "images")
    os.makedirs(folder, exist_ok=True)
    for name, colours in COLOURS.items():
        for step in range(FRAMES):
            path = os.path.join(folder, "cube-%s-%d.svg" % (name, step))
            with open(path, "w", encoding="ascii") as f:
                f.write(frame(step, colours))


if __name__ == "__main__":
    main()

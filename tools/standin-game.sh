#!/bin/sh
# A stand-in for the game, for the demo: it shows what Orvane started it with, one
# argument a line, on its output and in game.log of the folder it runs in, and ends.
{
    echo "Stand-in game started with $# arguments:"
    for argument in "$@"; do
        printf '  [%s]\n' "$argument"
    done
} | tee -a game.log

#!/usr/bin/env bash
# Installs what is missing, builds, and starts Orvane in demo/ against a set of demo
# servers that the local server emulator serves on loopback addresses.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
source scripts/packages.sh
orvane_ensure_packages "${ORVANE_BUILD_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only what the demo runs: the program and the server emulator. ./test.sh builds the
# tests, benchmarks and tools in a build of its own.
cmake --build build --target orvane orvane-testserver

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    cat >&2 <<'TEXT'
Orvane is a desktop program, and this session has no display (neither DISPLAY nor
WAYLAND_DISPLAY is set). Run it inside a virtual X server instead:

    apt-get install -y xvfb xauth      (with sudo when not root)
    xvfb-run -a ./run.sh
TEXT
    exit 2
fi

mkdir -p demo
if [ ! -f demo/options.ini ]; then
    # The demo servers are all on this machine: local discovery stays off, so the demo
    # sends nothing beyond loopback (switch it on with Options > Show Local Servers).
    # Connect starts a stand-in for the game, which shows in demo/game.log what it was
    # started with.
    printf 'SHOWLOCAL=0\r\nHLPATH="%s/tools/standin-game.sh" -game cstrike\r\n' "$root" \
        > demo/options.ini
fi
if [ ! -f demo/serverlist.txt ]; then
    # One line per demo server, as the emulator's scenario binds them.
    sed -n 's/^[[:space:]]*bind[[:space:]]*=[[:space:]]*\([0-9.]*:[0-9]*\)[[:space:]]*$/\1/p' \
        tools/demo.scenario > demo/serverlist.txt
fi

"$root/build/tools/orvane-testserver" tools/demo.scenario --log demo/testserver.log \
    > demo/testserver.out 2>&1 &
emulator=$!
trap 'kill "$emulator" 2>/dev/null; wait "$emulator" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -q '^READY' demo/testserver.out && break
    if ! kill -0 "$emulator" 2>/dev/null; then
        echo "The demo server emulator did not start:" >&2
        cat demo/testserver.out >&2
        exit 1
    fi
    sleep 0.1
done

status=0
(cd demo && "$root/build/src/app/orvane") || status=$?
# Orvane ends with status 1 at every normal end.
if [ "$status" -eq 1 ]; then
    exit 0
fi
exit "$status"

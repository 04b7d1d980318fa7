#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, and runs the whole
# test suite headless, inside a private network namespace where the machine allows one.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
orvane_ensure_packages "${ORVANE_BUILD_PACKAGES[@]}" "${ORVANE_TEST_PACKAGES[@]}"

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=address,undefined
cmake --build build-test

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest_command=(ctest --test-dir build-test --output-on-failure --timeout 300)

# Loopback only: no datagram of the tests can leave the machine.
if unshare -n true 2>/dev/null; then
    exec unshare -n -- bash -c 'ip link set lo up && exec "$@"' _ "${ctest_command[@]}"
elif unshare -rn true 2>/dev/null; then
    exec unshare -rn -- bash -c 'ip link set lo up && exec "$@"' _ "${ctest_command[@]}"
else
    echo "No private network namespace here; the tests run on this machine's loopback." >&2
    exec "${ctest_command[@]}"
fi

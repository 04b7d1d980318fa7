# Sourced by run.sh and test.sh: installs the Debian packages that building, running and
# testing Orvane need, when they are missing.

# The country lookup reads MaxMind DB files through libmaxminddb and, on a fresh Debian,
# the legacy country database through libGeoIP; the flags are Debian's own pictures. The
# history file is written through the SQLite library.
ORVANE_BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-svg-dev libgl-dev libbz2-dev
    pkg-config libmaxminddb-dev libgeoip-dev geoip-database famfamfam-flag-png libsqlite3-dev)
# The tests also need the private network namespace, the desktop's checkers of the
# installed desktop entry and AppStream metainfo, and an independent query client (qstat's
# quakestat) to read the emulator's servers beside Orvane's readers, and a private session
# bus for the notification tests.
ORVANE_TEST_PACKAGES=(iproute2 util-linux desktop-file-utils appstream qstat dbus-daemon)

orvane_ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "These packages are missing and there is no sudo to install them: ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

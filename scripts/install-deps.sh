#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Idempotent: runs apt-get update once, and only when something is missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev
    libicu-dev libplist-dev libphonenumber-dev libespeak-ng-dev libsqlite3-dev libbenchmark-dev
    dbus dbus-daemon dbus-x11 xvfb xauth x11-apps x11-utils imagemagick fonts-dejavu-core libxcb-cursor0
    python3-dbusmock trayer xdotool appstream desktop-file-utils man-db groff-base lintian dpkg-dev file
    baresip-core xdg-utils
    qt6-translations-l10n devscripts openbox sqlite3
    python3-radicale vdirsyncer khard python3-vobject
    modemmanager modemmanager-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg -s "$p" >/dev/null 2>&1; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

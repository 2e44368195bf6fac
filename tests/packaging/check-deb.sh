#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package of a build tree with CPack, checks its control
# fields, unpacks it into a scratch root, runs the monitor from there and lets
# lintian judge it (errors fail; warnings are listed).
# Usage: check-deb.sh BUILD_DIR VERSION SCRATCH_DIR
set -euo pipefail
build="$1"
version="$2"
scratch="$3"

rm -rf "$scratch"
mkdir -p "$scratch"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    exit 1
fi
deb="$scratch/corvane-skype-monitor_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "check-deb: no $deb" >&2; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
fail() { echo "check-deb: $*" >&2; exit 1; }
[ "$(field Package)" = corvane-skype-monitor ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
# The project, not a person, maintains the package.
[[ "$(field Maintainer)" == "Corvane Skype Monitor developers <"*">" ]] || fail "Maintainer is $(field Maintainer)"
# dpkg-shlibdeps found the libraries the programs link.
depends="$(field Depends)"
for library in libc6 libqt6core6 libqt6dbus6 libqt6widgets6 libsqlite3-0 libicu; do
    [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
echo "check-deb: Depends: $depends"

root="$scratch/root"
dpkg -x "$deb" "$root"
for file in usr/bin/corvane-skype-monitor usr/bin/corvane-stub usr/bin/skype-simulator \
            usr/share/applications/com.corvane.skypemonitor.desktop \
            usr/share/metainfo/com.corvane.skypemonitor.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/com.corvane.skypemonitor.svg \
            usr/share/man/man1/corvane-skype-monitor.1.gz usr/share/doc/corvane-skype-monitor/copyright; do
    [ -e "$root/$file" ] || fail "the package lacks /$file"
done
# Run from the unpacked tree, with no display: only the system's libraries.
answer="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/corvane-skype-monitor" --version)"
[ "$answer" = "corvane-skype-monitor $version" ] || fail "--version said: $answer"
echo "check-deb: $answer"

# lintian warns that it runs as root (CI does); its verdict is what counts.
if ! lintian --fail-on error --no-tag-display-limit "$deb" >"$scratch/lintian.txt" 2>"$scratch/lintian.err"; then
    cat "$scratch/lintian.txt" "$scratch/lintian.err" >&2
    fail "lintian found errors"
fi
if [ -s "$scratch/lintian.txt" ]; then
    echo "check-deb: lintian's findings (no errors):"
    cat "$scratch/lintian.txt"
fi

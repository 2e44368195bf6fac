#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the two Debian packages of a build tree with CPack (the monitor, and
# its tools), checks their control fields and contents, runs the monitor from
# the unpacked tree, checks every shipped program's hardening and man page,
# plays the tools' maintainer scripts in a scratch root, and lets lintian
# judge both (errors and warnings fail).
# Usage: check-deb.sh BUILD_DIR VERSION SCRATCH_DIR fortified|unfortified
# (unfortified: a tree built without optimisation, where fortifying cannot work).
set -euo pipefail
build="$1"
version="$2"
scratch="$3"
fortified="${4:-fortified}"

fail() { echo "check-deb: $*" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    exit 1
fi
arch="$(dpkg --print-architecture)"
monitor="$scratch/corvane-skype-monitor_${version}_${arch}.deb"
tools="$scratch/corvane-skype-monitor-tools_${version}_${arch}.deb"
for deb in "$monitor" "$tools"; do
    [ -f "$deb" ] || fail "no $deb"
done
[ "$(find "$scratch" -maxdepth 1 -name '*.deb' | wc -l)" -eq 2 ] || fail "more packages than two: $(ls "$scratch")"

field() { dpkg-deb --field "$1" "$2"; }
for deb in "$monitor" "$tools"; do
    name="$(basename "$deb" "_${version}_${arch}.deb")"
    [ "$(field "$deb" Package)" = "$name" ] || fail "Package is $(field "$deb" Package)"
    [ "$(field "$deb" Version)" = "$version" ] || fail "Version is $(field "$deb" Version)"
    # The project, not a person, maintains the packages.
    [[ "$(field "$deb" Maintainer)" == "Corvane Skype Monitor developers <"*">" ]] \
        || fail "Maintainer is $(field "$deb" Maintainer)"
done
# dpkg-shlibdeps found the libraries the programs link; Qt's own
# translations come along for the monitor's dialogs.
depends="$(field "$monitor" Depends)"
for library in libc6 libqt6core6 libqt6dbus6 libqt6widgets6 libicu qt6-translations-l10n; do
    [[ "$depends" == *"$library"* ]] || fail "the monitor's Depends lacks $library: $depends"
done
echo "check-deb: corvane-skype-monitor Depends: $depends"
depends="$(field "$tools" Depends)"
for library in libc6 libqt6core6 libqt6dbus6 libsqlite3-0; do
    [[ "$depends" == *"$library"* ]] || fail "the tools' Depends lacks $library: $depends"
done
echo "check-deb: corvane-skype-monitor-tools Depends: $depends"

root="$scratch/root"
mkdir -p "$root/monitor" "$root/tools"
dpkg -x "$monitor" "$root/monitor"
dpkg -x "$tools" "$root/tools"
has() { [ -e "$root/$1/$2" ] || fail "$1 lacks /$2"; }
lacks() { [ ! -e "$root/$1/$2" ] && [ ! -L "$root/$1/$2" ] || fail "$1 ships /$2"; }
for file in usr/bin/corvane-skype-monitor usr/share/applications/com.corvane.skypemonitor.desktop \
            usr/share/metainfo/com.corvane.skypemonitor.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/com.corvane.skypemonitor.svg \
            usr/share/doc/corvane-skype-monitor/copyright; do
    has monitor "$file"
done
for file in usr/bin/corvane-stub usr/bin/skype-simulator usr/bin/modem-simulator usr/bin/kdeconnect-simulator \
            usr/share/doc/corvane-skype-monitor-tools/copyright; do
    has tools "$file"
done
# The monitor's package installs the monitor; osascript is no file of either.
for program in corvane-stub skype-simulator modem-simulator kdeconnect-simulator osascript; do
    lacks monitor "usr/bin/$program"
done
lacks tools usr/bin/osascript
lacks tools usr/bin/corvane-skype-monitor

# Every shipped program: its man page beside it, and Debian's hardening.
# Control-flow protection cannot be had on Debian 12: its C runtime's start
# files carry no CET marks, so the linker marks no program (lintian does not
# ask for it either).
hardening=(hardening-check --quiet --nocfprotection)
[ "$fortified" = fortified ] || hardening+=(--nofortify)
# A program whose few libc calls glibc cannot check (corvane-stub reads into
# a local array with its own size, which the compiler proves safe, and copies
# into memory sized only at run time) has no checked call to show:
# hardening-check then says "only unprotected functions found". It passes
# when its target was compiled with _FORTIFY_SOURCE, as lintian lets it pass.
compiled_fortified() {
    local flags
    flags="$(find "$build" -path "*/CMakeFiles/$1.dir/flags.make" | head -n 1)"
    [ -n "$flags" ] && grep -q -- '-D_FORTIFY_SOURCE=' "$flags"
}
for package in monitor tools; do
    for program in "$root/$package"/usr/bin/*; do
        name="$(basename "$program")"
        has "$package" "usr/share/man/man1/$name.1.gz"
        if "${hardening[@]}" "$program" >"$scratch/hardening.txt" 2>&1; then
            continue
        fi
        if [ "$fortified" = fortified ] && "${hardening[@]}" --nofortify "$program" >/dev/null 2>&1 \
            && grep -q 'Fortify Source functions: no, only unprotected functions found' "$scratch/hardening.txt" \
            && compiled_fortified "$name"; then
            echo "check-deb: $name: built with _FORTIFY_SOURCE, with no call that glibc could check"
            continue
        fi
        hardening-check --verbose "$program" >&2 || true
        fail "$name is not hardened"
    done
done
echo "check-deb: every program has its man page and passes ${hardening[*]}"

# Run from the unpacked tree, with no display: only the system's libraries.
answer="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/monitor/usr/bin/corvane-skype-monitor" --version)"
[ "$answer" = "corvane-skype-monitor $version" ] || fail "--version said: $answer"
echo "check-deb: $answer"

# The tools' maintainer scripts, played in scratch roots: osascript becomes an
# alternative for corvane-stub, never replaces a real osascript, and goes
# with the package.
controls="$scratch/control"
dpkg-deb --control "$tools" "$controls"
# Each scratch root has the tools' files unpacked, as dpkg leaves them
# before it runs postinst.
alternatives() {
    local system="$1"
    shift
    dpkg -x "$tools" "$system"
    mkdir -p "$system/etc/alternatives" "$system/var/lib/dpkg/alternatives"
    mkdir -p "$scratch/wrapper"
    cat >"$scratch/wrapper/update-alternatives" <<WRAPPER
#!/bin/sh
exec /usr/bin/update-alternatives --quiet --root "$system" --log "$scratch/alternatives.log" "\$@"
WRAPPER
    chmod +x "$scratch/wrapper/update-alternatives"
    PATH="$scratch/wrapper:$PATH" "$@"
}
system="$scratch/system"
alternatives "$system" "$controls/postinst" configure
[ "$(readlink "$system/usr/bin/osascript")" = /etc/alternatives/osascript ] || fail "postinst made no osascript link"
[ "$(readlink "$system/etc/alternatives/osascript")" = /usr/bin/corvane-stub ] \
    || fail "osascript is $(readlink "$system/etc/alternatives/osascript")"
[ "$(readlink "$system/usr/share/man/man1/osascript.1.gz")" = /etc/alternatives/osascript.1.gz ] \
    || fail "postinst made no osascript.1.gz link"
alternatives "$system" "$controls/prerm" remove
[ ! -L "$system/usr/bin/osascript" ] || fail "prerm left the osascript link"
other="$scratch/other-system"
mkdir -p "$other/usr/bin"
printf '#!/bin/sh\necho the real one\n' >"$other/usr/bin/osascript"
alternatives "$other" "$controls/postinst" configure 2>"$scratch/alternatives.err" || fail "postinst failed beside a real osascript"
[ ! -L "$other/usr/bin/osascript" ] && grep -q 'the real one' "$other/usr/bin/osascript" \
    || fail "postinst replaced a real osascript"
echo "check-deb: osascript is a low-priority alternative, and a real one stays"

# lintian warns that it runs as root (CI does); its verdict is what counts.
for deb in "$monitor" "$tools"; do
    if ! lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$scratch/lintian.txt" 2>"$scratch/lintian.err"; then
        cat "$scratch/lintian.txt" "$scratch/lintian.err" >&2
        fail "lintian found errors or warnings in $(basename "$deb")"
    fi
    if [ -s "$scratch/lintian.txt" ]; then
        echo "check-deb: lintian's notes on $(basename "$deb") (no errors or warnings):"
        cat "$scratch/lintian.txt"
    fi
done

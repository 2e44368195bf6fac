#!/usr/bin/env bash
# Runs the monitor from a build's bin folder (scripts/run.sh passes build/release/bin).
#
# When a Skype client owns com.Skype.API on the user's session bus, this is just the
# monitor. Otherwise it plays the demo, without asking: the simulated Skype plays a
# few calls on a private bus, corvane-stub stands in for Corvane, and the monitor's
# window shows the calls arriving; the stub's entries are printed afterwards. With
# no display (DISPLAY and WAYLAND_DISPLAY unset) the same demo runs under xvfb-run,
# a screenshot of the window is taken, and the script exits 0.
set -euo pipefail

bindir="$(cd "${1:-build/release/bin}" && pwd)"
monitor="$bindir/corvane-skype-monitor"
simulator="$bindir/skype-simulator"
modem_simulator="$bindir/modem-simulator"
kdeconnect_simulator="$bindir/kdeconnect-simulator"
stub="$bindir/corvane-stub"
scenarios="$(cd "$(dirname "$0")/../tools/scenarios" && pwd)"
for program in "$monitor" "$simulator" "$modem_simulator" "$kdeconnect_simulator" "$stub"; do
    [ -x "$program" ] || { echo "demo: $program is missing; build first (scripts/build.sh)" >&2; exit 1; }
done

skype_on_user_bus() {
    command -v dbus-send >/dev/null || return 1
    # With no address dbus-send would autolaunch a bus of its own: look only
    # for the user's bus where it normally lives.
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
        local socket="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/bus"
        [ -S "$socket" ] || return 1
        export DBUS_SESSION_BUS_ADDRESS="unix:path=$socket"
    fi
    local reply
    reply="$(timeout 5 dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:com.Skype.API 2>/dev/null)" || return 1
    [[ "$reply" == *true* ]]
}

demo_scenarios=(incoming-pstn-answered.txt skype-to-skype.txt missed.txt overlapping.txt outgoing.txt)

# The part that runs on the demo's private session bus: $2 is "window" (stay
# until the window is closed) or "screenshot" (grab the screen, then quit).
if [ "${CORVANE_DEMO_INNER:-}" = 1 ]; then
    mode="${2:-screenshot}"
    demo="$CORVANE_DEMO_DIR"
    hold=()
    [ "$mode" = window ] && hold=(--hold)
    scenario_paths=()
    for s in "${demo_scenarios[@]}"; do scenario_paths+=("$scenarios/$s"); done
    "$simulator" --scale 0.05 "${hold[@]}" "${scenario_paths[@]}" >"$demo/simulator.log" &
    sim=$!
    # A phone modem through a stand-in ModemManager on a system bus of the
    # demo's own, and an Android phone through a stand-in KDE Connect daemon
    # on the demo's session bus: one call each.
    dbus-daemon --session --nofork --print-address=1 >"$demo/system-bus.address" 2>/dev/null &
    system_bus=$!
    for _ in $(seq 100); do [ -s "$demo/system-bus.address" ] && break; sleep 0.05; done
    DBUS_SYSTEM_BUS_ADDRESS="$(head -n1 "$demo/system-bus.address")"
    export DBUS_SYSTEM_BUS_ADDRESS
    # They stay after their call, so that the window shows the phones still there.
    "$modem_simulator" --hold "$scenarios/modem/demo.txt" >"$demo/modem-simulator.log" 2>&1 &
    modem_sim=$!
    "$kdeconnect_simulator" --hold "$scenarios/kdeconnect/demo.txt" >"$demo/kdeconnect-simulator.log" 2>&1 &
    kdeconnect_sim=$!
    for _ in $(seq 100); do
        dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:com.Skype.API 2>/dev/null | grep -q true && break
        sleep 0.1
    done
    "$monitor" 2>"$demo/monitor.log" &
    mon=$!
    if [ "$mode" = window ]; then
        wait "$mon" || true
        kill "$sim" "$modem_sim" "$kdeconnect_sim" 2>/dev/null || true
        wait "$sim" "$modem_sim" "$kdeconnect_sim" 2>/dev/null || true
    else
        wait "$sim" || echo "demo: the simulated Skype reported a failed expectation" >&2
        # The modem call's end and the KDE Connect ring are the phones' last steps.
        for _ in $(seq 200); do
            entries="$("$stub" list 2>/dev/null || true)"
            grep -q $'+15555550150\tUnknown\tPhone\tCall duration' <<<"$entries" \
                && grep -q '+15555550151' <<<"$entries" && break
            sleep 0.1
        done
        sleep 1 # let the last entries reach the window
        # The main window alone when it can be found, else the whole screen.
        window="$(xwininfo -root -tree 2>/dev/null | awk '/"Corvane Skype Monitor/ { print $1; exit }')"
        import -window "${window:-root}" "$demo/screenshot.png" 2>/dev/null \
            || xwd -root -silent >"$demo/screenshot.xwd"
        kill -TERM "$mon" 2>/dev/null || true
        wait "$mon" || true
        kill "$modem_sim" "$kdeconnect_sim" 2>/dev/null || true
        wait "$modem_sim" "$kdeconnect_sim" 2>/dev/null || true
    fi
    kill "$system_bus" 2>/dev/null || true
    wait "$system_bus" 2>/dev/null || true
    exit 0
fi

if skype_on_user_bus; then
    exec "$monitor"
fi

# Everything of the demo stays in the build tree: its own home (settings), the
# stub's database, the osascript link, the screenshot.
demo="$(cd "$bindir/.." && pwd)/demo"
if [ -e "$demo" ] && [ ! -f "$demo/.corvane-demo" ]; then
    echo "demo: $demo exists and is not an earlier demo's folder; not touching it" >&2
    exit 1
fi
rm -rf "$demo"
mkdir -p "$demo/bin" "$demo/home/.config" "$demo/home/.local/share"
touch "$demo/.corvane-demo"
ln -s "$stub" "$demo/bin/osascript"
export HOME="$demo/home" XDG_CONFIG_HOME="$demo/home/.config" XDG_DATA_HOME="$demo/home/.local/share"
export CORVANE_STUB_DB="$demo/calls.sqlite"
export PATH="$demo/bin:$PATH"

echo "No Skype client owns com.Skype.API on your session bus: starting the demo."
echo "A simulated Skype plays a few calls, a stand-in ModemManager one modem call and a stand-in"
echo "KDE Connect one phone call; corvane-stub stands in for Corvane."
export CORVANE_DEMO_INNER=1 CORVANE_DEMO_DIR="$demo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Close the monitor's window to end the demo."
    dbus-run-session -- "$0" "$bindir" window
    shot=""
else
    echo "No display: running the demo under xvfb-run and taking a screenshot of the window."
    unset QT_QPA_PLATFORM
    xvfb-run -a -s "-screen 0 1024x640x24" dbus-run-session -- "$0" "$bindir" screenshot
    shot="$demo/screenshot.png"
    [ -f "$shot" ] || shot="$demo/screenshot.xwd"
fi

echo
echo "Corvane call-log entries (corvane-stub list; identifier, number, name, device, note, start, end):"
"$stub" list
echo
echo "Activity log: $demo/monitor.log"
echo "Run again:    CORVANE_STUB_DB=$CORVANE_STUB_DB $stub list"
if [ -n "$shot" ]; then
    echo "Screenshot:   $shot"
fi
exit 0

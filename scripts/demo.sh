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

# A loopback port nobody listens on (TCP; the demo's UDP ports follow suit).
free_port() {
    local port
    for _ in $(seq 200); do
        port=$((20000 + RANDOM % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

# A baresip configuration folder on 127.0.0.1 only: $1 folder, $2 SIP port,
# $3 the account line, then extra config lines.
baresip_folder() {
    local folder="$1" port="$2" account="$3"
    shift 3
    mkdir -p "$folder"
    {
        printf '%s\n' "poll_method epoll" "sip_listen 127.0.0.1:$port" "net_interface 127.0.0.1" \
            "dns_server 127.0.0.1:53" "audio_source ausine,440" "audio_player aufile,$folder/play.wav" \
            "audio_alert aufile,$folder/alert.wav" "module_path /usr/lib/baresip/modules" "module opus.so" \
            "module ausine.so" "module aufile.so" "module_tmp account.so" "module_app menu.so" "$@"
    } >"$folder/config"
    printf '%s\n' "$account" >"$folder/accounts"
    : >"$folder/contacts"
}

wait_for_line() { # file text [tenths of a second]
    for _ in $(seq "${3:-200}"); do
        grep -qF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# One SIP call between two baresip processes: the caller "Ann Lee" rings the
# user's baresip, which the monitor follows through ctrl_tcp; the user answers
# (a key press on baresip's console), the caller hangs up after a few seconds.
play_sip_call() {
    local demo="$1" user_port="$2" cons_port="$3" caller_port
    caller_port="$(free_port)" || return 0
    wait_for_line "$demo/monitor.log" "Connected to the SIP softphone" || return 0
    baresip_folder "$demo/baresip-caller" "$caller_port" "\"Ann Lee\" <sip:+15555550100@127.0.0.1:$caller_port>;regint=0"
    baresip -f "$demo/baresip-caller" -e "/dial sip:me@127.0.0.1:$user_port" -t 6 \
        </dev/null >"$demo/baresip-caller.log" 2>&1 &
    local caller=$!
    if wait_for_line "$demo/monitor.log" "SIP detected incoming call"; then
        printf a >"/dev/udp/127.0.0.1/$cons_port"
    fi
    wait "$caller" || true
}

# The monitor's settings for the demo: $1 key, $2 a string value ("" for false).
write_settings() {
    local folder="${XDG_CONFIG_HOME:-$HOME/.config}/Library/Preferences" value
    if [ -n "$2" ]; then value="<string>$2</string>"; else value="<false/>"; fi
    mkdir -p "$folder"
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
        "<plist version=\"1.0\"><dict><key>$1</key>$value</dict></plist>" \
        >"$folder/com.corvane.skypemonitor.plist"
}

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
    dbus-daemon --config-file="$demo/bus.conf" --nofork --print-address=1 >"$demo/system-bus.address" \
        2>>"$demo/bus.log" &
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
    # The user's baresip, for the SIP call beside the Skype ones.
    user_sip="" sip_call=""
    trap '[ -z "$user_sip" ] || kill "$user_sip" 2>/dev/null || true' EXIT
    if command -v baresip >/dev/null; then
        user_port="$(free_port)" ctrl_port="$(free_port)" cons_port="$(free_port)"
        baresip_folder "$demo/baresip-user" "$user_port" "<sip:me@127.0.0.1:$user_port>;regint=0" \
            "module cons.so" "cons_listen 127.0.0.1:$cons_port" \
            "module_app ctrl_tcp.so" "ctrl_tcp_listen 127.0.0.1:$ctrl_port"
        baresip -f "$demo/baresip-user" </dev/null >"$demo/baresip-user.log" 2>&1 &
        user_sip=$!
        wait_for_line "$demo/baresip-user.log" "baresip is ready." 50 || true
        write_settings "sipAddress" "127.0.0.1:$ctrl_port"
    else
        echo "demo: baresip is not installed (scripts/install-deps.sh); no SIP call" >&2
        write_settings "sipEnabled" ""
    fi
    # A window manager, when there is one, for the screenshot's window frame.
    wm=""
    if [ "$mode" = screenshot ] && command -v openbox >/dev/null; then
        openbox >/dev/null 2>&1 &
        wm=$!
    fi
    "$monitor" 2>"$demo/monitor.log" &
    mon=$!
    if [ -n "$user_sip" ]; then
        play_sip_call "$demo" "$user_port" "$cons_port" &
        sip_call=$!
    fi
    if [ "$mode" = window ]; then
        wait "$mon" || true
        kill "$sim" "$modem_sim" "$kdeconnect_sim" 2>/dev/null || true
        wait "$sim" "$modem_sim" "$kdeconnect_sim" 2>/dev/null || true
    else
        wait "$sim" || echo "demo: the simulated Skype reported a failed expectation" >&2
        [ -z "$sip_call" ] || wait "$sip_call" || true
        # The modem call's end and the KDE Connect ring are the phones' last steps.
        for _ in $(seq 200); do
            entries="$("$stub" list 2>/dev/null || true)"
            grep -q $'+15555550150\tMia Park\tPhone\tCall duration' <<<"$entries" \
                && grep -q '+15555550151' <<<"$entries" && break
            sleep 0.1
        done
        sleep 1 # let the last entries reach the window
        # The main window alone (with its frame) when it can be found, else the
        # whole screen: the window of the monitor's class, not Qt's 1x1 leader.
        # awk reads to the end: leaving early would end xwininfo with SIGPIPE,
        # which pipefail turns into the script's end.
        window="$(xwininfo -root -tree 2>/dev/null \
            | awk '/"(\([0-9]+\) )?Corvane Skype Monitor": \("corvane-skype-monitor"/ && !found { print $1; found = 1 }')"
        import -frame -window "${window:-root}" "$demo/screenshot.png" 2>/dev/null \
            || xwd -root -silent >"$demo/screenshot.xwd"
        kill -TERM "$mon" 2>/dev/null || true
        wait "$mon" || true
        kill "$modem_sim" "$kdeconnect_sim" 2>/dev/null || true
        wait "$modem_sim" "$kdeconnect_sim" 2>/dev/null || true
    fi
    [ -z "$sip_call" ] || kill "$sip_call" 2>/dev/null || true
    [ -z "$user_sip" ] || { kill "$user_sip" 2>/dev/null; wait "$user_sip" 2>/dev/null; } || true
    [ -z "$wm" ] || { kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; } || true
    kill "$system_bus" 2>/dev/null || true
    wait "$system_bus" 2>/dev/null || true
    exit 0
fi

if skype_on_user_bus; then
    exec "$monitor"
fi

# Everything of the demo stays in the build tree: its own home (settings, an
# address book), the stub's database, the osascript link, the screenshot.
demo="$(cd "$bindir/.." && pwd)/demo"
if [ -e "$demo" ] && [ ! -f "$demo/.corvane-demo" ]; then
    echo "demo: $demo exists and is not an earlier demo's folder; not touching it" >&2
    exit 1
fi
rm -rf "$demo"
mkdir -p "$demo/bin" "$demo/home/.config" "$demo/home/.local/share/contacts"
touch "$demo/.corvane-demo"
# The user's address book, as khard keeps it: the modem's caller, whom the
# modem names not, is named from it.
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mia Park\r\nN:Park;Mia;;;\r\nTEL;TYPE=cell:+1 555-555-0150\r\nEND:VCARD\r\n' \
    >"$demo/home/.local/share/contacts/mia-park.vcf"
ln -s "$stub" "$demo/bin/osascript"
export HOME="$demo/home" XDG_CONFIG_HOME="$demo/home/.config" XDG_DATA_HOME="$demo/home/.local/share"
export CORVANE_STUB_DB="$demo/calls.sqlite"
export PATH="$demo/bin:$PATH"

echo "No Skype client owns com.Skype.API on your session bus: starting the demo."
echo "A simulated Skype plays a few calls, two baresip processes one SIP call, a stand-in"
echo "ModemManager one modem call, whose caller an address book the demo writes names, and a"
echo "stand-in KDE Connect one phone call; corvane-stub stands in for Corvane."
# The demo's buses start nothing but what the demo starts: without service
# folders, no notification server or kdeconnectd installed here joins (or,
# failing to start without a display, fills the bus's log), and their
# messages go to a file that cannot fill.
cat >"$demo/bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
export CORVANE_DEMO_INNER=1 CORVANE_DEMO_DIR="$demo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Close the monitor's window to end the demo."
    dbus-run-session --config-file="$demo/bus.conf" -- "$0" "$bindir" window
    shot=""
else
    echo "No display: running the demo under xvfb-run and taking a screenshot of the window."
    unset QT_QPA_PLATFORM
    xvfb-run -a -s "-screen 0 1024x640x24" dbus-run-session --config-file="$demo/bus.conf" -- "$0" "$bindir" screenshot
    shot="$demo/screenshot.png"
    [ -f "$shot" ] || shot="$demo/screenshot.xwd"
fi

echo
echo "Corvane call-log entries (corvane-stub list; identifier, number, name, device, note, start, end):"
"$stub" list
echo
echo "The monitor's call history (corvane-skype-monitor --export-calls -):"
"$monitor" --export-calls - || true
echo
echo "Activity log: $demo/monitor.log"
echo "Run again:    CORVANE_STUB_DB=$CORVANE_STUB_DB $stub list"
if [ -n "$shot" ]; then
    echo "Screenshot:   $shot"
fi
exit 0

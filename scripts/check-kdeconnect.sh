#!/usr/bin/env bash
# Checks the monitor against the real KDE Connect daemon (Debian's kdeconnect,
# installed by hand: it is not among install-deps, its Qt 5 / KDE Frameworks
# dependencies are heavy). Usage: scripts/check-kdeconnect.sh [BINDIR]
#
# Everything runs inside a network namespace of its own with only loopback up
# (kdeconnectd broadcasts on UDP port 1716 as it starts), on a private session
# bus. A stand-in phone (Python's ssl module) speaks the KDE Connect protocol
# (version 7) to the daemon: its identity, TLS with a self-signed certificate,
# pairing (accepted through the daemon's D-Bus), then kdeconnect.telephony
# packets. The script checks the daemon's D-Bus names that the monitor relies
# on, then runs the monitor (KDE Connect alone) with corvane-stub as osascript
# and checks the call-log entries. Exit status 0 when every check passes.
set -euo pipefail
cd "$(dirname "$0")/.."

bindir="$(cd "${1:-build/release/bin}" && pwd)"
daemon=/usr/lib/x86_64-linux-gnu/libexec/kdeconnectd
for program in "$daemon" "$bindir/corvane-skype-monitor" "$bindir/corvane-stub"; do
    [ -x "$program" ] || { echo "check-kdeconnect: $program is missing (apt-get install kdeconnect; scripts/build.sh)" >&2; exit 2; }
done
for tool in python3 openssl unshare ip dbus-run-session dbus-send dbus-monitor; do
    command -v "$tool" >/dev/null || { echo "check-kdeconnect: $tool is missing" >&2; exit 2; }
done

if [ "${CORVANE_KDC_INNER:-}" != 1 ]; then
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    export CORVANE_KDC_INNER=1 CORVANE_KDC_WORK="$work" CORVANE_KDC_BIN="$bindir"
    # Root gets a network namespace directly; anyone else maps to root in a
    # user namespace first.
    if [ "$(id -u)" -eq 0 ]; then
        unshare --net -- "$0" "$bindir"
    else
        unshare --net --map-root-user -- "$0" "$bindir"
    fi
    exit $?
fi

# ---- inside the namespace ----
ip link set lo up
if ip -o addr | grep -v ' lo ' | grep -q inet; then
    echo "check-kdeconnect: the namespace has more than loopback; stopping" >&2
    exit 2
fi
work="$CORVANE_KDC_WORK"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen CORVANE_STUB_DB="$work/calls.sqlite"
mkdir -p "$HOME/.config/Library/Preferences" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$work/bin"
chmod 700 "$XDG_RUNTIME_DIR"
ln -s "$CORVANE_KDC_BIN/corvane-stub" "$work/bin/osascript"
export PATH="$work/bin:$PATH"
id=0123456789abcdef0123456789abcdef
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 30 \
    -subj "/O=KDE/OU=Kde connect/CN=$id" 2>/dev/null
# The monitor's settings: KDE Connect alone.
cat >"$HOME/.config/Library/Preferences/com.corvane.skypemonitor.plist" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>skypeEnabled</key><false/><key>sipEnabled</key><false/><key>modemEnabled</key><false/>
<key>kdeConnectEnabled</key><true/>
</dict></plist>
EOF

cat >"$work/phone.py" <<'EOF'
# A stand-in phone: KDE Connect protocol 7 over TCP and TLS to 127.0.0.1:1716.
# It reads packets to send, one JSON object a line, from the named pipe.
import json, os, socket, ssl, sys, time
dev_id, cert, key, pipe = sys.argv[1:5]
def packet(kind, body):
    return (json.dumps({"id": int(time.time() * 1000), "type": kind, "body": body}) + "\n").encode()
for _ in range(100):
    try:
        raw = socket.create_connection(("127.0.0.1", 1716), timeout=30)
        break
    except OSError:
        time.sleep(0.1)
else:
    sys.exit("phone: the daemon does not listen on 127.0.0.1:1716")
# The identity goes in the clear; the side that opened the TCP connection is
# the TLS server.
raw.sendall(packet("kdeconnect.identity", {
    "deviceId": dev_id, "deviceName": "Test Phone", "deviceType": "phone", "protocolVersion": 7,
    "incomingCapabilities": ["kdeconnect.ping"],
    "outgoingCapabilities": ["kdeconnect.telephony", "kdeconnect.ping"], "tcpPort": 1739}))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
context.verify_mode = ssl.CERT_NONE
tls = context.wrap_socket(raw, server_side=True)
print("phone: TLS", tls.version(), flush=True)
tls.settimeout(0.1)
commands = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)
pending = b""
while True:
    try:
        data = tls.recv(65536)
        if data:
            print("phone: got", data[:200].decode(errors="replace").strip(), flush=True)
    except (socket.timeout, ssl.SSLWantReadError):
        pass
    try:
        pending += os.read(commands, 4096)
    except BlockingIOError:
        pass
    while b"\n" in pending:
        line, pending = pending.split(b"\n", 1)
        command = json.loads(line)
        if command.get("quit"):
            tls.close()
            sys.exit(0)
        tls.sendall(packet(command["type"], command["body"]))
        print("phone: sent", command["type"], flush=True)
    time.sleep(0.05)
EOF

exec dbus-run-session -- bash -s "$id" "$work" <<'SESSION'
set -uo pipefail
id="$1" work="$2"
failures=0
check() { # check WHAT COMMAND...
    local what="$1"; shift
    if "$@" >/dev/null 2>&1; then echo "PASS: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
call() { dbus-send --session --print-reply=literal --dest=org.kde.kdeconnect "$@"; }
send() { echo "$1" >&3; }

/usr/lib/x86_64-linux-gnu/libexec/kdeconnectd >"$work/kdeconnectd.log" 2>&1 &
daemon=$!
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.kde.kdeconnect 2>/dev/null | grep -q true && break
    sleep 0.1
done
dbus-monitor --session "type='signal',sender='org.kde.kdeconnect'" >"$work/signals.txt" 2>/dev/null &
monitor_bus=$!
mkfifo "$work/phone.pipe"
exec 3<>"$work/phone.pipe"
python3 "$work/phone.py" "$id" "$work/cert.pem" "$work/key.pem" "$work/phone.pipe" >"$work/phone.log" 2>&1 &
phone=$!

for _ in $(seq 100); do call /modules/kdeconnect org.kde.kdeconnect.daemon.devices boolean:true boolean:false 2>/dev/null | grep -q "$id" && break; sleep 0.1; done
check "the phone is listed by devices(onlyReachable, onlyPaired)" \
    bash -c "dbus-send --session --print-reply=literal --dest=org.kde.kdeconnect /modules/kdeconnect org.kde.kdeconnect.daemon.devices boolean:true boolean:false | grep -q $id"
send '{"type":"kdeconnect.pair","body":{"pair":true}}'
for _ in $(seq 50); do call /modules/kdeconnect/devices/$id org.freedesktop.DBus.Properties.Get string:org.kde.kdeconnect.device string:hasPairingRequests 2>/dev/null | grep -q true && break; sleep 0.1; done
call /modules/kdeconnect/devices/$id org.kde.kdeconnect.device.acceptPairing >/dev/null
for _ in $(seq 50); do call /modules/kdeconnect/devices/$id/telephony org.freedesktop.DBus.Introspectable.Introspect 2>/dev/null | grep -q callReceived && break; sleep 0.1; done
check "paired: devices(true, true) lists it" \
    bash -c "dbus-send --session --print-reply=literal --dest=org.kde.kdeconnect /modules/kdeconnect org.kde.kdeconnect.daemon.devices boolean:true boolean:true | grep -q $id"
check "the device's name property" \
    bash -c "dbus-send --session --print-reply=literal --dest=org.kde.kdeconnect /modules/kdeconnect/devices/$id org.freedesktop.DBus.Properties.Get string:org.kde.kdeconnect.device string:name | grep -q 'Test Phone'"
call /modules/kdeconnect/devices/$id/telephony org.freedesktop.DBus.Introspectable.Introspect >"$work/telephony.xml" 2>&1 || true
check "telephony: org.kde.kdeconnect.device.telephony with callReceived(s event, s number, s contactName)" \
    python3 - "$work/telephony.xml" <<'EOF'
import re, sys
xml = open(sys.argv[1]).read()
m = re.search(r'<interface name="org.kde.kdeconnect.device.telephony">.*?<signal name="callReceived">(.*?)</signal>', xml, re.S)
assert m and re.findall(r'type="(\w)"', m.group(1)) == ["s", "s", "s"], xml
EOF

# The real monitor, KDE Connect alone, corvane-stub as osascript.
"$CORVANE_KDC_BIN/corvane-skype-monitor" 2>"$work/monitor.log" &
app=$!
for _ in $(seq 100); do grep -q "Test Phone is reachable" "$work/monitor.log" && break; sleep 0.1; done
check "the monitor finds the phone" grep -q "KDE Connect: Test Phone is reachable." "$work/monitor.log"
send '{"type":"kdeconnect.telephony","body":{"event":"ringing","phoneNumber":"+15555550160","contactName":"Ann Lee"}}'
sleep 1
send '{"type":"kdeconnect.telephony","body":{"event":"missedCall","phoneNumber":"+15555550160","contactName":"Ann Lee"}}'
sleep 1
send '{"type":"kdeconnect.telephony","body":{"event":"ringing","phoneNumber":"+15555550161"}}'
for _ in $(seq 100); do [ "$("$CORVANE_KDC_BIN/corvane-stub" list | wc -l)" -ge 2 ] && break; sleep 0.1; done
sleep 0.5
check "callReceived says \"callReceived\" for a ring, \"missedCall\" for a missed call" \
    bash -c "grep -A1 'member=callReceived' '$work/signals.txt' | grep -q '\"callReceived\"' && grep -A1 'member=callReceived' '$work/signals.txt' | grep -q '\"missedCall\"'"
check "a caller who is no contact comes with the number as the name" \
    bash -c "grep -A3 'member=callReceived' '$work/signals.txt' | grep -c '+15555550161' | grep -q 2"
"$CORVANE_KDC_BIN/corvane-stub" list >"$work/entries.txt"
check "Corvane has the contact's ring, on the phone's name" grep -qP '\t\+15555550160\tAnn Lee\tTest Phone\t' "$work/entries.txt"
check "the missed call after it added nothing; the other caller is Unknown" \
    bash -c "[ \$(wc -l <'$work/entries.txt') -eq 2 ] && grep -qP '\t\+15555550161\tUnknown\tTest Phone\t' '$work/entries.txt'"
send '{"quit":true}'
for _ in $(seq 100); do grep -q "Test Phone is no longer reachable" "$work/monitor.log" && break; sleep 0.1; done
check "the phone leaving is followed" grep -q "KDE Connect: Test Phone is no longer reachable." "$work/monitor.log"

kill -TERM "$app" 2>/dev/null; wait "$app" 2>/dev/null
kill "$phone" "$monitor_bus" "$daemon" 2>/dev/null; wait 2>/dev/null
if [ "$failures" -ne 0 ]; then
    echo "check-kdeconnect: $failures check(s) failed; logs follow" >&2
    for f in phone.log monitor.log kdeconnectd.log entries.txt; do echo "== $f" >&2; cat "$work/$f" >&2 || true; done
    exit 1
fi
echo "check-kdeconnect: every check passed"
SESSION

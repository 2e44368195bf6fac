#!/usr/bin/env bash
# Builds the release tree and runs every benchmark binary (bench_*), or those named.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/build.sh release
export QT_QPA_PLATFORM=offscreen
for b in build/release/bin/bench_*; do
    name="$(basename "$b")"
    if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then
        continue
    fi
    echo "== $name"
    "$b"
done

#!/usr/bin/env bash
# Installs what is missing, builds, and runs the monitor.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
./scripts/build.sh release
if [ -x scripts/demo.sh ]; then
    exec ./scripts/demo.sh build/release/bin
fi
exec build/release/bin/skype-replay tools/scenarios/incoming-pstn.txt

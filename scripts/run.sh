#!/usr/bin/env bash
# Installs what is missing, builds, and runs the monitor.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
./scripts/build.sh release
# The monitor itself when a Skype client is on the session bus, else the demo.
exec ./scripts/demo.sh build/release/bin

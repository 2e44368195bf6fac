#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test suite.
# Extra arguments go to ctest (for example: -R tst_KVE_UserDefaults).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
./scripts/build.sh test
# The D-Bus and process suites run real programs against deadlines; on a
# heavily loaded machine one of them can miss one, so a failing suite is run
# up to twice more. A real fault fails every time.
ctest --test-dir build/test --output-on-failure -j "$(nproc)" --repeat until-pass:3 "$@"

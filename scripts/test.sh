#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test suite, once each.
# Extra arguments go to ctest (for example: -R tst_KVE_UserDefaults).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
./scripts/build.sh test
ctest --test-dir build/test --output-on-failure -j "$(nproc)" "$@"

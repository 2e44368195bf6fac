#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test suite, once each;
# then runs the suites that wait on time or events (label "timing") once more in the release
# tree, so that none depends on the speed of one build.
# Extra arguments go to ctest (for example: -R tst_KVE_UserDefaults).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
./scripts/build.sh test
ctest --test-dir build/test --output-on-failure -j "$(nproc)" "$@"
./scripts/build.sh release -L timing
ctest --test-dir build/release --output-on-failure -j "$(nproc)" -L timing "$@"

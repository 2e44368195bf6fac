#!/usr/bin/env bash
# Configures and builds. Usage: scripts/build.sh [release|test] [-L LABEL]
#   release  build/release: optimised, with benchmarks (the default)
#   test     build/test: AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors
#   -L LABEL only the suites with that CTest label, and what they run
set -euo pipefail
cd "$(dirname "$0")/.."

kind="${1:-release}"
jobs="$(nproc)"
case "$kind" in
    release)
        cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_BENCHMARKS=ON -DCORVANE_REQUIRE_ALL_SOURCES=ON ;;
    test)
        cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON \
            -DCORVANE_BUILD_BENCHMARKS=OFF -DCORVANE_REQUIRE_ALL_SOURCES=ON ;;
    *)
        echo "usage: $0 [release|test] [-L LABEL]" >&2; exit 2 ;;
esac
if [ "${2:-}" = -L ] && [ -n "${3:-}" ]; then
    # Each suite's target is named after it and depends on the programs it runs.
    mapfile -t targets < <(ctest --test-dir "build/$kind" -N -L "$3" | sed -n 's/^ *Test *#[0-9]*: //p')
    cmake --build "build/$kind" -j "$jobs" --target "${targets[@]}"
else
    cmake --build "build/$kind" -j "$jobs"
fi

#!/usr/bin/env bash
# Configures and builds. Usage: scripts/build.sh [release|test]
#   release  build/release: optimised, with benchmarks (the default)
#   test     build/test: AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors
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
        echo "usage: $0 [release|test]" >&2; exit 2 ;;
esac
cmake --build "build/$kind" -j "$jobs"

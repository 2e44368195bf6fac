#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the fuzzers with clang and runs each for a while, seeded from the
# test fixtures. Usage: fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]
set -eu
build=${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS]}
seconds=${2:-120}
source=$(cd "$(dirname "$0")/.." && pwd)
data=$source/tests/data/plist

cmake -S "$source" -B "$build" -DCORVANE_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j 4 --target fuzz_plist_xml fuzz_plist_binary fuzz_plist_openstep fuzz_keyed_archive
strings_targets="base64 hex percent json csv html alias_record"
for target in $strings_targets; do cmake --build "$build" -j 4 --target "fuzz_$target"; done

mkdir -p "$build/corpus/xml" "$build/corpus/binary" "$build/corpus/openstep" "$build/corpus/archive"
for file in "$data"/xml/*.plist "$data"/invalid/xml-*; do cp "$file" "$build/corpus/xml/"; done
for file in "$data"/binary/*.bplist "$data"/invalid/bplist-*; do cp "$file" "$build/corpus/binary/"; done
for file in "$data"/openstep/*.plist "$data"/invalid/openstep-*; do cp "$file" "$build/corpus/openstep/"; done
for file in "$data"/binary/*keyed*.bplist; do cp "$file" "$build/corpus/archive/"; done

status=0
for target in xml binary openstep archive; do
    binary=fuzz_plist_$target
    [ "$target" = archive ] && binary=fuzz_keyed_archive
    echo "== $binary, $seconds s"
    "$build/bin/$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=16384 \
        -artifact_prefix="$build/$binary-" "$build/corpus/$target" 2>&1 | grep -E '^Done|ERROR|invariant' || status=1
done
# The string library's readers, seeded from fuzz/seeds and the JSON test suite.
for target in $strings_targets; do
    mkdir -p "$build/corpus/$target"
    if [ "$target" = json ]; then
        cp "$source"/tests/data/json/JSONTestSuite/*.json "$build/corpus/json/"
    else
        cp "$source/fuzz/seeds/$target"/* "$build/corpus/$target/"
    fi
    echo "== fuzz_$target, $seconds s"
    "$build/bin/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=16384 -timeout=10 \
        -artifact_prefix="$build/fuzz_$target-" "$build/corpus/$target" >"$build/fuzz_$target.log" 2>&1 || status=1
    grep -E '^Done|ERROR|invariant|input units' "$build/fuzz_$target.log" || true
done
exit $status

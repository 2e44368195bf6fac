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
cmake --build "$build" -j 4 --target fuzz_plist_xml fuzz_plist_binary fuzz_plist_openstep fuzz_keyed_archive \
    fuzz_tracker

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
# The call tracker, seeded with the Skype lines of the session transcripts and
# the simulator's scenarios; long lines are let in, so a slow one times out.
mkdir -p "$build/corpus/tracker"
for file in "$source"/tests/data/skype/*.txt "$source"/tools/scenarios/*.txt; do
    sed -n 's/^\(<-\|=>\|answer\|spoof\) //p' "$file" \
        > "$build/corpus/tracker/$(basename "$(dirname "$file")")-$(basename "$file")"
done
echo "== fuzz_tracker, $seconds s"
"$build/bin/fuzz_tracker" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -close_fd_mask=2 \
    -dict="$source/fuzz/tracker.dict" -artifact_prefix="$build/fuzz_tracker-" "$build/corpus/tracker" \
    > "$build/fuzz_tracker.log" 2>&1 || status=1
grep -E '^Done|ERROR|invariant|Timeout' "$build/fuzz_tracker.log" || true
exit $status

#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the fuzzers with clang and runs each for a while, seeded from the
# test fixtures. Usage: fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]
set -eu
build=${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS]}
seconds=${2:-120}
source=$(cd "$(dirname "$0")/.." && pwd)
data=$source/tests/data/plist
strings_targets="base64 hex percent json csv html alias_record"

cmake -S "$source" -B "$build" -DCORVANE_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j 4 --target fuzz_plist_xml fuzz_plist_binary fuzz_plist_openstep fuzz_keyed_archive \
    fuzz_tracker fuzz_vcard $(for target in $strings_targets; do printf 'fuzz_%s ' "$target"; done)

status=0
# Runs one target on its corpus; a crash, a hang or a broken check fails the run.
run() {
    name=$1 corpus=$2
    shift 2
    echo "== $name, $seconds s"
    "$build/bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/$name-" "$@" "$corpus" >"$build/$name.log" 2>&1 || status=1
    grep -E '^Done|ERROR|invariant|Timeout|input units' "$build/$name.log" || true
}

mkdir -p "$build/corpus/xml" "$build/corpus/binary" "$build/corpus/openstep" "$build/corpus/archive"
for file in "$data"/xml/*.plist "$data"/invalid/xml-*; do cp "$file" "$build/corpus/xml/"; done
for file in "$data"/binary/*.bplist "$data"/invalid/bplist-*; do cp "$file" "$build/corpus/binary/"; done
for file in "$data"/openstep/*.plist "$data"/invalid/openstep-*; do cp "$file" "$build/corpus/openstep/"; done
for file in "$data"/binary/*keyed*.bplist; do cp "$file" "$build/corpus/archive/"; done
for target in xml binary openstep; do
    run "fuzz_plist_$target" "$build/corpus/$target" -max_len=16384
done
run fuzz_keyed_archive "$build/corpus/archive" -max_len=16384

# The call tracker, seeded with the Skype lines of the session transcripts and
# the simulator's scenarios; long lines are let in, so a slow one times out.
# Its system-log lines (dropped records) would flood the output.
mkdir -p "$build/corpus/tracker"
for file in "$source"/tests/data/skype/*.txt "$source"/tools/scenarios/*.txt; do
    sed -n 's/^\(<-\|=>\|answer\|spoof\) //p' "$file" \
        > "$build/corpus/tracker/$(basename "$(dirname "$file")")-$(basename "$file")"
done
run fuzz_tracker "$build/corpus/tracker" -max_len=65536 -close_fd_mask=2 -dict="$source/fuzz/tracker.dict"

# The string library's readers, seeded from fuzz/seeds and the JSON test suite.
for target in $strings_targets; do
    mkdir -p "$build/corpus/$target"
    if [ "$target" = json ]; then
        cp "$source"/tests/data/json/JSONTestSuite/*.json "$build/corpus/json/"
    else
        cp "$source/fuzz/seeds/$target"/* "$build/corpus/$target/"
    fi
    run "fuzz_$target" "$build/corpus/$target" -max_len=16384
done
# The vCard reader, seeded with the real exports; files up to 64 kB.
mkdir -p "$build/corpus/vcard"
cp "$source"/tests/data/vcard/*.vcf "$build/corpus/vcard/"
run fuzz_vcard "$build/corpus/vcard" -max_len=65536 -dict="$source/fuzz/vcard.dict"
exit $status

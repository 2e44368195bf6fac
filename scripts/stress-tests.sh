#!/usr/bin/env bash
# Runs the whole test suite N times in a row on a machine kept busy: ctest runs
# twice as many suites at once as there are cores, beside a CPU load of one busy
# loop per core that this script starts and stops itself. Exits non-zero when a
# run failed, naming the suites that failed.
#
# Usage: scripts/stress-tests.sh N
# CORVANE_STRESS_CORES=C counts C cores instead of nproc (a shared machine).
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 N   (N runs of the whole suite)" >&2
    exit 2
fi
cores="${CORVANE_STRESS_CORES:-$(nproc)}"
if ! [[ "$cores" =~ ^[1-9][0-9]*$ ]]; then
    echo "$0: CORVANE_STRESS_CORES must be a positive number" >&2
    exit 2
fi

./scripts/install-deps.sh
./scripts/build.sh test

logs="build/test/stress"
mkdir -p "$logs"

load=()
stop_load() {
    if [ ${#load[@]} -gt 0 ]; then
        kill "${load[@]}" 2>/dev/null || true
        wait "${load[@]}" 2>/dev/null || true
    fi
    load=()
}
trap stop_load EXIT
trap 'exit 130' INT TERM
for ((i = 0; i < cores; i++)); do
    ( while :; do :; done ) &
    load+=("$!")
done

echo "stress: $runs run(s), ctest -j $((2 * cores)) beside $cores busy loop(s); logs in $logs/"
failed_runs=0
declare -A failures=()
for ((run = 1; run <= runs; run++)); do
    log="$logs/run-$run.log"
    if ctest --test-dir build/test --output-on-failure -j "$((2 * cores))" >"$log" 2>&1; then
        echo "run $run: passed"
        continue
    fi
    failed_runs=$((failed_runs + 1))
    # ctest lists them after "The following tests FAILED:" as "  N - name (Failed)".
    suites=$(sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p')
    echo "run $run: FAILED: ${suites:-see $log}"
    for suite in $suites; do
        failures[$suite]=$((${failures[$suite]:-0} + 1))
    done
done
stop_load

if [ "$failed_runs" -eq 0 ]; then
    echo "stress: all $runs run(s) passed"
    exit 0
fi
echo "stress: $failed_runs of $runs run(s) failed"
for suite in "${!failures[@]}"; do
    echo "  $suite failed in ${failures[$suite]} run(s)"
done
exit 1

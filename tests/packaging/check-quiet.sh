#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a validator and fails when it fails or has anything to say: a warning
# or a hint is a fault to mend, not noise to get used to.
set -uo pipefail
output="$("$@" 2>&1)"
status=$?
if [ -n "$output" ]; then
    printf '%s\n' "$output"
fi
if [ "$status" -ne 0 ] || [ -n "$output" ]; then
    echo "check-quiet: '$*' exited $status with the output above" >&2
    exit 1
fi
echo "check-quiet: $1: no findings"

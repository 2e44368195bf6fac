#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Formats each man page with groff's warnings on; any warning fails.
set -euo pipefail
failed=0
for page in "$@"; do
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
    if [ -n "$warnings" ]; then
        printf '%s:\n%s\n' "$page" "$warnings" >&2
        failed=1
    else
        echo "check-man-pages: $(basename "$page"): no warnings"
    fi
done
exit "$failed"

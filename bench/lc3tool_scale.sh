#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# lc3tool on large inputs: `build` of a source with many classes (one key each) and `dump` of
# the result. The processor time should grow about in proportion to the count (n log n at
# worst): compare the counts given. The wall time of build includes flushing the output file
# to the disk before it replaces the old one.
set -euo pipefail
exe=${1:-build/default/bin/lc3tool}
shift || true
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(8000 16000 32000 65000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TIMEFORMAT='%R %U %S'
for n in "${counts[@]}"; do
  awk -v n="$n" 'BEGIN { print "language 1033"; for (i = 0; i < n; i++) printf "[class TC%d]\nc%d-Caption = text %d\n", i, i, i }' \
    >"$work/s.lang"
  read -r bw bu bs < <({ time "$exe" build "$work/s.lang" -o "$work/s.lc3" >/dev/null; } 2>&1)
  read -r dw du ds < <({ time "$exe" dump "$work/s.lc3" >/dev/null; } 2>&1)
  printf '%6d classes: build %6.3f s processor (%6.3f s wall), dump %6.3f s processor, file %d KiB\n' "$n" \
    "$(awk -v a="$bu" -v b="$bs" 'BEGIN { print a + b }')" "$bw" "$(awk -v a="$du" -v b="$ds" 'BEGIN { print a + b }')" $(($(stat -c %s "$work/s.lc3") / 1024))
done

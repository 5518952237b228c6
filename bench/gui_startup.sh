#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cold start of the demo window, offscreen: the time from starting the program until its main
# window has been shown (it exits right then), over several runs; and its peak memory.
set -euo pipefail
exe=${1:-build/default/bin/zatconfig}
runs=${RUNS:-21}
export QT_QPA_PLATFORM=offscreen
times=()
for ((i = 0; i < runs; i++)); do
  t0=$(date +%s%N)
  "$exe" --demo --exit-when-shown >/dev/null 2>&1
  t1=$(date +%s%N)
  times+=($(((t1 - t0) / 1000)))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
echo "cold start to first shown window: median $((median / 1000)).$(((median % 1000) / 100)) ms over $runs runs"
if [[ -x /usr/bin/time ]]; then
  peak=$(/usr/bin/time -f '%M' "$exe" --demo --exit-when-shown 2>&1 >/dev/null | tail -n 1)
  echo "peak memory (max RSS): $((peak / 1024)) MB"
fi

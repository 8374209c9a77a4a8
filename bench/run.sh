#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every benchmark program in the given directory; each prints its own
# ratios against the baseline it measures in the same run, and appends its
# figures to the file that QUOR_BENCH_RESULTS names. Without that variable the
# figures go to a file of this script's own, and the run ends on the table of
# every figure beside its goal (bench/summary.py); with it, the caller prints
# the table once everything is measured (make bench, after the Wine figures).
set -euo pipefail
dir=$1
shift || true
own_results=""
if [[ -z ${QUOR_BENCH_RESULTS:-} ]]; then
  own_results=$(mktemp /tmp/quor-bench-results.XXXXXX)
  trap 'rm -f "$own_results"' EXIT
  export QUOR_BENCH_RESULTS=$own_results
fi
for program in "$dir"/quor_*_bench; do
  echo "== $(basename "$program")"
  if [[ $(basename "$program") == quor_download_bench ]]; then
    # Paced by the download's own rhythm, each case sets its runs itself; in
    # order, the long download runs first and meets the process's baseline.
    "$program" --benchmark_report_aggregates_only=true "$@"
    continue
  fi
  # Interleaved repetitions keep a drifting machine from favouring one side.
  "$program" --benchmark_min_time=0.2 --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true "$@"
done
if [[ -n $own_results ]]; then
  python3 "$(dirname "$0")/summary.py" "$own_results"
fi

#!/usr/bin/env bash
# Runs the extraction benchmark (bench_extract) five times and prints, for
# each pair of program and yardstick, the ratio of their times in every run
# and its minimum, median and maximum.
#   bench/extract.sh [build folder, default build/dev] [runs, default 5]
set -euo pipefail
build=${1:-build/dev}
runs=${2:-5}
exe="$build/bench/bench_extract"
[ -x "$exe" ] || { echo "no $exe: build the benchmarks first" >&2; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$exe" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=false \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null
# One line per repetition: "<name> <ratio>", in the order of the report.
awk -F'"' '
  /"run_name":/ { name = $4 }
  /"run_type":/ { single = ($4 == "iteration") }
  /"ratio":/ && single { v = $3; gsub(/[:, ]/, "", v); print name, v }
' "$out" | sort -s -k1,1 | awk '
  function report(   i, j, t, line) {
    if (n == 0) return
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
    line = sprintf("%-45s runs:", cur)
    for (i = 1; i <= n; i++) line = line sprintf(" %.2f", seen[i])
    printf "%s  min %.2f  median %.2f  max %.2f\n", line, r[1], (n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2), r[n]
  }
  $1 != cur { report(); cur = $1; n = 0 }
  { n++; r[n] = $2 + 0; seen[n] = $2 + 0 }
  END { report() }
'

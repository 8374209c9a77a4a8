#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# registry_vs_wine.sh POSIX_BIN WIN32_BIN: runs the registry timing program of
# the POSIX build on a registry file of its own, and the same program of the
# i686 Windows build under 32-bit Wine in a new, temporary prefix; prints both
# sets of figures and the ratio ours / Wine (at most 1 where ours is as fast).
# With QUOR_BENCH_RESULTS naming a file, each ratio is appended to it as the
# benchmark programs append theirs (bench/ratio_reporter.h).
set -euo pipefail
posix_bin=$1
win32_bin=$2
boot_seconds=120  # a fresh prefix boots in about 10 s
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32

scratch=$(mktemp -d /tmp/quor-regtime.XXXXXX)
export WINEPREFIX=$scratch/wine
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

QUOR_REGISTRY_FILE=$scratch/registry.db "$posix_bin/quor_registry_timing" >"$scratch/ours.txt"

mkdir "$WINEPREFIX"
if ! timeout "$boot_seconds" wineboot -i >"$scratch/boot.log" 2>&1; then
  echo "registry_vs_wine: wineboot failed: $(tail -n 1 "$scratch/boot.log")" >&2
  exit 1
fi
timeout "$boot_seconds" wineserver -w
timeout 300 wine "$win32_bin/quor_registry_timing.exe" | tr -d '\r' >"$scratch/wine.txt"

echo "== registry through CRegKey: ours (POSIX, SQLite file) against Wine's registry (i686 build)"
awk 'FNR == NR { ours[$1] = $2; next }
     FNR == 1 { printf "  %-12s %12s %12s %12s\n", "case", "ours", "wine", "ours/wine" }
     { unit = ($1 ~ /_ms$/) ? "ms" : "us"
       printf "  %-12s %9.3f %s %9.3f %s %12.2f\n", $1, ours[$1], unit, $2, unit, ours[$1] / $2 }' \
  "$scratch/ours.txt" "$scratch/wine.txt"
if [[ -n ${QUOR_BENCH_RESULTS:-} ]]; then
  awk 'BEGIN { name["set_us"] = "SetValue"; name["get_us"] = "GetValue"; name["enum1000_ms"] = "Enumerate1000" }
       FNR == NR { ours[$1] = $2; next }
       ($1 in name) && $2 > 0 { printf "registry_vs_wine\t%s (ours/Wine)\t%.6g\tours/Wine\n", name[$1], ours[$1] / $2 }' \
    "$scratch/ours.txt" "$scratch/wine.txt" >>"$QUOR_BENCH_RESULTS"
fi

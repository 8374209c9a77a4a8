#!/usr/bin/env bash
# wine-ctest.sh [JOBS]: runs the Windows build's tests under Wine, once the
# i686 build (preset mingw32) is built. Every Wine run has a temporary
# WINEPREFIX of its own, removed afterwards.
#
# The i686 build is the product: wherever this machine starts a 32-bit Windows
# program, its whole suite runs under 32-bit Wine. A kernel built without
# 32-bit support cannot start Wine's 32-bit loader at all; there the i686
# build gets what runs on the host (the export check of quor.dll), and the same
# suite is built from preset mingw64 and run under 64-bit Wine, so that our
# code still meets Wine's loader, resources and libraries. Only the pointer
# size differs between the two: LONG, ULONG and DWORD are 32-bit on both.
#
# WIN32_DIR and WIN64_DIR name build directories other than the presets' own.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
win32_dir=${WIN32_DIR:-build/mingw32}
win64_dir=${WIN64_DIR:-build/mingw64}
boot_seconds=120  # a fresh prefix boots in about 10 s
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX WINEARCH

scratch=$(mktemp -d /tmp/quor-wine.XXXXXX)
prefixes=()
cleanup() {
  for prefix in "${prefixes[@]}"; do WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# use_prefix ARCH: points Wine at a new, empty prefix of that architecture.
use_prefix() {
  WINEARCH=$1 WINEPREFIX=$scratch/$1
  mkdir "$WINEPREFIX"
  prefixes+=("$WINEPREFIX")
}

# boot_prefix LOADER: builds the prefix's Windows tree and waits until the
# programs that booting starts have settled; prints Wine's last word on failure.
boot_prefix() {
  local out
  if ! out=$(timeout "$boot_seconds" "$1" wineboot -i 2>&1); then
    printf '%s\n' "${out:-wineboot gave up after ${boot_seconds} s}" | sed '/^$/d' | tail -n 1
    return 1
  fi
  timeout "$boot_seconds" wineserver -w || { echo "the new prefix did not settle within ${boot_seconds} s"; return 1; }
}

# The probe is a program without any of our code, so that a fault of ours
# never reads as a machine that cannot run 32-bit programs.
printf 'int main(void) { return 7; }\n' >"$scratch/probe.c"
i686-w64-mingw32-gcc-posix -o "$scratch/probe.exe" "$scratch/probe.c"

# runs_win32: whether a 32-bit Windows program starts here and exits as it
# should, tried in the prefix that the suite then uses. Prints why not.
runs_win32() {
  boot_prefix wine || return 1
  local status=0
  timeout 60 wine "$scratch/probe.exe" >/dev/null 2>&1 || status=$?
  if [ "$status" -ne 7 ]; then echo "a 32-bit test program exited with $status, not 7"; return 1; fi
}

use_prefix win32
if why=$(runs_win32); then
  ctest --preset mingw32 --test-dir "$win32_dir" -j "$jobs"
  exit
fi
echo "wine-ctest: this machine cannot start 32-bit Windows programs ($why); the i686 build gets its" \
     "export check only, and the suite runs from preset mingw64 under 64-bit Wine"
ctest --preset mingw32 --test-dir "$win32_dir" -R '^quor_exports$'

cmake --preset mingw64 -B "$win64_dir"
cmake --build "$win64_dir" -j "$jobs"
# The loader that the build's tests run under: the toolchain looked it up.
wine64=$(sed -n 's/^QUOR_WINE64:FILEPATH=//p' "$win64_dir/CMakeCache.txt")
case $wine64 in ''|*-NOTFOUND) wine64=wine64 ;; esac
use_prefix win64
if ! why=$(boot_prefix "$wine64"); then
  echo "wine-ctest: 64-bit Wine does not boot a prefix either ($why)" >&2
  exit 1
fi
ctest --preset mingw64 --test-dir "$win64_dir" -j "$jobs"

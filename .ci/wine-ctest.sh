#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# wine-ctest.sh [JOBS]: builds both Windows builds and runs the whole test
# suite of each under Wine:
#   - the i686 build (preset mingw32), the product, under 32-bit Wine;
#   - the x86_64 build (preset mingw64) under 64-bit Wine.
# Each runs in a temporary WINEPREFIX of its own architecture (a 32-bit prefix
# for the first, a 64-bit one for the second), removed afterwards. The two
# differ only in the pointer size: handles and the download's context widen,
# LONG, ULONG and DWORD stay 32-bit on both. Every test has a time limit, and so
# has every boot of a prefix. Ends with one line per build and fails if either
# suite failed.
#
# A kernel built without 32-bit support cannot start Wine's 32-bit loader at
# all; there the i686 build gets what runs on the host (the export check of
# quor.dll), says so, and the x86_64 suite still runs in full.
#
# WIN32_DIR and WIN64_DIR name build directories other than the presets' own.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
win32_dir=${WIN32_DIR:-build/mingw32}
win64_dir=${WIN64_DIR:-build/mingw64}
boot_seconds=120  # a fresh prefix boots in about 10 s
test_seconds=300  # one test program under Wine, the slowest well below this
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX WINEARCH

scratch=$(mktemp -d /tmp/quor-wine.XXXXXX)
prefixes=()
cleanup() {
  for prefix in "${prefixes[@]}"; do WINEPREFIX=$prefix timeout 30 wineserver -k 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# build PRESET DIR: configures DIR from the preset (where DIR is not the
# preset's own folder too) and builds it.
build() {
  cmake --preset "$1" -B "$2" >/dev/null
  cmake --build "$2" -j "$jobs"
}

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

# suite DIR [CTEST ARGS...]: the build's tests in its own folder, in the
# current prefix. (`ctest --preset` would take the preset's folder whatever
# --test-dir says, so the suite runs from plain ctest with the preset's settings.)
# Each test of a program is an entry of its own: ctest first runs each
# program that the build has changed under Wine to list its tests, in this
# prefix, then every test as a process of its own.
suite() {
  local dir=$1
  shift
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --no-tests=error --timeout "$test_seconds" "$@")
}

build mingw32 "$win32_dir"
build mingw64 "$win64_dir"
# The loader that the x86_64 build's tests run under: its toolchain looked it up.
wine64=$(sed -n 's/^QUOR_WINE64:FILEPATH=//p' "$win64_dir/CMakeCache.txt")
case $wine64 in '' | *-NOTFOUND) wine64=wine64 ;; esac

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
  if [ "$status" -ne 7 ]; then
    echo "a 32-bit test program exited with $status, not 7"
    return 1
  fi
}

failed=0
use_prefix win32
if why=$(runs_win32); then
  if suite "$win32_dir"; then result32="passed"; else result32="FAILED"; failed=1; fi
else
  echo "wine-ctest: this machine cannot start 32-bit Windows programs ($why)"
  # The test programs list their tests by running under Wine: not here.
  if QUOR_SKIP_DISCOVERY=1 suite "$win32_dir" -R '^quor_exports$'; then
    result32="suite not run: no 32-bit Wine here ($why); export check passed"
  else
    result32="FAILED (export check; no 32-bit Wine here)"
    failed=1
  fi
fi

use_prefix win64
if why=$(boot_prefix "$wine64"); then
  if suite "$win64_dir"; then result64="passed"; else result64="FAILED"; failed=1; fi
else
  result64="FAILED: 64-bit Wine does not boot a prefix ($why)"
  failed=1
fi

echo "wine-ctest: i686 build ($win32_dir) under 32-bit Wine: $result32"
echo "wine-ctest: x86_64 build ($win64_dir) under 64-bit Wine: $result64"
exit "$failed"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build and its tests need, only those that are
# missing; safe to run again. Needs root (or sudo) on a Debian machine.
#   .ci/install-deps.sh [GROUP...]   GROUP: build tests format windows fuzz package bench;
#                                    none: every group that make test needs (bench is not one)
set -euo pipefail
declare -A groups
# The library and the tool: a C++ compiler, CMake, libcurl, SQLite, CLI11.
groups[build]="cmake ninja-build g++ make libcli11-dev libcurl4-openssl-dev libsqlite3-dev python3 pkgconf"
# The tests and benchmarks that the presets build, and the real web server
# that the tool's resume checks run against.
groups[tests]="googletest libgtest-dev libbenchmark-dev nginx"
groups[format]="clang-format clang-tidy"
# Both Windows builds and Wine of each width (wine takes wine32 or wine64, not
# necessarily both); llvm and lld make quor.lib (llvm-dlltool) and the MSVC-ABI
# host of the C interface (clang, lld-link).
groups[windows]="g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386
                 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 clang llvm lld"
groups[fuzz]="clang libclang-rt-14-dev"  # fuzz/: clang with libFuzzer and its sanitizer runtimes
# make package: dpkg-shlibdeps and dpkg-gensymbols for the packages' dependency
# information, lintian to check them.
groups[package]="dpkg-dev lintian"
# make bench beyond the build: the web server that serves the full-speed
# download on loopback, the client it is measured against, and GNU time for
# the peak memory of each.
groups[bench]="nginx curl time"
chosen=("$@")
[ ${#chosen[@]} -eq 0 ] && chosen=(build tests format windows fuzz package)
packages=()
for group in "${chosen[@]}"; do
  [ -n "${groups[$group]+set}" ] || { echo "install-deps: no group $group" >&2; exit 2; }
  read -r -a members <<< "$(echo ${groups[$group]})"
  packages+=("${members[@]}")
done
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then missing+=("$p"); fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

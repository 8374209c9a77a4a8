# SPDX-License-Identifier: MIT
# The README's commands. Each installs what it needs on a fresh Debian machine.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: all deps test test-asan test-soak test-tsan test-clang tidy test-release test-windows test-fuzz format-check format demo bench package clean

all: test

deps:
	@bash .ci/install-deps.sh

# Every gate: sanitizers, the whole system at once, threads, formatting, the
# release package, the Windows build under Wine, and each fuzz target for a minute.
FUZZ_SECONDS ?= 60
test: deps test-asan test-soak test-tsan test-clang tidy test-fuzz format-check test-release test-windows

test-asan: deps
	cmake --preset debug-asan
	cmake --build --preset debug-asan -j $(JOBS)
	ctest --preset debug-asan -j $(JOBS)

# Downloads, RIFF files, log lines and registry changes at once under the
# address sanitizer for SOAK_SECONDS; it reports whatever was lost or leaked.
SOAK_SECONDS ?= 60
test-soak: deps
	cmake --preset debug-asan
	cmake --build --preset debug-asan -j $(JOBS) --target quor_soak_tests
	QUOR_SOAK_SECONDS=$(SOAK_SECONDS) ctest --preset soak

test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

# The POSIX suite built with clang as well (the compiler of the fuzz leg), so
# that both compilers keep the code free of warnings.
test-clang: deps
	cmake --preset clang
	cmake --build --preset clang -j $(JOBS)
	ctest --preset clang -j $(JOBS)

# clang-tidy over the library's sources with the checks of .clang-tidy, every
# finding an error; it reads the clang preset's compile commands.
tidy: deps
	cmake --preset clang
	find streams riff internet log system platform c_interface module -name '*.cpp' | \
	  xargs -P $(JOBS) -n 8 clang-tidy -p build/clang --quiet
	@echo "clang-tidy: the library's sources are clean"

test-release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	ctest --preset release -j $(JOBS)

# Both Windows builds, each with its whole suite under Wine: the i686 build (the
# product) under 32-bit Wine and the x86_64 build under 64-bit Wine, each in a
# temporary prefix of its own (.ci/wine-ctest.sh builds them and reports each).
test-windows: deps
	bash .ci/wine-ctest.sh $(JOBS)

# The Debian packages of the POSIX release build, libquor1, libquor-dev and
# quor-tools, in build/release/packages/, each checked by lintian (an error or
# a warning fails); the last three lines name them. Installs only what the
# release build and packaging need.
package:
	@bash .ci/install-deps.sh build tests package
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target quor quor_tool
	cmake -DQUOR_BUILD_DIR="$(CURDIR)/build/release" -DQUOR_LINTIAN=ON -P packaging/debian/build_packages.cmake

test-fuzz: deps
	bash fuzz/run.sh pe_resources_fuzz $(FUZZ_SECONDS)
	bash fuzz/run.sh riff_fuzz $(FUZZ_SECONDS)
	bash fuzz/run.sh version_info_fuzz $(FUZZ_SECONDS)
	bash fuzz/run.sh path_strings_fuzz $(FUZZ_SECONDS)
	bash fuzz/run.sh pe_image_fuzz $(FUZZ_SECONDS)

format-check: deps
	bash .ci/format-check.sh

format:
	find platform module streams riff internet log system c_interface tools tests bench fuzz -type f \
	  \( -name '*.cpp' -o -name '*.c' -o -name '*.h' \) | xargs clang-format -i

# The library's typical run, end to end and offline: quor demo writes a WAV
# tone, serves it on loopback, downloads, walks and loops it, logs the run and
# keeps two registry values, all in a new folder that it names (DEMO_DIR= to
# choose one).
DEMO_DIR ?=
demo: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target quor_tool
	build/release/bin/quor demo $(if $(DEMO_DIR),--dir "$(DEMO_DIR)")

# Every benchmark, then quor get against curl with nginx, then the registry
# against Wine's, then one table of every figure beside its goal
# (bench/goals.tsv); the table is printed even when the download or Wine run
# fails, and the exit status then says so.
BENCH_RESULTS := $(CURDIR)/build/release/bench-results.tsv
bench: deps
	@bash .ci/install-deps.sh bench
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	rm -f $(BENCH_RESULTS)
	QUOR_BENCH_RESULTS=$(BENCH_RESULTS) bash bench/run.sh build/release/bin
	cmake --preset mingw32 -DQUOR_BUILD_REGISTRY_TIMING=ON
	cmake --build --preset mingw32 -j $(JOBS) --target quor_registry_timing
	status=0; QUOR_BENCH_RESULTS=$(BENCH_RESULTS) python3 bench/get_vs_curl.py build/release/bin/quor || status=$$?; \
	  QUOR_BENCH_RESULTS=$(BENCH_RESULTS) bash bench/registry_vs_wine.sh build/release/bin build/mingw32/bin \
	  || status=$$?; python3 bench/summary.py $(BENCH_RESULTS); exit $$status

clean:
	rm -rf build

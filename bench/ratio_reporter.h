// SPDX-License-Identifier: MIT
// Runs the registered benchmarks and prints, after Google Benchmark's own
// table, the speed of each "<case>/quor" benchmark relative to its
// "<case>/plain" (or "<case>/plain-<what>") baseline measured in the same run (higher is better; 1.00
// means as fast as the baseline). Run with repetitions and random
// interleaving, the median of each case is compared.
//
// When QUOR_BENCH_RESULTS names a file, every ratio and every figure given to
// Record is appended to it as one tab-separated line: program, case, value,
// unit. bench/summary.py sets them beside their goals (bench/goals.tsv).
#pragma once

#include <functional>
#include <map>
#include <string>

namespace quor::bench {

// Nanoseconds per iteration of each case, by benchmark name.
using CaseTimes = std::map<std::string, double>;

// Runs the benchmarks, prints the ratios, then hands every case's time to
// `extra` for figures of the program's own.
int RunWithRatios(int argc, char** argv, const std::function<void(const CaseTimes&)>& extra = {});

// Appends one figure of the running program to the results file, if one is
// named; `unit` says what the value counts ("ms", "KiB", ...).
void Record(const std::string& caseName, double value, const char* unit);

}  // namespace quor::bench

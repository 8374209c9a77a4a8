// SPDX-License-Identifier: MIT
#include "bench/ratio_reporter.h"

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace quor::bench {
namespace {

std::string g_program = "bench";  // the running program's file name, for the results file

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: a log or a pipe gets plain text.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the case; a single run stands alone.
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const std::string name = run.run_name.str();
            // Times come in each benchmark's display unit; the table is in nanoseconds.
            const double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") m_nsPerIteration[name] = ns;
                m_hasMedian[name] = true;
            } else if (!m_hasMedian[name]) {
                m_nsPerIteration[name] = ns;
            }
        }
    }

    // Each baseline "<case>/plain" or "<case>/plain-<what>" is set against
    // "<case>/quor", with the same arguments after it.
    void PrintRatios() const {
        std::printf("\n%-52s %12s %12s %8s\n", "case (baseline)", "baseline ns", "quor ns", "ratio");
        for (const auto& [name, plainTime] : m_nsPerIteration) {
            const auto at = name.find("/plain");
            if (at == std::string::npos) continue;
            const auto segmentEnd = name.find('/', at + 1);
            const std::string baseline =
                name.substr(at + 6, segmentEnd == std::string::npos ? std::string::npos : segmentEnd - at - 6);
            std::string quorName = name;
            quorName.replace(at, (segmentEnd == std::string::npos ? name.size() : segmentEnd) - at, "/quor");
            const auto quor = m_nsPerIteration.find(quorName);
            if (quor == m_nsPerIteration.end()) continue;
            std::string label = quorName;
            label.erase(at, 5);
            if (!baseline.empty()) label += " (" + baseline.substr(1) + ")";
            std::printf("%-52s %12.1f %12.1f %8.2f\n", label.c_str(), plainTime, quor->second,
                        plainTime / quor->second);
            // A ceiling or a goal standing in as the baseline is no measurement
            // of its own: such a program records its figures itself.
            if (baseline != "-ceiling" && baseline != "-goal") Record(label, plainTime / quor->second, "ratio");
        }
    }

    const CaseTimes& Times() const { return m_nsPerIteration; }

private:
    CaseTimes m_nsPerIteration;  // nanoseconds per iteration, by case
    std::map<std::string, bool> m_hasMedian;
};

}  // namespace

void Record(const std::string& caseName, double value, const char* unit) {
    const char* path = std::getenv("QUOR_BENCH_RESULTS");
    if (path == nullptr || *path == '\0') return;
    FILE* results = std::fopen(path, "a");
    if (results == nullptr) {
        std::fprintf(stderr, "%s: cannot append to %s\n", g_program.c_str(), path);
        return;
    }
    std::fprintf(results, "%s\t%s\t%.6g\t%s\n", g_program.c_str(), caseName.c_str(), value, unit);
    if (std::fclose(results) != 0) std::fprintf(stderr, "%s: cannot write to %s\n", g_program.c_str(), path);
}

int RunWithRatios(int argc, char** argv, const std::function<void(const CaseTimes&)>& extra) {
    if (argc > 0) {
        const std::string path = argv[0];
        g_program = path.substr(path.find_last_of("/\\") + 1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    if (extra) extra(reporter.Times());
    benchmark::Shutdown();
    return 0;
}

}  // namespace quor::bench

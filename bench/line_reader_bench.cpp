// SPDX-License-Identifier: MIT
// The line reader over a 50 MB text file (lines of 20 to 200 characters), on a
// file stream and on a memory stream, against std::getline on an ifstream and
// against fgets, in the same run. The allocations made per line are counted
// (the reader must make none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "module/quor.h"

namespace {
// Counts every call of the replaced global operator new in the process, from any thread and any
// library. Relaxed order is enough because only the totals are read.
std::atomic<long> g_allocations{0};
}

// Counts the allocation, then takes the memory from malloc. A size of 0 asks for 1 byte so that a
// non-null pointer comes back, and a failure throws bad_alloc, as the standard operator does.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Both deletes free with free, since every counted allocation came from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// That is 52428800 bytes; the text ends a little past this, because the last line is finished
// whole.
constexpr size_t kTextBytes = 50u << 20;

const std::string& TextFile() {
    static const std::string path = [] {
        const auto dir = std::filesystem::temp_directory_path() / "quor-bench";
        std::filesystem::create_directories(dir);
        const std::string p = (dir / "lines.txt").string();
        std::string text;
        // The last line adds at most 202 bytes past kTextBytes, so 256 spare bytes keep the string
        // from growing again.
        text.reserve(kTextBytes + 256);
        // A linear congruential step with a fixed seed, so every run writes the same text. Line
        // lengths run from 20 + 0 to 20 + 180, that is 20 to 200 characters, each followed by CR
        // LF.
        uint32_t seed = 7;
        while (text.size() < kTextBytes) {
            seed = seed * 1664525u + 1013904223u;
            const size_t length = 20 + (seed >> 8) % 181;
            for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + (i + seed) % 26));
            text += "\r\n";
        }
        std::ofstream(p, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        return p;
    }();
    return path;
}

std::vector<unsigned char>& TextBytes() {
    // The whole file is loaded once; the memory stream reads it, and every case uses its size for
    // the bytes processed.
    static std::vector<unsigned char> bytes = [] {
        std::ifstream in(TextFile(), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// The most allocations per line that a run of each reader case made.
std::map<std::string, double> g_allocationsPerLine;

// One iteration reads the whole text; per-line figures come from the counters.
void ReadAllLines(benchmark::State& state, CRefObj& stream, const char* reader) {
    // 4097 bytes against the 4096 passed to ReadNextString; the longest line is 200 characters.
    std::vector<char> line(4097);
    long lines = 0;
    long allocations = 0;
    for (auto _ : state) {
        stream.Seek(0, SEEK_SET);
        // Only the reading loop is counted; the Seek before it stays outside. lines and
        // allocations add up over all iterations, so perLine is a ratio of the totals.
        const long before = g_allocations.load();
        while (stream.ReadNextString(line.data(), 4096) > 0) ++lines;
        allocations += g_allocations.load() - before;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TextBytes().size()));
    const double perLine = lines ? double(allocations) / double(lines) : 0.0;
    state.counters["allocs_per_line"] = perLine;
    // The first use of a name inserts 0.0; later runs keep the larger figure, so repetitions
    // report their worst.
    double& most = g_allocationsPerLine[reader];
    most = std::max(most, perLine);
}

void LinesFileQuor(benchmark::State& state) {
    CFileObj stream;
    if (!stream.Open(TextFile().c_str(), 0, 0)) state.SkipWithError("open failed");
    ReadAllLines(state, stream, "Lines/File");
}

void LinesMemoryQuor(benchmark::State& state) {
    CMemObj stream;
    // Opened over the shared bytes loaded by TextBytes.
    stream.Open(TextBytes().data(), static_cast<ULONG>(TextBytes().size()));
    ReadAllLines(state, stream, "Lines/Memory");
}

void LinesGetline(benchmark::State& state) {
    std::string line;
    for (auto _ : state) {
        // A new ifstream each iteration, so opening the file is inside the timing. getline splits
        // at LF and leaves each line's CR in place.
        std::ifstream in(TextFile(), std::ios::binary);
        while (std::getline(in, line)) benchmark::DoNotOptimize(line.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TextBytes().size()));
}

void LinesFgets(benchmark::State& state) {
    std::vector<char> line(4097);
    for (auto _ : state) {
        FILE* file = std::fopen(TextFile().c_str(), "rb");
        while (std::fgets(line.data(), 4097, file) != nullptr) benchmark::DoNotOptimize(line.data());
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TextBytes().size()));
}

BENCHMARK(LinesGetline)->Name("Lines/File/plain-getline")->Unit(benchmark::kMillisecond);
BENCHMARK(LinesFgets)->Name("Lines/File/plain-fgets")->Unit(benchmark::kMillisecond);
BENCHMARK(LinesFileQuor)->Name("Lines/File/quor")->Unit(benchmark::kMillisecond);
// The Memory group's plain cases run the same functions as the File group, reading the file from
// disk.
BENCHMARK(LinesGetline)->Name("Lines/Memory/plain-getline")->Unit(benchmark::kMillisecond);
BENCHMARK(LinesFgets)->Name("Lines/Memory/plain-fgets")->Unit(benchmark::kMillisecond);
BENCHMARK(LinesMemoryQuor)->Name("Lines/Memory/quor")->Unit(benchmark::kMillisecond);

void PrintAllocations(const quor::bench::CaseTimes&) {
    // The map prints in the order of its keys, "Lines/File" before "Lines/Memory".
    std::printf("\n%-24s %24s\n", "line reader", "allocations per line");
    for (const auto& [name, perLine] : g_allocationsPerLine) {
        std::printf("%-24s %24.4f\n", name.c_str(), perLine);
        quor::bench::Record(name + ", allocations per line", perLine, "allocations");
    }
}

}  // namespace

int main(int argc, char** argv) { return quor::bench::RunWithRatios(argc, argv, PrintAllocations); }

// SPDX-License-Identifier: MIT
// File stream Read and Write against the runtime's fread and fwrite+fflush on
// the same file, in 64 KiB and in 64-byte pieces: reads and writes over an
// existing file, and writes that make a new file of 32 MiB.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "module/quor.h"

namespace {

constexpr long kFileBytes = 32L << 20;  // read over and over; writes wrap here

std::string BenchFile(const char* name) {
    // Creates the directory on the first call only; the static's initialiser runs once, even when
    // called from several threads.
    static const auto dir = [] {
        auto path = std::filesystem::temp_directory_path() / "quor-bench";
        std::filesystem::create_directories(path);
        return path;
    }();
    return (dir / name).string();
}

// A file of kFileBytes patterned bytes, written once per run.
std::string MakeFile(const char* name) {
    // The patterned bytes are built in memory first and written in one fwrite, so the file is
    // whole before any case opens it.
    const std::string path = BenchFile(name);
    std::vector<char> bytes(static_cast<size_t>(kFileBytes));
    // Byte i holds the low 8 bits of i * 31, so byte 9 is 279 mod 256 = 23.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// Made once per process on first use and shared by Read/quor and Read/plain, so both read the same
// bytes.
const std::string& InputFile() {
    static const std::string path = MakeFile("input.bin");
    return path;
}

void ReadQuor(benchmark::State& state) {
    const long piece = state.range(0);
    std::vector<char> buffer(static_cast<size_t>(piece));
    CFileObj stream;
    // Called on a default stream with the path, 0 and 0; WriteQuor passes 1 as the last argument
    // instead.
    if (!stream.Open(InputFile().c_str(), 0, 0)) state.SkipWithError("open failed");
    for (auto _ : state) {
        // A short read means the end of the file was reached, so the stream goes back to its
        // start. Both piece sizes divide 32 MiB exactly, so the last full read ends at the end,
        // and the next iteration reads nothing and only rewinds.
        if (stream.Read(buffer.data(), piece) != piece) stream.Seek(0, SEEK_SET);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Every iteration counts a full piece, including the one that only rewinds.
    state.SetBytesProcessed(int64_t(state.iterations()) * piece);
}

void ReadPlain(benchmark::State& state) {
    const long piece = state.range(0);
    std::vector<char> buffer(static_cast<size_t>(piece));
    FILE* file = std::fopen(InputFile().c_str(), "rb");
    for (auto _ : state) {
        // The plain case uses the same rule as ReadQuor: a short fread sends the file back to its
        // start.
        if (std::fread(buffer.data(), 1, static_cast<size_t>(piece), file) != static_cast<size_t>(piece))
            std::fseek(file, 0, SEEK_SET);
        benchmark::DoNotOptimize(buffer.data());
    }
    std::fclose(file);
    state.SetBytesProcessed(int64_t(state.iterations()) * piece);
}

// Writes over an existing file, from its start again whenever they reach its end.
void WriteQuor(benchmark::State& state) {
    const long piece = state.range(0);
    std::vector<char> buffer(static_cast<size_t>(piece), 'w');
    // Each writing case has its own file, made once per process, so the two cases never write over
    // each other's bytes.
    static const std::string path = MakeFile("output-quor.bin");
    CFileObj stream;
    if (!stream.Open(path.c_str(), 0, 1)) state.SkipWithError("open failed");
    for (auto _ : state) {
        // Because 64 and 65536 both divide 32 MiB, a write always ends exactly at kFileBytes, so
        // the file never grows past 32 MiB.
        if (stream.Tell() >= kFileBytes) stream.Seek(0, SEEK_SET);
        benchmark::DoNotOptimize(stream.Write(buffer.data(), piece));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * piece);
}

void WritePlain(benchmark::State& state) {
    const long piece = state.range(0);
    std::vector<char> buffer(static_cast<size_t>(piece), 'w');
    static const std::string path = MakeFile("output-plain.bin");
    FILE* file = std::fopen(path.c_str(), "r+b");
    // The position is counted from fwrite's results instead of asked for with ftell; it wraps at
    // kFileBytes as WriteQuor's Tell check does.
    long position = 0;
    for (auto _ : state) {
        if (position >= kFileBytes) {
            std::fseek(file, 0, SEEK_SET);
            position = 0;
        }
        position += static_cast<long>(std::fwrite(buffer.data(), 1, static_cast<size_t>(piece), file));
        // Flushing after each piece makes every fwrite reach the system as its own write call.
        std::fflush(file);
    }
    std::fclose(file);
    state.SetBytesProcessed(int64_t(state.iterations()) * piece);
}

// One iteration writes a new file of kFileBytes and closes it; the file of
// the iteration before is removed and the new one created outside the timing.
void WriteNewQuor(benchmark::State& state) {
    const long piece = state.range(0);
    std::vector<char> buffer(static_cast<size_t>(piece), 'n');
    const std::string path = BenchFile("new-quor.bin");
    for (auto _ : state) {
        // Removing the old file and creating the new one are paused out of the timing; the writes
        // and the Close stay in it.
        state.PauseTiming();
        std::remove(path.c_str());
        CFileObj stream;
        const bool created = stream.Create(path.c_str()) != 0;
        state.ResumeTiming();
        if (!created) {
            state.SkipWithError("create failed");
            break;
        }
        // At 64 KiB a piece this is 33554432 / 65536 = 512 writes a file.
        for (long done = 0; done < kFileBytes; done += piece) stream.Write(buffer.data(), piece);
        stream.Close();
    }
    std::remove(path.c_str());
    // Each iteration counts the whole file of kFileBytes, whatever the piece size.
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}

void WriteNewPlain(benchmark::State& state) {
    const long piece = state.range(0);
    std::vector<char> buffer(static_cast<size_t>(piece), 'n');
    const std::string path = BenchFile("new-plain.bin");
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(path.c_str());
        // Opened with "w+b", which creates the file or empties it.
        FILE* file = std::fopen(path.c_str(), "w+b");
        state.ResumeTiming();
        if (file == nullptr) {
            state.SkipWithError("create failed");
            break;
        }
        for (long done = 0; done < kFileBytes; done += piece) {
            std::fwrite(buffer.data(), 1, static_cast<size_t>(piece), file);
            // A flush after each piece, as in WritePlain.
            std::fflush(file);
        }
        std::fclose(file);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}

BENCHMARK(ReadPlain)->Name("Read/plain")->Arg(64)->Arg(64 << 10);
BENCHMARK(ReadQuor)->Name("Read/quor")->Arg(64)->Arg(64 << 10);
BENCHMARK(WritePlain)->Name("Write/plain")->Arg(64)->Arg(64 << 10);
BENCHMARK(WriteQuor)->Name("Write/quor")->Arg(64)->Arg(64 << 10);
// The WriteNew cases run only with 64 KiB pieces and report in milliseconds, since each iteration
// writes a whole 32 MiB file.
BENCHMARK(WriteNewPlain)->Name("WriteNew/plain")->Arg(64 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteNewQuor)->Name("WriteNew/quor")->Arg(64 << 10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return quor::bench::RunWithRatios(argc, argv); }

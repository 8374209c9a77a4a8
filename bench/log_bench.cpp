// SPDX-License-Identifier: MIT
// Log lines against the runtime's fwrite + fflush of the same three pieces
// (time prefix, text, CR LF) on the same file: plain lines through Log, and
// formatted ones through LogFmt against snprintf and the same writes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/ratio_reporter.h"
#include "module/quor.h"

namespace {

// Every case writes this one file, created afresh when the case starts.
const std::string& LogPath() {
    static const std::string path = [] {
        auto dir = std::filesystem::temp_directory_path() / "quor-bench";
        std::filesystem::create_directories(dir);
        return (dir / "log.txt").string();
    }();
    return path;
}

char g_text[] = "decoder: frame 1234 of stream 2 ready, 4096 bytes";
char g_prefix[] = "12:34:56 [789 mils] : ";  // a prefix of the log's length
char g_lineEnd[] = "\r\n";

void PutPiece(const char* piece, size_t length, FILE* file) {
    std::fwrite(piece, 1, length, file);
    std::fflush(file);
}

void LineQuor(benchmark::State& state) {
    std::string path = LogPath();
    LogInit(path.data());
    for (auto _ : state) Log(g_text);
    LogDeinit();
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void LinePlain(benchmark::State& state) {
    FILE* file = std::fopen(LogPath().c_str(), "w+b");
    if (file == nullptr) state.SkipWithError("create failed");
    for (auto _ : state) {
        if (file == nullptr) break;
        PutPiece(g_prefix, sizeof g_prefix - 1, file);
        PutPiece(g_text, sizeof g_text - 1, file);
        PutPiece(g_lineEnd, 2, file);
    }
    if (file != nullptr) std::fclose(file);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void FormattedQuor(benchmark::State& state) {
    std::string path = LogPath();
    LogInit(path.data());
    int frame = 0;
    for (auto _ : state) LogFmt("decoder: frame %d of stream %d ready, %u bytes", ++frame, 2, 4096u);
    LogDeinit();
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void FormattedPlain(benchmark::State& state) {
    FILE* file = std::fopen(LogPath().c_str(), "w+b");
    if (file == nullptr) state.SkipWithError("create failed");
    int frame = 0;
    char text[2048];
    for (auto _ : state) {
        if (file == nullptr) break;
        const int length =
            std::snprintf(text, sizeof text, "decoder: frame %d of stream %d ready, %u bytes", ++frame, 2, 4096u);
        PutPiece(g_prefix, sizeof g_prefix - 1, file);
        PutPiece(text, size_t(length), file);
        PutPiece(g_lineEnd, 2, file);
    }
    if (file != nullptr) std::fclose(file);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(LinePlain)->Name("Line/plain");
BENCHMARK(LineQuor)->Name("Line/quor");
BENCHMARK(FormattedPlain)->Name("Formatted/plain");
BENCHMARK(FormattedQuor)->Name("Formatted/quor");

}  // namespace

int main(int argc, char** argv) {
    const int result = quor::bench::RunWithRatios(argc, argv);
    std::filesystem::remove(LogPath());
    return result;
}

// SPDX-License-Identifier: MIT
// quor cat: streams a file through a stream to standard output, the whole of it
// from a base offset, the bytes of a data window, or the window looped over for
// a given number of bytes. A pipe or a device is streamed as it comes when no
// window is asked for; with one, it is read into a memory stream up to the
// window's end first (a file under /proc is read whole), so that every form
// works on it too.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <quor.h>

#include "tools/commands.h"
#include "tools/tool_io.h"
#include "tools/tool_options.h"

namespace quor::tool {
namespace {

constexpr int64_t kLastPosition = static_cast<int64_t>(kStreamLimit);

struct CatOptions {
    std::string path;
    int64_t offset = 0;
    std::vector<int64_t> window;  // START END, relative to the offset; empty: no window
    int64_t loopBytes = -1;       // -1: the window is read once
};

// Copies `total` bytes (all there are when negative) from `read` to the output.
template <typename ReadFunction>
int Copy(const CatOptions& options, int64_t total, ReadFunction read) {
    Output output("cat");
    std::vector<char> buffer(kPieceSize);
    int64_t written = 0;
    while (total < 0 || written < total) {
        int64_t want = static_cast<int64_t>(buffer.size());
        if (total >= 0) want = std::min(want, total - written);
        const LONG got = read(buffer.data(), static_cast<LONG>(want));
        if (got <= 0) break;
        if (!output.Write(buffer.data(), static_cast<size_t>(got))) return 1;
        written += got;
    }
    if (output.Finish() != 0) return 1;
    if (total >= 0 && written < total) {
        return Refuse("cat", options.path + ": gave only " + std::to_string(written) + " of the " +
                                 std::to_string(total) + " bytes expected: did it change while it was read?");
    }
    return 0;
}

// A pipe or a device read from its offset to its end, a piece at a time: the
// whole of it is never held, however long it runs (quor cat /dev/zero streams).
int StreamSpecial(const CatOptions& options) {
    std::string why;
    std::FILE* file = OpenStreamed(options.path, why);
    if (file == nullptr) return Refuse("cat", options.path + ": " + why);
    std::vector<char> buffer(kPieceSize);
    int64_t skipped = 0;
    while (skipped < options.offset) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(options.offset - skipped, int64_t(buffer.size())));
        const size_t got = std::fread(buffer.data(), 1, want, file);
        if (got == 0) break;
        skipped += static_cast<int64_t>(got);
    }
    if (skipped < options.offset) {
        CloseStreamed(file);
        return Refuse("cat", options.path + ": holds " + std::to_string(skipped) + " bytes, fewer than the offset " +
                                 std::to_string(options.offset));
    }
    const int status = Copy(options, -1, [file](char* out, LONG count) {
        return static_cast<LONG>(std::fread(out, 1, static_cast<size_t>(count), file));
    });
    CloseStreamed(file);
    return status;
}

int RunCat(const CatOptions& options) {
    // Without a window the command needs no stream over the whole input.
    if (options.window.empty() && IsStreamedFile(options.path)) return StreamSpecial(options);
    // A window needs no byte after its end: an input read as it comes is held
    // in memory only that far.
    Holding holding;
    if (!options.window.empty()) holding.needed = [end = options.window[1]](const std::string&) { return end; };
    Input input;
    if (!input.Open(options.path, static_cast<LONG>(options.offset), holding)) {
        return Refuse("cat", options.path + ": " + input.Why());
    }
    CRefObj& stream = *input.Stream();
    if (options.window.empty()) {
        return Copy(options, stream.Size(), [&stream](char* buffer, LONG count) { return stream.Read(buffer, count); });
    }
    const int64_t start = options.window[0];
    const int64_t end = options.window[1];
    const int64_t size = stream.Size();
    if (end > size) {
        return Refuse("cat", options.path + ": the window " + std::to_string(start) + ".." + std::to_string(end) +
                                 " ends past the end of the file, which has " + std::to_string(size) +
                                 " bytes from the offset " + std::to_string(options.offset));
    }
    if (stream.SetDataOffsets(static_cast<ULONG>(start), static_cast<ULONG>(end)) == 0 || stream.SeekToData(0) == 0) {
        return Refuse("cat", options.path + ": cannot set the window " + std::to_string(start) + ".." +
                                 std::to_string(end) + " (error " + std::to_string(GetLastError()) + ")");
    }
    const bool looping = options.loopBytes >= 0;
    if (looping) stream.SetDataMode(1);
    return Copy(options, looping ? options.loopBytes : end - start,
                [&stream](char* buffer, LONG count) { return stream.ReadData(buffer, count); });
}

}  // namespace

void AddCatCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<CatOptions>();
    CLI::App* cat = app.add_subcommand("cat", "Stream a file, a stretch of it, or a data window to standard output");
    cat->add_option("FILE", options->path,
                    "File to read: a regular file of up to 2 GiB, or \"-\" (standard input), a pipe or a device\n"
                    "(streamed as it comes; with --window held in memory up to the window's end), or a file\n"
                    "under /proc")
        ->required();
    AddWholeOption(*cat, "--offset", options->offset, 0, kLastPosition,
                   "Base offset: the file position read as position 0 (0 to 2147483647)");
    cat->add_option(
           "--window",
           [options](const CLI::results_t& values) {
               const int64_t start = WholeNumber("--window START", values.at(0), 0, kLastPosition - 1);
               const int64_t end = WholeNumber("--window END", values.at(1), 1, kLastPosition);
               if (start >= end) {
                   RefuseOption("--window START must be below END, not " + values[0] + " " + values[1]);
               }
               options->window = {start, end};
               return true;
           },
           "Data window: bytes START up to END (not included), counted from the base offset;\n"
           "read once, or over and over with --loop (default: no window, the whole file)")
        ->expected(2)
        ->option_text("START END");
    AddWholeOption(*cat, "--loop", options->loopBytes, 0, INT64_MAX,
                   "Read the window in a loop, going back to its start at its end, until this many bytes\n"
                   "are written (default: the window is read once)")
        ->default_str("")
        ->needs("--window");
    cat->footer([] {
        return "Examples:\n"
               "  quor cat song.wav --offset 44 > samples.raw     everything after a 44-byte header\n"
               "  quor cat song.wav --window 44 1044 | od -c      the 1000 bytes from 44\n"
               "  quor cat song.wav --window 44 1044 --loop 3000  the same bytes three times over\n";
    });
    cat->callback([options, &status] { status = RunCat(*options); });
}

}  // namespace quor::tool

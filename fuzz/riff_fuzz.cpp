// SPDX-License-Identifier: MIT
// The RIFF engine over arbitrary bytes: the input's tail drives a sequence of
// navigation, read and write operations, its head is the stream's content.
// Every sequence must end without a crash, a hang or a sanitizer report.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "module/quor.h"

namespace {

// The chunk codes a step may name. An index from 0 to 4 is drawn on every step, even for
// operations that ignore the code, so that each of the five can be reached.
constexpr ULONG kCodes[] = {MakeFourCC("RIFF"), MakeFourCC("LIST"), MakeFourCC("data"), MakeFourCC("fmt "),
                            MakeFourCC("INFO")};

// Runs up to 64 operations chosen by `ops`. The loop also ends as soon as the operation bytes run
// out, so a short program simply stops early.
void Run(CRIFF& riff, FuzzedDataProvider& ops) {
    // Every read and write step shares this buffer. Lengths are drawn from -1 to its size, so a
    // negative length and a request for the whole 256 bytes are both tried.
    char buffer[256];
    const int steps = ops.ConsumeIntegralInRange<int>(0, 64);
    for (int i = 0; i < steps && ops.remaining_bytes() > 0; ++i) {
        const ULONG code = kCodes[ops.ConsumeIntegralInRange<size_t>(0, 4)];
        switch (ops.ConsumeIntegralInRange<int>(0, 15)) {
            case 0:
                riff.SeekToNextChunk();
                break;
            case 1:
                riff.SeekToPreviousChunk();
                break;
            case 2:
                riff.SeekToLevelBeginning();
                break;
            case 3:
                riff.SeekToChunk(code, ops.ConsumeBool(), ops.ConsumeBool());
                break;
            case 4:
                riff.SeekToChunkAtOffset(ops.ConsumeIntegral<LONG>());
                break;
            case 5:
                riff.Descend();
                break;
            case 6:
                riff.Ascend();
                break;
            case 7:
                riff.ReadCurrentSubChunk(buffer, ops.ConsumeIntegralInRange<LONG>(-1, sizeof buffer));
                break;
            case 8:
                riff.Read(buffer, ops.ConsumeIntegralInRange<LONG>(-1, sizeof buffer));
                break;
            case 9:
                riff.WriteSubChunk(code, buffer, ops.ConsumeIntegralInRange<LONG>(-1, sizeof buffer));
                break;
            case 10:
                riff.WriteListChunkHeader(code);
                break;
            case 11:
                riff.StartWriteStream(code);
                break;
            case 12:
                riff.WriteStreamData(buffer, ops.ConsumeIntegralInRange<LONG>(-1, sizeof buffer));
                break;
            case 13:
                riff.EndWriteStream();
                break;
            case 14: {
                // Builds a copy, moves it on one chunk, then assigns it back. This runs the copy
                // constructor and the assignment operator on a stream that is already in use, and
                // the copy's position replaces the original's.
                CRIFF copy(riff);
                copy.SeekToNextChunk();
                riff = copy;
                break;
            }
            default: {
                // Both records start zeroed, so whatever GetCurrentChunkInfo leaves unset is zero
                // rather than stack garbage.
                _chunkInfo master{};
                _subChunk sub{};
                riff.GetCurrentChunkInfo(&master, &sub);
                break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The operations come from the input's end, so that a seed that is a plain
    // RIFF file keeps its header at the stream's start.
    const size_t opBytes = input.ConsumeIntegralInRange<size_t>(0, 96);
    std::vector<uint8_t> program = input.ConsumeBytes<uint8_t>(opBytes);
    std::vector<uint8_t> content = input.ConsumeRemainingBytes<uint8_t>();
    // Opening is never given an empty buffer: empty content becomes a single zero byte.
    if (content.empty()) content.push_back(0);

    // The stream is reference-counted and is released through DeleteRefObject on its CRefObj
    // pointer at the end, never with delete.
    CMemObj* stream = new CMemObj;
    stream->Open(content.data(), static_cast<ULONG>(content.size()));
    // Write mode comes from the parity of the program's length, so both modes are reached without
    // spending another input byte.
    stream->SetWriteMode(program.size() % 2);
    {
        // Scoped inside the braces so that riff is destroyed before the stream it opened is
        // released below.
        CRIFF riff;
        _chunkInfo info{};
        // The operations run only when Open answers 1; any other answer leaves the stream unused.
        if (riff.Open(stream, &info) == 1) {
            FuzzedDataProvider ops(program.data(), program.size());
            Run(riff, ops);
        }
    }
    CRefObj* holder = stream;
    DeleteRefObject(&holder);
    return 0;
}

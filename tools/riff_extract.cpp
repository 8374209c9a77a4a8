// SPDX-License-Identifier: MIT
// The chunk extraction of quor riff.
#include "tools/riff_extract.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "tools/tool_io.h"

namespace quor::tool {
namespace {

std::string ChunkName(const ChunkNode& chunk) { return "chunk " + QuotedId(CodeText(chunk.id)); }

int WriteChunk(CRefObj& stream, const ChunkNode& chunk, const std::string& path) {
    std::vector<char> data;
    try {
        data.resize(chunk.size);
    } catch (const std::bad_alloc&) {
        return Refuse("riff",
                      path + ": no memory for the " + std::to_string(chunk.size) + " bytes of " + ChunkName(chunk));
    }
    int64_t have = 0;
    // The data starts 8 bytes past the chunk's offset, after its 4-byte id and 4-byte size. A Seek
    // result of 0 skips the reads and leaves have at 0, so the size check below refuses, unless
    // the chunk has 0 bytes.
    if (stream.Seek(static_cast<LONG>(chunk.offset + 8), SEEK_SET) != 0) {
        while (have < int64_t(chunk.size)) {
            // Each read asks for at most 1 MiB. For example, a 2,500,000-byte chunk takes reads of
            // 1048576, 1048576 and 402848 bytes.
            const int64_t want = std::min<int64_t>(int64_t(chunk.size) - have, 1 << 20);
            const LONG got = stream.Read(data.data() + have, static_cast<LONG>(want));
            // A read of 0 or fewer bytes ends the loop, and the size check below reports the
            // shortfall.
            if (got <= 0) break;
            have += got;
        }
    }
    if (have != int64_t(chunk.size)) {
        return Refuse("riff", path + ": at offset " + std::to_string(chunk.offset) + ", " + ChunkName(chunk) +
                                  ": only " + std::to_string(have) + " of its " + std::to_string(chunk.size) +
                                  " bytes can be read");
    }
    // Output opens only after every byte is in memory, so a refused chunk leaves standard output
    // empty.
    Output output("riff");
    output.Write(data.data(), data.size());
    return output.Finish();
}

}  // namespace

int ExtractChunk(CRefObj& stream, const RiffWalk& walk, ULONG target, const std::string& path) {
    // found holds the first chunk matching target. Without it, the message tells a walk that
    // stopped on an error apart from one that finished without the id.
    if (walk.found != nullptr) return WriteChunk(stream, *walk.found, path);
    const std::string missing = "no chunk " + QuotedId(CodeText(target));
    if (walk.Failed()) return Refuse("riff", path + ": " + walk.error.message + "; " + missing + " before that");
    return Refuse("riff", path + ": " + missing + " in the file");
}

}  // namespace quor::tool

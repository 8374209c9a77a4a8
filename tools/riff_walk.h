// SPDX-License-Identifier: MIT
// The walk of quor riff: the chunk tree of a RIFF stream, chunk by chunk with
// the engine's own SeekToChunkAtOffset, stepping over the pad byte after an
// odd-sized chunk as the pad rule says, and stopping at the first fault with a
// message that names its offset and its chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <quor.h>

namespace quor::tool {

// Whether a pad byte follows an odd-sized chunk: the engine itself writes and
// walks chunks without pad bytes, while most files from elsewhere carry them.
enum class Pad { kAuto, kYes, kNo };

struct ChunkNode {
    ULONG id = 0;
    int64_t offset = 0;
    ULONG size = 0;       // the size field as the file holds it, unsigned
    bool level = false;   // RIFF or LIST whose type was read: carries it and children
    bool padded = false;  // the walk stepped over a pad byte after it
    std::string type;     // the type's 4 bytes as the file holds them
    std::vector<ChunkNode> children;
};

// Where and why a walk stopped.
struct WalkError {
    int64_t offset = 0;
    std::string id;       // the chunk at that offset, or the level it lies in
    std::string message;  // "at offset 36, chunk "data": ..." with both named
};

// What a walk found: the tree walked (also up to an error), the error, and the
// chunk searched for when the walk stopped at it.
struct RiffWalk {
    ChunkNode root;  // id 0 when no RIFF header was read
    WalkError error;
    const ChunkNode* found = nullptr;  // inside `root`

    bool Failed() const { return !error.message.empty(); }
};

// Walks the RIFF at the start of `stream` into `walk`. With a `target` id the
// walk stops at the first chunk with that id (walked whole: a LIST with its
// chunks); with 0 it walks the whole tree. Never reads past the stream's end.
void WalkRiff(CRefObj& stream, Pad pad, ULONG target, RiffWalk& walk);

// The 4 bytes of a code, zero bytes included.
std::string CodeText(ULONG code);

// Whether a byte shows as itself in an id: printable ASCII.
bool Printable(unsigned char c);

// An id as text shows it: printable characters as they are, every other byte
// (and the backslash) as an escape, so that no two ids look alike.
std::string ShownId(const std::string& bytes);

// ShownId in double quotes, as messages name an id.
std::string QuotedId(const std::string& bytes);

}  // namespace quor::tool

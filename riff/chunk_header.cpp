// SPDX-License-Identifier: MIT
#include "riff/chunk_header.h"

namespace quor::riff {

// Re-encodes each word so that bytes the stream did not deliver keep their old value: with got 5
// over two words, word 0 is replaced whole and word 1 only in its low byte. A got of 0 or less
// changes nothing.
void TakeShortRead(const unsigned char* bytes, LONG got, ULONG* words, int count) {
    for (int w = 0; w < count; ++w) {
        unsigned char word[4];
        Store32(word, words[w]);
        for (int i = 0; i < 4; ++i) {
            if (4 * w + i < got) word[i] = bytes[4 * w + i];
        }
        words[w] = Load32(word);
    }
}

bool WriteChunkHeader(CRefObj& stream, ULONG id, LONG size) {
    unsigned char bytes[8];
    Store32(bytes, id);
    // A negative size goes out as its 32-bit pattern.
    Store32(bytes + 4, static_cast<ULONG>(size));
    return stream.Write(reinterpret_cast<char*>(bytes), 8) == 8;
}

bool WriteLevelHeader(CRefObj& stream, const _chunkInfo& header) {
    unsigned char bytes[12];
    Store32(bytes, header.id);
    Store32(bytes + 4, static_cast<ULONG>(header.size));
    Store32(bytes + 8, header.formType);
    return stream.Write(reinterpret_cast<char*>(bytes), 12) == 12;
}

}  // namespace quor::riff

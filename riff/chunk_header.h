// SPDX-License-Identifier: MIT
// Chunk headers as RIFF files hold them: 8 bytes (id, size) for a chunk, 12
// (id, size, type) for the RIFF chunk and each LIST, every word 32-bit
// little-endian. The engine reads and writes every header through these.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/host.h"
#include "riff/four_cc.h"
#include "riff/riff.h"

namespace quor::riff {

constexpr ULONG kRiff = MakeFourCC("RIFF");
constexpr ULONG kList = MakeFourCC("LIST");
constexpr ULONG kData = MakeFourCC("data");

// Little-endian words. Compilers turn the byte-wise load into one load, but two
// byte-wise stores side by side (a header's words) into a chain of shifts: on a
// little-endian machine a word is stored as it is.
inline ULONG Load32(const unsigned char* bytes) {
    return ULONG(bytes[0]) | ULONG(bytes[1]) << 8 | ULONG(bytes[2]) << 16 | ULONG(bytes[3]) << 24;
}

inline void Store32(unsigned char* bytes, ULONG value) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint32_t word = value;
        std::memcpy(bytes, &word, 4);
    } else {
        bytes[0] = static_cast<unsigned char>(value);
        bytes[1] = static_cast<unsigned char>(value >> 8);
        bytes[2] = static_cast<unsigned char>(value >> 16);
        bytes[3] = static_cast<unsigned char>(value >> 24);
    }
}

// After a short read of a header: decodes the `got` bytes that the stream
// delivered over the header's `count` words, whose other bytes keep their value.
void TakeShortRead(const unsigned char* bytes, LONG got, ULONG* words, int count);

// Reads the header at the stream's position; true when the whole of it came.
// A short read overwrites only the bytes it got. Inline: every step of a walk
// reads one.
inline bool ReadChunkHeader(CRefObj& stream, ULONG& id, LONG& size) {
    unsigned char bytes[8];
    const LONG got = stream.Read(reinterpret_cast<char*>(bytes), 8);
    if (got == 8) {
        id = Load32(bytes);
        size = static_cast<LONG>(Load32(bytes + 4));
        return true;
    }
    ULONG words[2] = {id, static_cast<ULONG>(size)};
    TakeShortRead(bytes, got, words, 2);
    id = words[0];
    size = static_cast<LONG>(words[1]);
    return false;
}

inline bool ReadLevelHeader(CRefObj& stream, _chunkInfo& header) {
    unsigned char bytes[12];
    const LONG got = stream.Read(reinterpret_cast<char*>(bytes), 12);
    if (got == 12) {
        header = {Load32(bytes), static_cast<LONG>(Load32(bytes + 4)), Load32(bytes + 8)};
        return true;
    }
    ULONG words[3] = {header.id, static_cast<ULONG>(header.size), header.formType};
    TakeShortRead(bytes, got, words, 3);
    header = {words[0], static_cast<LONG>(words[1]), words[2]};
    return false;
}

// Writes the header at the stream's position; true when the whole of it went out.
bool WriteChunkHeader(CRefObj& stream, ULONG id, LONG size);
bool WriteLevelHeader(CRefObj& stream, const _chunkInfo& header);

}  // namespace quor::riff

// SPDX-License-Identifier: MIT
// The runtime layer's record of each file it opened, found from the FILE*
// through the file's descriptor: a table of two levels, a fixed directory of
// chunks that are allocated on first use and never freed, so that a lookup
// takes no lock and costs a couple of loads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace quor::rt {

// What the layer knows of one open file beyond the runtime's FILE. Only the
// thread that uses the file touches its record (a stream is used by one
// thread at a time); the table publishes it to that thread.
struct FileRecord {
    enum class Transfer : unsigned char { None, Read, Write };

    FILE* file = nullptr;            // the file the record describes
    char* buffer = nullptr;          // read-ahead bytes; null until the first buffered read
    int64_t bufferStart = 0;         // file position of buffer[0]
    size_t buffered = 0;             // bytes of the file held in the buffer; 0: none
    size_t cursor = 0;               // next buffered byte to hand out, at most `buffered`
    int64_t runtimePosition = 0;     // where the runtime file stands; -1 while unknown
    bool writable = false;           // opened with a mode that allows writing
    Transfer last = Transfer::None;  // the runtime's last transfer with no positioning call since
};

// The descriptor of a runtime file, -1 if it has none.
inline int Descriptor(FILE* file) noexcept {
#ifdef _WIN32
    return _fileno(file);
#else
    return fileno(file);
#endif
}

namespace records {

constexpr int kChunkBits = 8;
constexpr int kChunkSlots = 1 << kChunkBits;  // records per chunk
constexpr int kChunks = 1024;                 // the directory's size
// Descriptors from here on have no record. The Windows runtime never hands
// out one this high (it has at most 8192); a POSIX process would need that
// many files open at once.
constexpr int kDescriptors = kChunks * kChunkSlots;

using Chunk = std::atomic<FileRecord*>;
extern std::atomic<Chunk*> g_directory[kChunks];

}  // namespace records

// Whether a file with this descriptor can have a record.
inline bool HasPlaceInTable(int descriptor) noexcept { return descriptor >= 0 && descriptor < records::kDescriptors; }

// The record of `file`, or null when the layer keeps none for it.
inline FileRecord* FindRecord(FILE* file) noexcept {
    const int descriptor = Descriptor(file);
    if (!HasPlaceInTable(descriptor)) return nullptr;
    records::Chunk* chunk = records::g_directory[descriptor >> records::kChunkBits].load(std::memory_order_acquire);
    if (chunk == nullptr) return nullptr;
    FileRecord* record = chunk[descriptor & (records::kChunkSlots - 1)].load(std::memory_order_acquire);
    return record != nullptr && record->file == file ? record : nullptr;
}

// Enters `record` for its file, whose descriptor has a place in the table.
// False when the memory for the table's chunk ran out.
bool SetRecord(int descriptor, FileRecord* record) noexcept;

// Removes the entry of a descriptor, before its file is closed.
void ClearRecord(int descriptor) noexcept;

}  // namespace quor::rt

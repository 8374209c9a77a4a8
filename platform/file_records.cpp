// SPDX-License-Identifier: MIT
#include "platform/file_records.h"

#include <new>

#include "platform/fault.h"

namespace quor::rt {

std::atomic<records::Chunk*> records::g_directory[records::kChunks];

bool SetRecord(int descriptor, FileRecord* record) noexcept {
    // The high bits pick the chunk and the low 8 bits pick the slot: descriptor 300 is chunk 1,
    // slot 44. The caller must pass a descriptor that HasPlaceInTable accepts.
    std::atomic<records::Chunk*>& entry = records::g_directory[descriptor >> records::kChunkBits];
    records::Chunk* chunk = entry.load(std::memory_order_acquire);
    if (chunk == nullptr) {
        if (fault::Hit(fault::Site::Alloc)) return false;
        // Value-initialised, so every slot starts null and FindRecord finds no record there.
        records::Chunk* fresh = new (std::nothrow) records::Chunk[records::kChunkSlots]();
        if (fresh == nullptr) return false;
        // Two threads may open their first file in this range at once: one chunk wins.
        if (entry.compare_exchange_strong(chunk, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) {
            chunk = fresh;
        } else {
            // The failed exchange has loaded the winner's chunk into `chunk`, and this thread's
            // record goes there.
            delete[] fresh;
        }
    }
    // The release store pairs with FindRecord's acquire load, so the record's fields are visible
    // to the thread that finds it.
    chunk[descriptor & (records::kChunkSlots - 1)].store(record, std::memory_order_release);
    return true;
}

void ClearRecord(int descriptor) noexcept {
    // A descriptor of -1, or one whose chunk was never made, leaves nothing to clear.
    if (!HasPlaceInTable(descriptor)) return;
    records::Chunk* chunk = records::g_directory[descriptor >> records::kChunkBits].load(std::memory_order_acquire);
    if (chunk != nullptr) chunk[descriptor & (records::kChunkSlots - 1)].store(nullptr, std::memory_order_release);
}

}  // namespace quor::rt

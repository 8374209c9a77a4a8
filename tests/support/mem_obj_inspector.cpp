// SPDX-License-Identifier: MIT
#include "tests/support/mem_obj_inspector.h"

#include "streams/block_list.h"
#include "streams/stream_access.h"

namespace quor {

std::vector<BlockShape> MemObjInspector::Blocks(const CMemObj& stream) {
    std::vector<BlockShape> shapes;
    const BlockList* blocks = StreamAccess::Blocks(stream);
    if (blocks == nullptr) return shapes;
    for (size_t i = 0; i < blocks->Count(); ++i) {
        const _vupDataBlock* block = blocks->At(i);
        shapes.push_back({block->length, block->startOffset});
    }
    return shapes;
}

const char* MemObjInspector::Name(CMemObj& stream) { return StreamAccess::Name(stream); }

char* MemObjInspector::MutableName(CMemObj& stream) { return StreamAccess::Name(stream); }

}  // namespace quor

// SPDX-License-Identifier: MIT
// A view of a memory stream's block layout for the library's tests.
#pragma once

#include <vector>

#include "streams/mem_obj.h"

namespace quor {

struct BlockShape {
    ULONG length;
    ULONG startOffset;
    bool operator==(const BlockShape&) const = default;
};

class MemObjInspector {
public:
    static std::vector<BlockShape> Blocks(const CMemObj& stream);
    static const char* Name(CMemObj& stream);
    static char* MutableName(CMemObj& stream);
};

}  // namespace quor

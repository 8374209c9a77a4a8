// SPDX-License-Identifier: MIT
// The PE image reader of the POSIX layer: a parser over bytes in memory that
// answers what the module and version-information calls ask of a PE file (its
// resource directory and its version block). It makes no platform call, holds
// no handle and never copies the bytes; whoever parses keeps them alive.
//
// Every offset, RVA and size that the bytes give is checked against them
// before anything is read through it, with 64-bit arithmetic so that no sum
// wraps: any bytes at all are refused or find nothing, never read out of
// bounds. The directory is walked exactly three levels deep (type, name,
// language) without recursion, so a directory that points back at itself
// costs one more scan, never a loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/posix/types.h"

namespace quor::posix {

// A resource type or name to look up: a 16-bit id, or a name of `length`
// ASCII characters (compared upper-cased with the upper-case names that the
// resource compiler writes; bytes beyond ASCII match the code unit of the same
// value).
struct ResourceKey {
    bool byId = true;
    uint32_t id = 0;
    const unsigned char* name = nullptr;  // not terminated; only with !byId
    size_t length = 0;

    static ResourceKey ById(uint32_t id) noexcept {
        ResourceKey key;
        key.id = id;
        return key;
    }
    static ResourceKey ByName(const char* name, size_t length) noexcept {
        ResourceKey key;
        key.byId = false;
        key.name = reinterpret_cast<const unsigned char*>(name);
        key.length = length;
        return key;
    }
};

// Where a found resource lies in the image's bytes. `entry` (the offset of its
// data entry in the resource section) tells two resources apart.
struct ResourceData {
    uint64_t entry = 0;
    uint64_t offset = 0;
    uint32_t size = 0;
};

class PeImage {
public:
    // Reads the headers of the `size` bytes at `bytes`, which must stay as they
    // are while this object is used. ERROR_SUCCESS, or ERROR_BAD_EXE_FORMAT for
    // bytes that do not read as a PE32 or PE32+ image; a resource directory
    // that no section holds counts as absent, as a loader finds nothing there.
    DWORD Parse(const void* bytes, size_t size) noexcept;

    // The resource of type `type` and name `name`, its first language taken.
    // ERROR_SUCCESS with `found` inside the bytes; ERROR_RESOURCE_TYPE_NOT_FOUND,
    // _NAME_NOT_FOUND or _LANG_NOT_FOUND for the level that has no match, and
    // ERROR_RESOURCE_DATA_NOT_FOUND without a usable directory or data.
    DWORD FindResource(const ResourceKey& name, const ResourceKey& type, ResourceData& found) const noexcept;

    // The version resource (RT_VERSION id 1) when it holds a well-formed
    // version block (see IsVersionBlock).
    bool FindVersion(ResourceData& found) const noexcept;

    // The first of the bytes parsed; found offsets count from here.
    const unsigned char* Bytes() const noexcept { return m_bytes; }

private:
    bool RvaToOffset(uint32_t rva, uint64_t count, uint64_t& offset, uint64_t* available = nullptr) const noexcept;

    const unsigned char* m_bytes = nullptr;
    uint64_t m_size = 0;
    uint64_t m_sectionTable = 0;  // offset of the first section header
    uint32_t m_sectionCount = 0;
    bool m_hasResources = false;
    uint64_t m_resourceAt = 0;    // offset of the root resource directory
    uint64_t m_resourceSize = 0;  // bytes of its section from there on, within the bytes
};

// Whether the `size` bytes at `block` start with a version block: a length
// that they hold, room for the fixed part, and the "VS_VERSION_INFO" key.
bool IsVersionBlock(const void* block, uint64_t size) noexcept;

// Where the VS_FIXEDFILEINFO of the version block at `block` lies: false
// unless the block holds one whole, with its signature. The block's first two
// bytes give its length, and every read stays within that length, which the
// caller's bytes must hold (a block that FindVersion found does). The offset
// counts from `block`.
bool FixedFileInfoOf(const void* block, uint32_t& offset) noexcept;

}  // namespace quor::posix

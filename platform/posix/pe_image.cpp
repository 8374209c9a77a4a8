// SPDX-License-Identifier: MIT
#include "platform/posix/pe_image.h"

#include "platform/posix/resources.h"

namespace quor::posix {
namespace {

constexpr uint32_t kSubdirectory = 0x80000000u;  // high bit of an entry's name or data field
constexpr uint32_t kVersionType = 16;            // RT_VERSION
constexpr uint32_t kVersionId = 1;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kFixedInfoSize = sizeof(VS_FIXEDFILEINFO);
constexpr uint32_t kFixedInfoAt = 40;  // after wLength, wValueLength, wType, the key and padding
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr char kVersionKey[] = "VS_VERSION_INFO";

// Bytes that are only ever read through bounds checks.
class View {
public:
    View() = default;
    View(const unsigned char* data, uint64_t size) : m_data(data), m_size(size) {}

    bool Has(uint64_t offset, uint64_t count) const { return offset <= m_size && count <= m_size - offset; }
    bool U16(uint64_t offset, uint32_t& out) const {
        if (!Has(offset, 2)) return false;
        out = uint32_t(m_data[offset]) | uint32_t(m_data[offset + 1]) << 8;
        return true;
    }
    bool U32(uint64_t offset, uint32_t& out) const {
        uint32_t low = 0, high = 0;
        if (!U16(offset, low) || !U16(offset + 2, high)) return false;
        out = low | high << 16;
        return true;
    }
    const unsigned char* Data() const { return m_data; }
    uint64_t Size() const { return m_size; }

private:
    const unsigned char* m_data = nullptr;
    uint64_t m_size = 0;
};

unsigned Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Whether the directory string at `offset` is `key.name` upper-cased.
bool NameMatches(const View& rsrc, uint64_t offset, const ResourceKey& key) {
    uint32_t length = 0;
    if (!rsrc.U16(offset, length) || length != key.length || !rsrc.Has(offset + 2, 2ull * length)) return false;
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t unit = 0;
        rsrc.U16(offset + 2 + 2ull * i, unit);
        if (unit != Upper(key.name[i])) return false;
    }
    return true;
}

// The entries of the directory at `offset`, all of them inside the view.
bool ReadDirectory(const View& rsrc, uint64_t offset, uint32_t& named, uint32_t& ids) {
    return rsrc.U16(offset + 12, named) && rsrc.U16(offset + 14, ids) &&
           rsrc.Has(offset + 16, (uint64_t(named) + ids) * 8);
}

// The subdirectory that `key` names in the directory at `offset`. Named
// entries come first, then id entries; both are scanned in full rather than
// bisected, so an unsorted directory still finds what it holds.
bool FindSubdirectory(const View& rsrc, uint64_t offset, const ResourceKey& key, uint64_t& child) {
    uint32_t named = 0, ids = 0;
    if (!ReadDirectory(rsrc, offset, named, ids)) return false;
    const uint32_t first = key.byId ? named : 0;
    const uint32_t last = key.byId ? named + ids : named;
    for (uint32_t i = first; i < last; ++i) {
        const uint64_t entry = offset + 16 + 8ull * i;
        uint32_t name = 0, data = 0;
        rsrc.U32(entry, name);
        rsrc.U32(entry + 4, data);
        const bool match =
            key.byId ? name == key.id : (name & kSubdirectory) != 0 && NameMatches(rsrc, name & ~kSubdirectory, key);
        if (!match) continue;
        if ((data & kSubdirectory) == 0) return false;  // a leaf where a directory belongs
        child = data & ~kSubdirectory;
        return true;
    }
    return false;
}

}  // namespace

// Where `count` bytes at `rva` lie in the bytes: inside the raw data of the
// first section that holds `rva`, and inside the bytes, whose end may come
// before the end that the raw size claims. `available` is how many bytes of
// that section the image holds from `rva` on. An `rva` right at the end of a
// section's data is taken only for an empty stretch and only when no section
// holds it: sections often lie back to back, and then the one that starts
// there is the one meant (its predecessor would give an empty view).
bool PeImage::RvaToOffset(uint32_t rva, uint64_t count, uint64_t& offset, uint64_t* available) const noexcept {
    const View file(m_bytes, m_size);
    bool atAnEnd = false;
    uint64_t endOffset = 0;
    for (uint32_t i = 0; i < m_sectionCount; ++i) {
        const uint64_t header = m_sectionTable + uint64_t(kSectionHeaderSize) * i;
        uint32_t address = 0, rawSize = 0, rawAt = 0;
        if (!file.U32(header + 12, address) || !file.U32(header + 16, rawSize) || !file.U32(header + 20, rawAt))
            return false;
        if (rva < address) continue;
        const uint64_t delta = rva - address;
        if (delta > rawSize) continue;
        const uint64_t at = uint64_t(rawAt) + delta;
        if (delta == rawSize) {
            if (count == 0 && !atAnEnd && file.Has(at, 0)) {
                atAnEnd = true;
                endOffset = at;
            }
            continue;
        }
        if (!file.Has(at, 0)) return false;
        const uint64_t inSection = rawSize - delta;
        const uint64_t inFile = file.Size() - at;
        const uint64_t extent = inSection < inFile ? inSection : inFile;
        if (count > extent) return false;
        offset = at;
        if (available != nullptr) *available = extent;
        return true;
    }
    if (!atAnEnd) return false;
    offset = endOffset;
    if (available != nullptr) *available = 0;
    return true;
}

DWORD PeImage::Parse(const void* bytes, size_t size) noexcept {
    *this = PeImage();
    m_bytes = static_cast<const unsigned char*>(bytes);
    m_size = bytes != nullptr ? size : 0;
    const View file(m_bytes, m_size);
    uint32_t peAt = 0, signature = 0, sectionCount = 0, optionalSize = 0, magic = 0;
    if (file.Size() < 64 || file.Data()[0] != 'M' || file.Data()[1] != 'Z') return ERROR_BAD_EXE_FORMAT;
    if (!file.U32(0x3C, peAt) || !file.U32(peAt, signature) || signature != 0x00004550) return ERROR_BAD_EXE_FORMAT;
    const uint64_t coff = uint64_t(peAt) + 4;
    if (!file.U16(coff + 2, sectionCount) || !file.U16(coff + 16, optionalSize)) return ERROR_BAD_EXE_FORMAT;
    const uint64_t optional = coff + 20;
    if (!file.Has(optional, optionalSize) || !file.U16(optional, magic)) return ERROR_BAD_EXE_FORMAT;
    uint32_t countAt = 0;  // NumberOfRvaAndSizes; the data directories follow it
    if (magic == 0x10B)
        countAt = 92;
    else if (magic == 0x20B)
        countAt = 108;
    else
        return ERROR_BAD_EXE_FORMAT;
    const uint32_t directoriesAt = countAt + 4;
    if (optionalSize < directoriesAt) return ERROR_BAD_EXE_FORMAT;
    m_sectionTable = optional + optionalSize;
    m_sectionCount = sectionCount;
    if (!file.Has(m_sectionTable, uint64_t(kSectionHeaderSize) * sectionCount)) return ERROR_BAD_EXE_FORMAT;

    uint32_t directoryCount = 0, resourceRva = 0;
    const uint64_t resourceEntry = directoriesAt + 2 * 8;
    if (!file.U32(optional + countAt, directoryCount) || directoryCount <= 2 || resourceEntry + 8 > optionalSize)
        return ERROR_SUCCESS;
    file.U32(optional + resourceEntry, resourceRva);
    if (resourceRva == 0) return ERROR_SUCCESS;
    m_hasResources = RvaToOffset(resourceRva, 0, m_resourceAt, &m_resourceSize);
    return ERROR_SUCCESS;
}

DWORD PeImage::FindResource(const ResourceKey& name, const ResourceKey& type, ResourceData& found) const noexcept {
    if (!m_hasResources) return ERROR_RESOURCE_DATA_NOT_FOUND;
    const View rsrc(m_bytes + m_resourceAt, m_resourceSize);
    uint32_t named = 0, ids = 0;
    if (!ReadDirectory(rsrc, 0, named, ids)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    uint64_t names = 0, languages = 0;
    if (!FindSubdirectory(rsrc, 0, type, names)) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    if (!FindSubdirectory(rsrc, names, name, languages)) return ERROR_RESOURCE_NAME_NOT_FOUND;
    uint32_t data = 0;
    if (!ReadDirectory(rsrc, languages, named, ids) || named + ids == 0 || !rsrc.U32(languages + 16 + 4, data) ||
        (data & kSubdirectory) != 0)
        return ERROR_RESOURCE_LANG_NOT_FOUND;
    uint32_t rva = 0, size = 0;
    if (!rsrc.U32(data, rva) || !rsrc.U32(uint64_t(data) + 4, size)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    if (!RvaToOffset(rva, size, found.offset)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    found.entry = data;
    found.size = size;
    return ERROR_SUCCESS;
}

bool PeImage::FindVersion(ResourceData& found) const noexcept {
    // Any failure to find a usable version block reads as no version resource.
    return FindResource(ResourceKey::ById(kVersionId), ResourceKey::ById(kVersionType), found) == ERROR_SUCCESS &&
           IsVersionBlock(m_bytes + found.offset, found.size);
}

bool IsVersionBlock(const void* block, uint64_t size) noexcept {
    const View view(static_cast<const unsigned char*>(block), size);
    uint32_t length = 0;
    if (!view.U16(0, length) || length < kFixedInfoAt || length > view.Size()) return false;
    for (size_t i = 0; i < sizeof kVersionKey; ++i) {
        uint32_t unit = 0;
        view.U16(6 + 2 * i, unit);
        if (unit != static_cast<unsigned char>(kVersionKey[i])) return false;
    }
    return true;
}

bool FixedFileInfoOf(const void* block, uint32_t& offset) noexcept {
    // Every read stays within the length that the block gives itself.
    const auto* bytes = static_cast<const unsigned char*>(block);
    const View view(bytes, uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8);
    uint32_t valueLength = 0, signature = 0;
    if (!IsVersionBlock(bytes, view.Size()) || !view.U16(2, valueLength) || valueLength < kFixedInfoSize ||
        !view.Has(kFixedInfoAt, kFixedInfoSize) || !view.U32(kFixedInfoAt, signature) ||
        signature != kFixedInfoSignature)
        return false;
    offset = kFixedInfoAt;
    return true;
}

}  // namespace quor::posix

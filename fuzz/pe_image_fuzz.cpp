// SPDX-License-Identifier: MIT
// Any bytes straight to the PE image parser, with no file between: parsing,
// resource lookups by name and by id at every level, the version block and its
// fixed part must neither crash, hang nor read outside the bytes. libFuzzer
// hands the input in a buffer of exactly its size, so that a read past it
// shows, and every byte of what a lookup finds is read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/posix/pe_image.h"
#include "platform/win32.h"

namespace {

using quor::posix::PeImage;
using quor::posix::ResourceData;
using quor::posix::ResourceKey;

volatile unsigned g_sink;  // where read bytes go, so that the reads stay

// Traps unless `found` lies inside the `size` bytes at `bytes`; reads all of it.
void Touch(const unsigned char* bytes, size_t size, const ResourceData& found) {
    if (found.offset > size || found.size > size - found.offset) __builtin_trap();
    unsigned sum = 0;
    for (uint32_t i = 0; i < found.size; ++i) sum += bytes[found.offset + i];
    g_sink = sum;
}

ResourceKey Id(uint32_t id) { return ResourceKey::ById(id); }

ResourceKey Name(const char* name) { return ResourceKey::ByName(name, std::strlen(name)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PeImage image;
    if (image.Parse(data, size) != ERROR_SUCCESS) return 0;
    const ResourceKey types[] = {Name("WAVE"), Name("wave"), Id(10), Id(16), Name("AAAA")};
    const ResourceKey names[] = {Name("Intro"), Name("LOOP"), Id(7), Id(1), Name("Data"), Name("")};
    for (const ResourceKey& type : types) {
        for (const ResourceKey& name : names) {
            ResourceData found;
            if (image.FindResource(name, type, found) == ERROR_SUCCESS) Touch(data, size, found);
        }
    }
    ResourceData version;
    if (!image.FindVersion(version)) return 0;
    Touch(data, size, version);
    // The block alone, in a buffer of its own size, as GetFileVersionInfoA hands it out.
    std::unique_ptr<unsigned char[]> block(new unsigned char[version.size]);
    std::memcpy(block.get(), data + version.offset, version.size);
    uint32_t fixedAt = 0;
    if (quor::posix::FixedFileInfoOf(block.get(), fixedAt)) {
        if (fixedAt > version.size || sizeof(VS_FIXEDFILEINFO) > version.size - fixedAt) __builtin_trap();
        VS_FIXEDFILEINFO fixed;
        std::memcpy(&fixed, block.get() + fixedAt, sizeof fixed);
        g_sink = fixed.dwFileVersionMS ^ fixed.dwFileVersionLS;
    }
    return 0;
}

// SPDX-License-Identifier: MIT
// Writes the seed corpus of the version-information fuzz target: version
// blocks (first byte 0) with and without children after the fixed part, and
// whole images (first byte 1) of both optional-header kinds.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/support/pe_writer.h"

using quor::test::PeContents;
using quor::test::PeVersion;

namespace {

// Stores the low 16 bits of value little-endian at at and at+1, and drops higher bits. out must
// already hold at+2 bytes.
void Put16(std::string& out, size_t at, size_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

// A child block: length, value length, type, key as UTF-16 padded to 32 bits,
// then the value.
std::string Child(unsigned type, const std::string& key, const std::string& value) {
    // Six header bytes: total length at 0 (filled in last), value length at 2, and type at 4.
    std::string block(6, '\0');
    Put16(block, 2, value.size());
    Put16(block, 4, type);
    // Widens each key byte to a UTF-16 unit by appending a zero high byte; the two zeros after the
    // loop end the key.
    for (char c : key) block += std::string{c, '\0'};
    block += std::string(2, '\0');
    // Pads the key to a 4-byte boundary. For "Translation": 6 + 22 + 2 = 30 bytes, rounded up to
    // 32, then the 4-byte value makes 36.
    block.resize((block.size() + 3) / 4 * 4, '\0');
    block += value;
    // The length is written last so that it counts the header, key, padding and value.
    Put16(block, 0, block.size());
    return block;
}

std::string WithChildren(const PeVersion& version) {
    std::string block = quor::test::VersionBlock(version);
    // Parent block with an empty value: 6 + 24 + 2 = 32 bytes.
    std::string var = Child(1, "VarFileInfo", "");
    var += Child(0, "Translation", "\x09\x04\xB0\x04");
    // Rewrites the parent's length to cover its child: 32 + 36 = 68.
    Put16(var, 0, var.size());
    block += var;
    // The outer length is rewritten to include the appended 68 bytes, so the children count as
    // part of the version block.
    Put16(block, 0, block.size());
    return block;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    try {
        const PeVersion threshold{7, 1, 0, 3055};
        PeContents image;
        image.fileVersion = threshold;
        // wide is copied from image, so the two images share the file version and differ only in
        // pe32Plus.
        PeContents wide = image;
        wide.pe32Plus = true;
        const std::vector<std::pair<const char*, std::string>> seeds = {
            {"block-threshold", std::string(1, '\0') + quor::test::VersionBlock(threshold)},
            {"block-zero", std::string(1, '\0') + quor::test::VersionBlock(PeVersion{})},
            {"block-children", std::string(1, '\0') + WithChildren(PeVersion{12, 0, 7601, 17514})},
            {"image-pe32", std::string(1, '\1') + quor::test::BuildPe(image)},
            {"image-pe32plus", std::string(1, '\1') + quor::test::BuildPe(wide)},
        };
        for (const auto& [name, bytes] : seeds) {
            // Unlike the other seed writers, these names have no extension.
            const std::string path = std::string(argv[1]) + "/" + name;
            FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr) return 1;
            // Both the write and the close are checked; a short write or a failed close gives
            // status 1.
            const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
            if (std::fclose(file) != 0 || !written) return 1;
        }
    } catch (const std::exception& error) {
        // Exceptions from the fixture builders are printed and turned into status 1.
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

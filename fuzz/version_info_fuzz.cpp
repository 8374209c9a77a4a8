// SPDX-License-Identifier: MIT
// The version-information reader over any bytes: GetFileVersionInfoSizeA,
// GetFileVersionInfoA and VerQueryValueA must neither crash, hang nor read out
// of bounds, and every answer of VerQueryValueA must lie inside the caller's
// block. The first input byte chooses what the rest is: with its low bit
// clear, the version resource itself, placed as RT_VERSION id 1 of a
// well-formed image, so that every input reaches the block's own checks; with
// it set, the whole file. The block is read into a buffer of exactly the size
// reported, so that a read past it is caught.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "fuzz/version_block.h"
#include "platform/win32.h"
#include "tests/support/pe_writer.h"

namespace {

const char kStem[] = "version-fuzz";

// An image holding `block` as its version resource.
std::string ImageWith(const std::string& block) {
    quor::test::PeContents contents;
    contents.resources = {{uint16_t(16), uint16_t(1), block}};
    return quor::test::BuildPe(contents);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quor::fuzz::InputFile(kStem);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string input = (data[0] & 1) != 0 ? rest : ImageWith(rest);
    if (!quor::fuzz::WriteInputFile(input.data(), input.size())) return 0;
    quor::fuzz::QueryVersionBlock(quor::fuzz::InputFile(kStem).c_str());
    return 0;
}

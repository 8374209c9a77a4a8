// SPDX-License-Identifier: MIT
// Version information beyond the fixture writer's plain images: a block with
// children after its fixed part and sections laid back to back, as real
// libraries carry them, and files that are no files at all, which the POSIX
// layer refuses without reading a byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/descriptors.h"
#include "tests/support/environment.h"
#include "tests/support/pe_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using quor::test::PeContents;
using quor::test::PeVersion;
using quor::test::TempDir;

void Put16(std::string& out, size_t at, uint32_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

void PadTo32Bits(std::string& out) { out.resize((out.size() + 3) / 4 * 4, '\0'); }

// A version-information block: its length, the length of its value, its type
// (0: binary, 1: text), its key as UTF-16, then its value and its children,
// each starting on a 32-bit boundary.
std::string Block(uint32_t type, const std::string& key, const std::string& value, const std::string& children) {
    std::string block(6, '\0');
    Put16(block, 2, uint32_t(value.size()));
    Put16(block, 4, type);
    for (char c : key) block += std::string{c, '\0'};
    block += std::string(2, '\0');
    PadTo32Bits(block);
    block += value;
    PadTo32Bits(block);
    block += children;
    Put16(block, 0, uint32_t(block.size()));
    return block;
}

// `version`'s block followed by a VarFileInfo child holding one translation.
std::string BlockWithChildren(const PeVersion& version) {
    std::string block = quor::test::VersionBlock(version);
    block += Block(1, "VarFileInfo", "", Block(0, "Translation", "\x09\x04\xB0\x04", ""));  // English (US), Unicode
    Put16(block, 0, uint32_t(block.size()));
    return block;
}

TEST(VersionInfo, ABlockWithChildrenAnswersItsFixedPart) {
    const PeVersion version{9, 0, 0, 4503};
    TempDir dir;
    const std::string path = dir.Path("children.dll");
    PeContents contents;
    contents.resources = {{uint16_t(16), uint16_t(1), BlockWithChildren(version)}};
    quor::test::WritePe(path, contents);
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
    ASSERT_GT(size, 0u) << GetLastError();
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwFileVersionMS, version.Ms());
    EXPECT_EQ(fixed.dwFileVersionLS, version.Ls());
}

// Linkers that align files to whole pages leave sections back to back: the
// resources start exactly where the section before them ends, in the file and
// in memory, and are read from their own section, not as an empty end of the
// one before.
TEST(VersionInfo, ResourcesRightAfterAnotherSectionAreFound) {
    const PeVersion version{7, 1, 0, 3055};
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        PeContents contents;
        contents.resources = {{std::string("WAVE"), std::string("Intro"), "sound"}};
        contents.fileVersion = version;
        contents.pe32Plus = pe32Plus;
        contents.dataSectionFirst = true;
        TempDir dir;
        const std::string path = dir.Path("paged.dll");
        quor::test::WritePe(path, contents);

        HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << GetLastError();
        HRSRC resource = FindResourceA(module, "Intro", "WAVE");
        EXPECT_NE(resource, nullptr) << GetLastError();
        if (resource != nullptr) {
            const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, resource)));
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(std::string(bytes, SizeofResource(module, resource)), "sound");
        }
        FreeLibrary(module);

        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
        ASSERT_GT(size, 0u) << GetLastError();
        std::vector<char> block(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
        LPVOID value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
        VS_FIXEDFILEINFO fixed;
        std::memcpy(&fixed, value, sizeof fixed);
        EXPECT_EQ(fixed.dwFileVersionLS, version.Ls());
    }
}

// A device or a pipe could feed bytes without end, or block the opening
// reader: the layer looks at what the path names before it reads.
TEST(VersionInfoLayer, SpecialFilesAreRefusedWithoutReading) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "the system's own file kinds";
    TempDir dir;
    const std::string fifo = dir.Path("pipe.dll");
    ASSERT_TRUE(quor::test::MakeFifo(fifo));
    for (const std::string& path : {std::string("/dev/zero"), std::string("/dev/null"), fifo}) {
        SCOPED_TRACE(path);
        const int before = quor::test::OpenDescriptors();
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeA(path.c_str(), nullptr), 0u);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        char block[256];
        EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, sizeof block, block));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        EXPECT_EQ(quor::test::OpenDescriptors(), before);
    }
}

}  // namespace

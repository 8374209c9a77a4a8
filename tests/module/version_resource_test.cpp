// SPDX-License-Identifier: MIT
// quor.dll carries a version resource with the project's version: the file
// and product versions and the texts Explorer shows, read back through the
// version-information calls a host uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/support/environment.h"

namespace {

// The version block of the DLL beside the test program.
std::vector<char> VersionBlock() {
    const std::string dll = quor::test::ProgramDirectory() + "\\quor.dll";
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(dll.c_str(), &handle);
    if (size == 0) return {};
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(dll.c_str(), 0, size, block.data())) return {};
    return block;
}

std::string Text(std::vector<char>& block, const std::string& name) {
    void* value = nullptr;
    UINT length = 0;
    const std::string path = "\\StringFileInfo\\040904B0\\" + name;
    if (!VerQueryValueA(block.data(), path.c_str(), &value, &length) || length == 0) return "<none>";
    return static_cast<const char*>(value);
}

TEST(VersionResource, TheDllDescribesItself) {
    std::vector<char> block = VersionBlock();
    ASSERT_FALSE(block.empty()) << "quor.dll has no version resource";
    void* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &fixed, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    char version[64];
    std::snprintf(version, sizeof version, "%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(info->dwFileVersionMS)),
                  static_cast<unsigned long>(LOWORD(info->dwFileVersionMS)),
                  static_cast<unsigned long>(HIWORD(info->dwFileVersionLS)));
    EXPECT_STREQ(version, QUOR_EXPECTED_VERSION);
    EXPECT_EQ(info->dwProductVersionMS, info->dwFileVersionMS);
    EXPECT_EQ(info->dwProductVersionLS, info->dwFileVersionLS);
    EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(Text(block, "FileVersion"), QUOR_EXPECTED_VERSION);
    EXPECT_EQ(Text(block, "ProductVersion"), QUOR_EXPECTED_VERSION);
    EXPECT_EQ(Text(block, "ProductName"), "quor");
    EXPECT_EQ(Text(block, "OriginalFilename"), "quor.dll");
    EXPECT_NE(Text(block, "FileDescription"), "<none>");
    EXPECT_NE(Text(block, "LegalCopyright").find("The quor authors"), std::string::npos);
}

}  // namespace

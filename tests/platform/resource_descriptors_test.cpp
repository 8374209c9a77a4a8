// SPDX-License-Identifier: MIT
// Module loads and version queries give back every descriptor they open, on
// success and on every way they fail: a host that probes many files must not
// run out of descriptors. The calls and their results are checked on every
// platform; the descriptors are counted where they are the program's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/win32.h"
#include "tests/support/descriptors.h"
#include "tests/support/fault_guard.h"
#include "tests/support/files.h"
#include "tests/support/pe_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using quor::test::BuildPe;
using quor::test::OpenDescriptors;
using quor::test::Pattern;
using quor::test::PeContents;
using quor::test::TempDir;
using quor::test::WriteFile;

// The descriptors open when it was made, and a check that as many are open now.
class DescriptorCount {
public:
    DescriptorCount() : m_before(quor::platform::kPosixLayer ? OpenDescriptors() : -1) {}

    void ExpectUnchanged(const char* after) const {
        if (m_before < 0) return;
        EXPECT_EQ(OpenDescriptors(), m_before) << "descriptors left open by " << after;
    }

private:
    int m_before;
};

PeContents Versioned() {
    PeContents contents;
    contents.resources = {{std::string("WAVE"), std::string("Intro"), Pattern(100)}};
    contents.fileVersion = quor::test::PeVersion{1, 2, 3, 4};
    return contents;
}

// What a probe of the file finds. `layerOnly`: the system's loader decides for
// itself whether such a file loads, so only the calls and the count are checked.
struct Probe {
    const char* what;
    std::optional<std::string> bytes;  // none: `name` is left as it is (missing, or the directory)
    const char* name;
    bool loads;
    bool finds;  // WAVE "Intro"
    bool versioned;
    bool layerOnly = false;
};

// Loads, looks up and frees the module, then asks for its version information,
// counting the descriptors after each step.
void ExpectDescriptorsGivenBack(const std::string& path, const Probe& probe) {
    const bool exact = !probe.layerOnly || quor::platform::kPosixLayer;
    {
        DescriptorCount count;
        HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (exact) {
            EXPECT_EQ(module != nullptr, probe.loads) << GetLastError();
        }
        if (module != nullptr) {
            HRSRC resource = FindResourceA(module, "Intro", "WAVE");
            if (exact) {
                EXPECT_EQ(resource != nullptr, probe.finds) << GetLastError();
            }
            if (resource != nullptr) {
                EXPECT_EQ(SizeofResource(module, resource), 100u);
                EXPECT_NE(LoadResource(module, resource), nullptr);
            }
            EXPECT_TRUE(FreeLibrary(module));
        }
        count.ExpectUnchanged("LoadLibraryExA and FreeLibrary");
    }
    DWORD size = 0;
    {
        DescriptorCount count;
        size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
        if (exact) {
            EXPECT_EQ(size != 0, probe.versioned) << GetLastError();
        }
        count.ExpectUnchanged("GetFileVersionInfoSizeA");
    }
    {
        std::vector<char> block(size != 0 ? size : 64);
        DescriptorCount count;
        const BOOL got = GetFileVersionInfoA(path.c_str(), 0, DWORD(block.size()), block.data());
        if (exact) {
            EXPECT_EQ(got != FALSE, probe.versioned) << GetLastError();
        }
        count.ExpectUnchanged("GetFileVersionInfoA");
    }
}

TEST(ResourceDescriptors, EveryProbeGivesBackItsDescriptors) {
    const std::string image = BuildPe(Versioned());
    // e_lfanew at the last two bytes: the signature it names runs past the end.
    std::string hostile = image;
    const size_t lastTwo = image.size() - 2;
    for (int i = 0; i < 4; ++i) hostile[0x3C + i] = static_cast<char>(lastTwo >> (8 * i) & 0xFF);
    const std::string text = "plain text, long enough to hold a DOS header but nothing like one";
    const Probe probes[] = {
        {"a versioned image", image, "good.dll", true, true, true},
        {"text", text, "a.txt", false, false, false},
        {"signature offset at the end", hostile, "hostile.dll", false, false, false},
        {"cut in its headers", image.substr(0, 0xA0), "cut.dll", false, false, false, true},
        {"cut in its resource directory", image.substr(0, quor::test::kResourceFileOffset + 0x30), "short.dll", true,
         false, false, true},
        {"empty file", std::string(), "empty.dll", false, false, false},
        {"missing file", std::nullopt, "missing.dll", false, false, false},
        {"directory", std::nullopt, "", false, false, false},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.what);
        TempDir dir;
        const std::string path = dir.Path(probe.name);
        if (probe.bytes) WriteFile(path, *probe.bytes);
        ExpectDescriptorsGivenBack(path, probe);
    }
}

TEST(ResourceDescriptors, AFailedAllocationGivesBackTheDescriptor) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "allocation is the system's";
    quor::test::FaultGuard guard;
    TempDir dir;
    const std::string path = dir.Path("good.dll");
    WriteFile(path, BuildPe(Versioned()));
    // The file's bytes are the first allocation after the file is open.
    struct Call {
        const char* what;
        bool (*run)(const std::string&);
    };
    const Call calls[] = {
        {"LoadLibraryExA",
         [](const std::string& p) { return LoadLibraryExA(p.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE) != nullptr; }},
        {"GetFileVersionInfoSizeA",
         [](const std::string& p) { return GetFileVersionInfoSizeA(p.c_str(), nullptr) != 0; }},
        {"GetFileVersionInfoA",
         [](const std::string& p) {
             char block[512];
             return GetFileVersionInfoA(p.c_str(), 0, sizeof block, block) != FALSE;
         }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.what);
        DescriptorCount count;
        quor::fault::FailNth(quor::fault::Site::Alloc, 1);
        SetLastError(0);
        EXPECT_FALSE(call.run(path));
        EXPECT_TRUE(quor::fault::Fired(quor::fault::Site::Alloc));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
        quor::fault::Reset();
        count.ExpectUnchanged(call.what);
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// The media runtime probe over core libraries written with chosen versions
// and over files that are missing, damaged or of the wrong kind. Each test
// places its files in the directories the probe looks in (see probe_dirs.h):
// a prefix of its own with the POSIX layer, the prefix's real directories
// under Wine, where Wine's version library reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fault.h"
#include "platform/win32.h"
#include "system/media_probe.h"
#include "tests/support/descriptors.h"
#include "tests/support/environment.h"
#include "tests/support/fault_guard.h"
#include "tests/support/files.h"
#include "tests/support/pe_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/system/probe_dirs.h"

namespace {

using quor::test::BuildPe;
using quor::test::PeContents;
using quor::test::PeVersion;
using quor::test::ProbeDirs;
using quor::test::ScopedEnv;
using quor::test::TempDir;

constexpr PeVersion kThreshold{7, 1, 0, 3055};

#define SKIP_UNLESS_READY(dirs) \
    if (!(dirs).Ready()) GTEST_SKIP() << (dirs).Why()

// Probes once and checks that the call gave back every descriptor it opened
// (counted where they are this program's own).
int Probe() {
    const int before = quor::platform::kPosixLayer ? quor::test::OpenDescriptors() : -1;
    const int result = Quor_SupportsWMA();
    if (before >= 0) {
        EXPECT_EQ(quor::test::OpenDescriptors(), before) << "descriptors left open by the probe";
    }
    return result;
}

// An image whose version resource is `block`.
std::string ImageWithBlock(const std::string& block) {
    PeContents contents;
    contents.resources = {{uint16_t(16), uint16_t(1), block}};
    return BuildPe(contents);
}

// A core library whose file version and product version differ.
std::string ImageWithVersions(const PeVersion& file, const PeVersion& product) {
    std::string block = quor::test::VersionBlock(file);
    constexpr size_t kProductMs = 40 + 16;  // VS_FIXEDFILEINFO starts 40 bytes into the block
    auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) block[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    };
    put32(kProductMs, product.Ms());
    put32(kProductMs + 4, product.Ls());
    return ImageWithBlock(block);
}

TEST(MediaProbe, VersionThresholds) {
    struct Case {
        PeVersion version;
        int expected;
    };
    const Case cases[] = {
        {{7, 1, 0, 3055}, 1},  {{7, 1, 9, 3055}, 1},                              // the third number plays no part
        {{7, 1, 9, 3054}, 0},  {{7, 1, 0, 3054}, 0},      {{7, 1, 0, 65535}, 1},  // read unsigned: 65535 is not -1
        {{7, 2, 0, 0}, 1},     {{7, 65535, 0, 0}, 1},     {{8, 0, 0, 0}, 1},     {{9, 0, 0, 2980}, 1},
        {{32768, 0, 0, 0}, 1},  // a major number with its top bit set is still greater than 7
        {{7, 0, 9, 9999}, 0},  {{7, 0, 65535, 65535}, 0}, {{6, 4, 9, 1000}, 0},  {{0, 0, 0, 0}, 0},
    };
    ProbeDirs dirs;
    SKIP_UNLESS_READY(dirs);
    dirs.PlaceSecond();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version.major) + "." + std::to_string(c.version.minor) + "." +
                     std::to_string(c.version.build) + "." + std::to_string(c.version.revision));
        dirs.PlaceCore(c.version);
        EXPECT_EQ(Probe(), c.expected);
    }
}

TEST(MediaProbe, OnlyTheFileVersionCounts) {
    ProbeDirs dirs;
    SKIP_UNLESS_READY(dirs);
    dirs.PlaceSecond();
    dirs.PlaceCoreBytes(ImageWithVersions(kThreshold, PeVersion{6, 0, 0, 0}));
    EXPECT_EQ(Probe(), 1);
    dirs.PlaceCoreBytes(ImageWithVersions(PeVersion{6, 0, 0, 0}, PeVersion{9, 0, 0, 0}));
    EXPECT_EQ(Probe(), 0);
}

TEST(MediaProbe, CoreLibrariesThatCannotPassGiveZero) {
    PeContents unversioned;
    unversioned.resources = {{std::string("WAVE"), std::string("Intro"), "sound"}};
    std::string noFixedPart = quor::test::VersionBlock(kThreshold);
    noFixedPart[2] = 0;  // wValueLength
    std::string badSignature = quor::test::VersionBlock(kThreshold);
    badSignature[40] ^= 1;
    PeContents wide;
    wide.fileVersion = kThreshold;
    wide.pe32Plus = true;
    struct Case {
        const char* what;
        std::string bytes;
        int expected;
        bool layerOnly = false;  // the system's version library reads the fixed part without checking it
    };
    const Case cases[] = {
        {"text", "plain text, long enough to hold a DOS header but nothing like one", 0},
        {"empty", "", 0},
        {"no resources", BuildPe(PeContents{}), 0},
        {"no version resource", BuildPe(unversioned), 0},
        {"a fixed part of no length", ImageWithBlock(noFixedPart), 0},
        {"a fixed part without its signature", ImageWithBlock(badSignature), 0, true},
        {"cut inside its resources", BuildPe(wide).substr(0, quor::test::kResourceFileOffset + 0x30), 0},
        {"a PE32+ image at the threshold", BuildPe(wide), 1},
    };
    ProbeDirs dirs;
    SKIP_UNLESS_READY(dirs);
    dirs.PlaceSecond();
    EXPECT_EQ(Probe(), 0) << "no core library";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.layerOnly && !quor::platform::kPosixLayer) continue;
        dirs.PlaceCoreBytes(c.bytes);
        EXPECT_EQ(Probe(), c.expected);
    }
    std::filesystem::remove(dirs.CorePath());
    std::filesystem::create_directory(dirs.CorePath());
    EXPECT_EQ(Probe(), 0) << "a directory named as the core library";
}

TEST(MediaProbe, TheSecondFileMustExist) {
    ProbeDirs dirs;
    SKIP_UNLESS_READY(dirs);
    dirs.PlaceCore(kThreshold);
    EXPECT_EQ(Probe(), 0) << "missing";
    std::filesystem::create_directory(dirs.SecondPath());
    EXPECT_EQ(Probe(), 1) << "a directory exists as a path";
    std::filesystem::remove(dirs.SecondPath());
    dirs.PlaceSecond();
    EXPECT_EQ(Probe(), 1) << "an empty file";
}

// Each allocation of a probe fails in turn, until a probe runs without a
// failure: every failed one answers 0 and leaks nothing.
TEST(MediaProbe, AFailedAllocationGivesZero) {
    ProbeDirs dirs;
    SKIP_UNLESS_READY(dirs);
    dirs.PlaceCore(kThreshold);
    dirs.PlaceSecond();
    quor::test::FaultGuard guard;
    for (int nth = 1; nth < 100; ++nth) {
        SCOPED_TRACE(nth);
        quor::fault::FailNth(quor::fault::Site::Alloc, nth);
        const int result = Probe();
        if (!quor::fault::Fired(quor::fault::Site::Alloc)) {
            EXPECT_EQ(result, 1);
            EXPECT_GT(nth, 1) << "the probe allocates its version block";
            return;
        }
        EXPECT_EQ(result, 0);
        quor::fault::Reset();
    }
    FAIL() << "the probe never ran without an injected failure";
}

// A path of exactly `length` characters made of `root` and directories below it.
std::filesystem::path PathOfLength(const std::filesystem::path& root, size_t length) {
    std::string path = root.string();
    while (path.size() < length) {
        const size_t room = length - path.size() - 1;  // after the '/'
        // A component of at most 100 characters, leaving none shorter than 2.
        size_t take = room > 100 ? 100 : room;
        if (room > 100 && room - take < 2) take -= 2;
        path += "/" + std::string(take, 'p');
    }
    return path;
}

// A directory whose path with the file name would not fit the probe's
// 260-character buffer is refused rather than cut, as is a directory that
// cannot be found at all.
TEST(MediaProbeLayer, DirectoriesThatDoNotFitGiveZero) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "the system's directories are where they are";
    constexpr size_t kUnderPrefix = std::char_traits<char>::length("/drive_c/windows/system32\\wmvcore.dll");
    struct Case {
        size_t corePathLength;  // the system directory, '\', the file name
        int expected;
    };
    const Case cases[] = {
        {259, 1},  // the longest path that leaves room for the terminator
        {260, 0},
        {300, 0},  // the system directory alone does not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corePathLength);
        TempDir dir;
        const auto prefix = PathOfLength(dir.Root(), c.corePathLength - kUnderPrefix);
        ScopedEnv env("WINEPREFIX", prefix.string());
        std::filesystem::create_directories(prefix / "drive_c/windows/system32");
        PeContents contents;
        contents.fileVersion = kThreshold;
        quor::test::WritePe((prefix / "drive_c/windows/system32/wmvcore.dll").string(), contents);
        quor::test::WriteFile((prefix / "drive_c/windows/wmsysprx.prx").string(), "");
        const size_t systemLength = c.corePathLength - std::char_traits<char>::length("\\wmvcore.dll");
        // The helper gives nothing for a directory that does not fit MAX_PATH.
        ASSERT_EQ(quor::test::SystemDirectory().size(), systemLength < MAX_PATH ? systemLength : 0)
            << "the prefix is not where the case wants it";
        EXPECT_EQ(Probe(), c.expected);
    }
    ScopedEnv relative("WINEPREFIX", "relative/prefix");
    EXPECT_EQ(Probe(), 0) << "no system directory";
}

}  // namespace

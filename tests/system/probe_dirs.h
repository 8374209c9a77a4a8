// SPDX-License-Identifier: MIT
// The two directories that the media runtime probe looks in, made ready for
// one test. With the library's POSIX layer they are a Wine-style prefix of the
// test's own ($WINEPREFIX pointed at a temporary directory). Under Wine they
// are the prefix's real directories: the files the test places there replace
// the prefix's own, which are put aside and put back when the test ends (and
// put back first if an earlier run died before it could). On Windows itself
// the system's directories are never written: the directories are not ready.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/environment.h"
#include "tests/support/pe_writer.h"
#include "tests/support/temp_dir.h"

namespace quor::test {

// The file names the probe looks for.
constexpr char kCoreLibraryName[] = "wmvcore.dll";  // in the system directory
constexpr char kSecondFileName[] = "wmsysprx.prx";  // in the Windows directory

class ProbeDirs {
public:
    ProbeDirs();
    ~ProbeDirs();
    ProbeDirs(const ProbeDirs&) = delete;
    ProbeDirs& operator=(const ProbeDirs&) = delete;

    // Whether the test may place files; when not, why (for GTEST_SKIP).
    bool Ready() const { return m_why.empty(); }
    const std::string& Why() const { return m_why; }

    const std::filesystem::path& System() const { return m_system; }
    const std::filesystem::path& Windows() const { return m_windows; }
    std::filesystem::path CorePath() const { return m_system / kCoreLibraryName; }
    std::filesystem::path SecondPath() const { return m_windows / kSecondFileName; }

    // The core library as an image carrying `version`, or as any bytes.
    void PlaceCore(const PeVersion& version) const;
    void PlaceCoreBytes(const std::string& bytes) const;
    // The second file, empty.
    void PlaceSecond() const;

private:
    void PutAside(const std::filesystem::path& path);

    std::optional<TempDir> m_prefix;
    std::optional<ScopedEnv> m_env;
    std::filesystem::path m_system;
    std::filesystem::path m_windows;
    std::vector<std::filesystem::path> m_putAside;  // files of the prefix's own, to put back
    std::string m_why;
};

// The directory that GetSystemDirectoryA or GetWindowsDirectoryA gives,
// empty when the call fails.
std::string SystemDirectory();
std::string WindowsDirectory();

}  // namespace quor::test

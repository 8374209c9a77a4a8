// SPDX-License-Identifier: MIT
#include "tests/system/probe_dirs.h"

#include <system_error>

#include "platform/win32.h"
#include "tests/support/files.h"

namespace quor::test {
namespace {

// Appended to a file's path to name its put-aside copy, so CorePath() gives
// <system>/wmvcore.dll.quor-test-aside.
constexpr char kAsideSuffix[] = ".quor-test-aside";

using Query = UINT(WINAPI*)(LPSTR, UINT);

// A result of 0 is the call's failure, and one of MAX_PATH or more means the path did not fit the
// buffer; both give the empty string that the constructor takes as unknown.
std::string Directory(Query query) {
    std::string path(MAX_PATH, '\0');
    const UINT length = query(path.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::string();
    path.resize(length);
    return path;
}

std::filesystem::path Aside(const std::filesystem::path& path) {
    std::filesystem::path aside = path;
    aside += kAsideSuffix;
    return aside;
}

}  // namespace

std::string SystemDirectory() { return Directory(GetSystemDirectoryA); }
std::string WindowsDirectory() { return Directory(GetWindowsDirectoryA); }

ProbeDirs::ProbeDirs() {
    if (quor::platform::kPosixLayer) {
        m_prefix.emplace();
        m_env.emplace("WINEPREFIX", m_prefix->Root().string());
    } else if (!RunningUnderWine()) {
        m_why = "the system's own directories are never written";
        return;
    }
    // Asked only after $WINEPREFIX is set, so under the POSIX layer these name directories inside
    // the test's own prefix.
    m_system = SystemDirectory();
    m_windows = WindowsDirectory();
    if (m_system.empty() || m_windows.empty()) {
        m_why = "the system and Windows directories are not known";
        return;
    }
    std::error_code error;
    // A directory that already exists is no error.
    std::filesystem::create_directories(m_system, error);
    if (error) {
        m_why = "cannot create " + m_system.string() + ": " + error.message();
        return;
    }
    // A failed put-aside sets m_why, so Ready() turns false and the destructor then removes
    // nothing.
    PutAside(CorePath());
    PutAside(SecondPath());
}

ProbeDirs::~ProbeDirs() {
    std::error_code error;
    // Only what the test may have placed goes: a prefix's own file that could
    // not be put aside stays where it is.
    if (!m_prefix && Ready()) {
        std::filesystem::remove_all(CorePath(), error);
        std::filesystem::remove_all(SecondPath(), error);
    }
    // The error_code overload reports a failure without throwing, so every recorded file is tried
    // even when an earlier rename failed.
    for (const auto& path : m_putAside) std::filesystem::rename(Aside(path), path, error);
}

void ProbeDirs::PutAside(const std::filesystem::path& path) {
    if (m_prefix) return;  // a prefix of the test's own holds nothing to keep
    std::error_code error;
    const auto aside = Aside(path);
    // A copy left aside by a run that died goes back first; otherwise the rename below would put
    // the test's file over the prefix's own copy and lose it.
    if (std::filesystem::exists(aside, error)) std::filesystem::rename(aside, path, error);
    if (!std::filesystem::exists(path, error)) return;
    std::filesystem::rename(path, aside, error);
    if (error) {
        m_why = "cannot put " + path.string() + " aside: " + error.message();
        return;
    }
    m_putAside.push_back(path);
}

void ProbeDirs::PlaceCore(const PeVersion& version) const {
    PeContents contents;
    contents.fileVersion = version;
    PlaceCoreBytes(BuildPe(contents));
}

void ProbeDirs::PlaceCoreBytes(const std::string& bytes) const { WriteFile(CorePath().string(), bytes); }

void ProbeDirs::PlaceSecond() const { WriteFile(SecondPath().string(), ""); }

}  // namespace quor::test

// SPDX-License-Identifier: MIT
// The Windows and system directories and the shell's existence test, as the
// media runtime probe uses them: Windows' contract for the buffer-size result
// on every platform, the Wine-style prefix where the directories are the
// POSIX layer's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/win32.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using quor::test::ScopedEnv;
using quor::test::TempDir;

using Query = UINT(WINAPI*)(LPSTR, UINT);

struct NamedQuery {
    const char* name;
    Query query;
};

const NamedQuery kQueries[] = {{"GetWindowsDirectoryA", GetWindowsDirectoryA},
                               {"GetSystemDirectoryA", GetSystemDirectoryA}};

std::optional<std::string> Directory(Query query) {
    char buffer[MAX_PATH];
    const UINT length = query(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    return std::string(buffer, length);
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// With room for the path and its terminator the result is the length copied;
// with less, nothing is written and the result is the size needed.
TEST(Directories, ResultIsTheLengthOrTheSizeNeeded) {
    for (const NamedQuery& q : kQueries) {
        SCOPED_TRACE(q.name);
        const UINT needed = q.query(nullptr, 0);
        ASSERT_GT(needed, 1u);
        ASSERT_LT(needed, 1000u);
        const std::string untouched(needed + 8, '#');
        const UINT sizes[] = {needed, needed + 7, needed - 1, 1, 0};
        for (UINT size : sizes) {
            SCOPED_TRACE(size);
            std::string buffer = untouched;
            const UINT result = q.query(buffer.data(), size);
            if (size >= needed) {
                EXPECT_EQ(result, needed - 1);
                EXPECT_EQ(buffer[result], '\0');
                EXPECT_EQ(buffer.find('\0'), result);
                EXPECT_EQ(buffer.substr(result + 1), untouched.substr(result + 1));
            } else {
                EXPECT_EQ(result, needed);
                EXPECT_EQ(buffer, untouched);
            }
        }
    }
}

TEST(Directories, TheSystemDirectoryLiesInTheWindowsDirectory) {
    const auto windows = Directory(GetWindowsDirectoryA);
    const auto system = Directory(GetSystemDirectoryA);
    ASSERT_TRUE(windows && system);
    const std::string name = "system32";
    ASSERT_EQ(system->size(), windows->size() + 1 + name.size()) << *system;
    EXPECT_EQ(Lower(system->substr(0, windows->size())), Lower(*windows));
    EXPECT_TRUE((*system)[windows->size()] == '\\' || (*system)[windows->size()] == '/');
    EXPECT_EQ(Lower(system->substr(windows->size() + 1)), name);
}

TEST(DirectoriesLayer, TheyFollowThePrefix) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "the system's directories are its own";
    struct Case {
        const char* what;
        std::optional<std::string> prefix;   // $WINEPREFIX; none: unset
        std::optional<std::string> home;     // $HOME; none: unset
        std::optional<std::string> windows;  // none: refused
    };
    const Case cases[] = {
        {"the prefix", "/srv/p", "/home/h", "/srv/p/drive_c/windows"},
        {"trailing slashes", "/srv/p//", "/home/h", "/srv/p/drive_c/windows"},
        {"the root", "/", "/home/h", "/drive_c/windows"},
        {"no prefix", std::nullopt, "/home/h", "/home/h/.wine/drive_c/windows"},
        {"an empty prefix", "", "/home/h/", "/home/h/.wine/drive_c/windows"},
        {"a relative prefix", "srv/p", "/home/h", std::nullopt},
        {"a relative home", std::nullopt, "home/h", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv prefix("WINEPREFIX", c.prefix);
        ScopedEnv home("HOME", c.home);
        if (!c.windows) {
            for (const NamedQuery& q : kQueries) {
                char buffer[MAX_PATH] = "untouched";
                SetLastError(0);
                EXPECT_EQ(q.query(buffer, MAX_PATH), 0u) << q.name;
                EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
                EXPECT_STREQ(buffer, "untouched");
            }
            continue;
        }
        EXPECT_EQ(Directory(GetWindowsDirectoryA), *c.windows);
        EXPECT_EQ(Directory(GetSystemDirectoryA), *c.windows + "/system32");
    }
    // Without $HOME the user's entry in the password database names the home.
    ScopedEnv prefix("WINEPREFIX", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    const auto windows = Directory(GetWindowsDirectoryA);
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->front(), '/');
    EXPECT_TRUE(windows->ends_with("/.wine/drive_c/windows")) << *windows;
}

TEST(PathFileExists, FilesAndDirectoriesExist) {
    TempDir dir;
    quor::test::WriteFile(dir.Path("file.prx"), "");
    std::filesystem::create_directory(dir.Path("sub"));
    const std::string root = dir.Root().string();
    struct Case {
        std::string path;
        bool exists;
        DWORD error;
    };
    const Case cases[] = {
        {dir.Path("file.prx"), true, 0},
        {root + "\\file.prx", true, 0},
        {dir.Path("sub"), true, 0},
        {root + "\\sub\\", true, 0},
        {dir.Path("missing.prx"), false, ERROR_FILE_NOT_FOUND},
        {root + "\\missing\\file.prx", false, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SetLastError(0);
        EXPECT_EQ(PathFileExistsA(c.path.c_str()) != FALSE, c.exists);
        if (!c.exists) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    EXPECT_FALSE(PathFileExistsA(""));
}

}  // namespace

// SPDX-License-Identifier: MIT
// The path string functions as a host calls them: tables of input and
// expected output, the relative form both ways over random paths, and the
// refusals. Every call runs on a guarded output buffer and on copies of its
// inputs, so that each row also shows that nothing is written past the
// result's terminator and that the inputs come back as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "system/path_strings.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

// What an output buffer holds before the call: a row expecting it means the
// function left the buffer untouched.
constexpr const char* kUntouched = "untouched";
constexpr char kGuard = '#';

struct Output {
    int result;
    std::string text;
    bool operator==(const Output&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Output& output) {
    return stream << output.result << " \"" << output.text << "\"";
}

// Runs `call` on an output buffer that holds kUntouched followed by guard
// bytes, and fails the test when a byte past the result's terminator changed.
Output WithBuffer(const std::function<int(char*)>& call) {
    std::vector<char> buffer(1024, kGuard);
    std::memcpy(buffer.data(), kUntouched, std::strlen(kUntouched) + 1);
    const int result = call(buffer.data());
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    EXPECT_NE(end, buffer.end()) << "the output is not terminated";
    const std::string text(buffer.begin(), end);
    const size_t clean = std::max(text.size(), std::strlen(kUntouched)) + 1;
    EXPECT_TRUE(
        std::all_of(buffer.begin() + static_cast<ptrdiff_t>(clean), buffer.end(), [](char c) { return c == kGuard; }))
        << "bytes written past the terminator of \"" << text << "\"";
    return {result, text};
}

// A writable copy of an input string that can tell whether the call changed it.
class Input {
public:
    explicit Input(const std::string& text) : m_text(text), m_buffer(text.begin(), text.end()) {
        m_buffer.push_back('\0');
    }
    ~Input() { EXPECT_STREQ(m_buffer.data(), m_text.c_str()) << "an input string was changed"; }
    char* get() { return m_buffer.data(); }

private:
    std::string m_text;
    std::vector<char> m_buffer;
};

Output ToRelative(const std::string& base, const std::string& path) {
    Input b(base), p(path);
    return WithBuffer([&](char* out) { return AbsoluteToRelative(b.get(), p.get(), out); });
}

Output ToAbsolute(const std::string& base, const std::string& relative) {
    Input b(base), r(relative);
    return WithBuffer([&](char* out) { return RelativeToAbsolute(b.get(), r.get(), out); });
}

struct ConversionCase {
    const char* base;
    const char* input;
    Output expected;
};

TEST(RelativeForm, EachRowOfTheTableConvertsBothWays) {
    const char* base = "C:\\a\\b\\f.txt";
    const struct {
        const char* path;
        const char* form;
    } rows[] = {
        {"C:\\a\\b\\g.txt", "\\g.txt"},
        {"C:\\a\\b\\sub\\g.txt", "\\sub\\g.txt"},
        {"C:\\a\\c\\g.txt", "\\..\\c\\g.txt"},
        {"C:\\a\\c\\d\\g.txt", "\\..\\c\\d\\g.txt"},
        {"C:\\x\\y\\g.txt", "\\..\\..\\x\\y\\g.txt"},
        {"C:\\g.txt", "\\..\\..\\g.txt"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ToRelative(base, row.path), (Output{1, row.form})) << row.path;
        EXPECT_EQ(ToAbsolute(base, row.form), (Output{1, row.path})) << row.form;
    }
}

TEST(AbsoluteToRelative, Table) {
    const ConversionCase cases[] = {
        {"C:\\a\\b\\f.txt", "C:\\a\\b\\g.txt", {1, "\\g.txt"}},
        {"C:\\a\\b\\f.txt", "C:\\g.txt", {1, "\\..\\..\\g.txt"}},
        // No relative form across drives, nor for the same drive in the other case.
        {"C:\\a\\b\\f.txt", "D:\\a\\g.txt", {0, ""}},
        {"C:\\a\\b\\f.txt", "c:\\a\\b\\g.txt", {0, ""}},
        {"C:\\a\\b\\f.txt", "", {0, ""}},
        // Directory names compare case-sensitively.
        {"C:\\A\\b\\f.txt", "C:\\a\\b\\g.txt", {1, "\\..\\..\\a\\b\\g.txt"}},
        // One component a prefix of the other: the form climbs out of the
        // shorter and names the longer again, so it leads back to the path.
        {"C:\\a\\b\\f.txt", "C:\\a\\bc\\g.txt", {1, "\\..\\bc\\g.txt"}},
        {"C:\\a\\b\\f.txt", "C:\\a\\b", {1, "\\..\\b"}},
        {"C:\\a\\bc\\f.txt", "C:\\a\\b\\g.txt", {1, "\\..\\b\\g.txt"}},
        {"C:\\a\\bc\\f.txt", "C:\\a\\b", {1, "\\..\\b"}},
        // Paths without a drive and server paths share their leading backslashes.
        {"\\a\\f.txt", "\\b\\g.txt", {1, "\\..\\b\\g.txt"}},
        {"\\\\srv\\share\\d\\f.txt", "\\\\srv\\share\\e\\g.txt", {1, "\\..\\e\\g.txt"}},
        // A forward slash is an ordinary character.
        {"C:\\a/b\\f.txt", "C:\\a/b\\g.txt", {1, "\\g.txt"}},
    };
    for (const ConversionCase& c : cases)
        EXPECT_EQ(ToRelative(c.base, c.input), c.expected) << c.base << " " << c.input;
}

TEST(RelativeToAbsolute, Table) {
    const ConversionCase cases[] = {
        {"C:\\a\\b\\f.txt", "\\..\\..\\y\\z.txt", {1, "C:\\y\\z.txt"}},
        {"C:\\a\\b\\f.txt", "\\g.txt", {1, "C:\\a\\b\\g.txt"}},
        {"C:\\a\\b\\f.txt", "..\\x", {1, "C:\\a\\x"}},  // the first character is skipped, whatever it is
        {"C:\\a\\b\\f.txt", "x\\..\\y", {1, "C:\\y"}},
        {"C:\\a\\b\\f.txt", "\\..", {0, kUntouched}},
        {"C:\\a\\b\\f.txt", "\\", {0, kUntouched}},
        {"C:\\a\\b\\f.txt", "", {0, kUntouched}},
        // Only backslashes in the leading run climb; a leading dot of a name is lost.
        {"C:\\a\\b\\f.txt", "\\.\\x", {1, "C:\\a\\x"}},
        {"C:\\a\\b\\f.txt", "\\...\\x", {1, "C:\\a\\x"}},
        {"C:\\a\\b\\f.txt", "\\.hidden", {1, "C:\\a\\b\\hidden"}},
        {"C:\\a\\b\\f.txt", "\\..\\c\\..\\d", {1, "C:\\a\\c\\..\\d"}},
        // A form that climbs more levels than the base holds stops at the drive's root.
        {"C:\\a\\b\\f.txt", "\\..\\..\\..\\y", {1, "C:\\y"}},
        {"C:\\a\\b\\f.txt", "\\..\\..\\..\\..\\..\\..\\y", {1, "C:\\y"}},
        {"C:\\f.txt", "\\..\\y", {1, "C:\\y"}},
        {"C:\\f.txt", "\\..\\..\\y", {1, "C:\\y"}},
        {"\\a\\b\\f.txt", "\\..\\..\\..\\y", {1, "\\y"}},
        {"\\\\srv\\share\\f.txt", "\\..\\..\\..\\y", {1, "\\y"}},
        {"a\\b\\f.txt", "\\..\\..\\y", {1, "a\\y"}},
        {"C:a\\b\\f.txt", "\\..\\..\\y", {1, "C:a\\y"}},
    };
    for (const ConversionCase& c : cases)
        EXPECT_EQ(ToAbsolute(c.base, c.input), c.expected) << c.base << " " << c.input;
}

// A base without a directory part, or with one that would not fit 259
// characters, gives both conversions nothing to work from.
TEST(Conversions, RefuseABaseWithoutAUsableDirectory) {
    const std::string fits = "C:\\" + std::string(255, 'd') + "\\";  // 259 characters
    const std::string tooLong = "C:\\" + std::string(256, 'd') + "\\";
    ASSERT_EQ(fits.size(), 259u);

    for (const std::string& base : {std::string(), std::string("f.txt"), std::string("\\f.txt"), std::string("C:"),
                                    std::string("C:f.txt"), tooLong + "f.txt", tooLong}) {
        EXPECT_EQ(ToRelative(base, "C:\\a\\g.txt"), (Output{0, ""})) << base;
        EXPECT_EQ(ToAbsolute(base, "\\g.txt"), (Output{0, kUntouched})) << base;
    }
    // A long file name after a short directory is no obstacle.
    const std::string longName = "C:\\a\\" + std::string(400, 'n');
    EXPECT_EQ(ToRelative(longName, "C:\\a\\g.txt"), (Output{1, "\\g.txt"}));
    EXPECT_EQ(ToAbsolute(longName, "\\g.txt"), (Output{1, "C:\\a\\g.txt"}));
    // The longest directory that fits works both ways.
    EXPECT_EQ(ToRelative(fits + "f.txt", fits + "g.txt"), (Output{1, "\\g.txt"}));
    EXPECT_EQ(ToAbsolute(fits + "f.txt", "\\g.txt"), (Output{1, fits + "g.txt"}));
    EXPECT_EQ(ToRelative(fits + "f.txt", "C:\\g.txt"), (Output{1, "\\..\\g.txt"}));
}

TEST(Conversions, RefuseNullArguments) {
    char base[] = "C:\\a\\f.txt";
    char path[] = "C:\\a\\g.txt";
    EXPECT_EQ(WithBuffer([&](char* out) { return AbsoluteToRelative(nullptr, path, out); }), (Output{0, ""}));
    EXPECT_EQ(WithBuffer([&](char* out) { return AbsoluteToRelative(base, nullptr, out); }), (Output{0, ""}));
    EXPECT_EQ(AbsoluteToRelative(base, path, nullptr), 0);
    EXPECT_EQ(WithBuffer([&](char* out) { return RelativeToAbsolute(nullptr, path, out); }), (Output{0, kUntouched}));
    EXPECT_EQ(WithBuffer([&](char* out) { return RelativeToAbsolute(base, nullptr, out); }), (Output{0, kUntouched}));
    EXPECT_EQ(RelativeToAbsolute(base, path, nullptr), 0);
}

// The header's bounds on the output buffers, met exactly by the worst case:
// a base directory of 259 characters, all backslashes after the first, climbs
// 258 levels from a path that shares only its first character.
TEST(Conversions, OutputsFitTheStatedBuffers) {
    std::string base = "C" + std::string(258, '\\');
    std::string path = "Cx";
    std::vector<char> relative(path.size() + 775, kGuard);
    ASSERT_EQ(AbsoluteToRelative(base.data(), path.data(), relative.data()), 1);
    EXPECT_EQ(std::strlen(relative.data()), relative.size() - 1);

    std::string deep = "C:";
    for (int level = 0; level < 128; ++level) deep += "\\d";
    deep += "\\";
    ASSERT_EQ(deep.size(), 259u);
    std::string form = "\\" + std::string(1000, '.') + "x";  // a long run that climbs nothing
    std::vector<char> absolute(259 + form.size() + 1, kGuard);
    ASSERT_EQ(RelativeToAbsolute(deep.data(), form.data(), absolute.data()), 1);
    EXPECT_EQ(std::string(absolute.data()), deep + "x");
    std::string climb;
    for (int level = 0; level < 128; ++level) climb += "\\..";
    EXPECT_EQ(ToRelative(deep, "C:\\x"), (Output{1, climb + "\\x"}));
    EXPECT_EQ(ToAbsolute(deep, climb + "\\x"), (Output{1, "C:\\x"}));
}

// The conversions take their output after their inputs are read, so a host
// may convert a path in its own buffer.
TEST(Conversions, OutputMayBeAnInputsBuffer) {
    char base[64] = "C:\\a\\b\\f.txt";
    char path[64] = "C:\\a\\c\\g.txt";
    ASSERT_EQ(AbsoluteToRelative(base, path, path), 1);
    EXPECT_STREQ(path, "\\..\\c\\g.txt");
    ASSERT_EQ(RelativeToAbsolute(base, path, path), 1);
    EXPECT_STREQ(path, "C:\\a\\c\\g.txt");
    char other[64] = "C:\\x\\y.txt";
    ASSERT_EQ(AbsoluteToRelative(base, other, base), 1);
    EXPECT_STREQ(base, "\\..\\..\\x\\y.txt");
}

// A random path: a drive part shared by base and target, then components
// drawn from a few short names, so that many pairs share directories, differ
// in case only, or have one component a prefix of the other. Names never
// begin with a dot (the relative form drops such a dot by design) and hold
// no colon.
class PathMaker {
public:
    explicit PathMaker(unsigned seed) : m_random(seed) {}

    std::string Drive() { return Pick({"C:", "", "\\\\srv\\share", "D:\\x.y"}); }

    std::string File(const std::string& drive) {
        std::string path = drive;
        // A path without a drive needs one directory to give a base a directory part.
        const int depth = Count(drive.empty() ? 1 : 0, 5);
        for (int i = 0; i < depth; ++i) path += "\\" + Pick({"a", "b", "ab", "ba", "A", "a.b", "a b", "b/c"});
        return path + "\\" + Pick({"f.txt", "a", "ab", "b.c", "g"});
    }

    int Count(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

private:
    std::string Pick(std::initializer_list<const char*> names) {
        return *(names.begin() + Count(0, static_cast<int>(names.size()) - 1));
    }

    std::mt19937 m_random;
};

TEST(RelativeForm, LeadsBackToThePathForRandomPathsOnOneDrive) {
    const unsigned seed = std::random_device{}();
    PathMaker maker(seed);
    for (int round = 0; round < 10000; ++round) {
        const std::string drive = maker.Drive();
        const std::string base = maker.File(drive);
        const std::string path = maker.File(drive);
        const Output form = ToRelative(base, path);
        ASSERT_EQ(form.result, 1) << "seed " << seed << ": " << base << " " << path;
        ASSERT_EQ(form.text[0], '\\') << "seed " << seed << ": " << base << " " << path;
        ASSERT_EQ(ToAbsolute(base, form.text), (Output{1, path}))
            << "seed " << seed << ": " << base << " " << path << " via " << form.text;
    }
}

TEST(RelativeForm, NoClimbLeavesTheDrivesRoot) {
    const unsigned seed = std::random_device{}();
    PathMaker maker(seed);
    for (int round = 0; round < 2000; ++round) {
        const std::string base = maker.File("C:");
        std::string form;
        for (int level = maker.Count(0, 8); level > 0; --level) form += "\\..";
        const Output result = ToAbsolute(base, form + "\\name");
        ASSERT_EQ(result.result, 1) << "seed " << seed << ": " << base << " " << form;
        ASSERT_EQ(result.text.rfind("C:\\", 0), 0u) << "seed " << seed << ": " << base << " " << form;
        ASSERT_EQ(result.text.substr(result.text.size() - 5), "\\name") << "seed " << seed << ": " << base;
    }
}

// --- the other string functions -----------------------------------------------

struct OneInputCase {
    const char* path;
    Output expected;
};

TEST(ExtractFileName, Table) {
    const OneInputCase cases[] = {
        {"C:\\a\\f.txt", {1, "f.txt"}}, {"C:\\a\\", {1, ""}},    {"", {1, ""}},        {"f.txt", {0, kUntouched}},
        {"\\f.txt", {0, kUntouched}},   {"\\", {0, kUntouched}}, {"a\\\\b", {1, "b"}}, {"C:\\a/b", {1, "a/b"}},
    };
    for (const OneInputCase& c : cases) {
        Input path(c.path);
        EXPECT_EQ(WithBuffer([&](char* out) { return ExtractFileName(path.get(), out); }), c.expected) << c.path;
    }
}

TEST(ExtractDirectory, Table) {
    const OneInputCase cases[] = {
        {"C:\\a\\f.txt", {1, "C:\\a\\"}}, {"C:\\f.txt", {1, "C:\\"}},   {"", {1, ""}},
        {"f.txt", {0, kUntouched}},       {"\\f.txt", {0, kUntouched}}, {"C:", {0, kUntouched}},
        {"\\a\\f", {1, "\\a\\"}},         {"C:\\a\\", {1, "C:\\a\\"}},  {"\\\\", {1, "\\\\"}},
    };
    for (const OneInputCase& c : cases) {
        Input path(c.path);
        EXPECT_EQ(WithBuffer([&](char* out) { return ExtractDirectory(path.get(), out); }), c.expected) << c.path;
    }
}

TEST(StripDriveLetter, Table) {
    const OneInputCase cases[] = {
        {"C:\\a\\f.txt", {1, "\\a\\f.txt"}}, {"\\a", {1, "\\a"}}, {"C:", {0, kUntouched}}, {"", {0, kUntouched}},
        {"\\\\srv\\x", {1, "\\\\srv\\x"}},
    };
    for (const OneInputCase& c : cases) {
        Input path(c.path);
        EXPECT_EQ(WithBuffer([&](char* out) { return StripDriveLetter(path.get(), out); }), c.expected) << c.path;
    }
}

TEST(AddDriveLetter, Table) {
    const ConversionCase cases[] = {
        {"C:\\a\\f.txt", "\\x\\y.txt", {1, "C:\\x\\y.txt"}},
        {"C:\\a\\f.txt", "x.txt", {1, "C:x.txt"}},  // no separator is added
        {"\\a\\f.txt", "\\x.txt", {1, "\\x.txt"}},
        {"C:", "\\x.txt", {0, ""}},
        {"", "\\x.txt", {0, ""}},
        {"C:\\", "", {1, "C:"}},
    };
    for (const ConversionCase& c : cases) {
        Input drive(c.base), rest(c.input);
        EXPECT_EQ(WithBuffer([&](char* out) { return AddDriveLetter(drive.get(), rest.get(), out); }), c.expected)
            << c.base << " " << c.input;
    }
}

TEST(RemoveExtensionFromFile, Table) {
    const OneInputCase cases[] = {
        {"name.txt", {1, "name."}},
        {"x.tar.gz", {1, "x.tar."}},
        {"C:\\dir.d\\file", {1, "C:\\dir."}},
        {"a.", {1, "a."}},
        {".txt", {0, ".txt"}},
        {"file", {0, "file"}},
        {"", {0, ""}},
        {"..", {1, ".."}},
    };
    for (const OneInputCase& c : cases) {
        std::vector<char> path(c.path, c.path + std::strlen(c.path) + 1);
        const int result = RemoveExtensionFromFile(path.data());
        EXPECT_EQ((Output{result, path.data()}), c.expected) << c.path;
    }
}

TEST(HasFileExtension, Table) {
    const struct {
        const char* path;
        const char* extension;
        int expected;
    } cases[] = {
        {"a.TXT", "txt", 1},       {"a.txt", "TxT", 1},   {"a.txt", ".txt", 0},
        {".txt", "txt", 1},        {"a.", "", 1},         {"a", "", 0},
        {"file", "file", 0},       {"x.tar.gz", "gz", 1}, {"x.tar.gz", "tar", 0},
        {"C:\\d.x\\f", "x\\f", 1}, {"a.txt", "tx", 0},    {"a.tx", "txt", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasFileExtension(c.path, c.extension), c.expected) << c.path << " " << c.extension;
    }
}

TEST(IsRelativePath, Table) {
    const struct {
        const char* path;
        int expected;
    } cases[] = {
        {"C:\\x", 0}, {"\\x", 1}, {"\\..\\x", 1}, {"\\\\srv\\x", 1}, {"", 1}, {"a\\b:c", 0}, {"x", 1},
    };
    for (const auto& c : cases) {
        Input path(c.path);
        EXPECT_EQ(IsRelativePath(path.get()), c.expected) << c.path;
    }
}

TEST(HasSameDrive, Table) {
    const struct {
        const char* first;
        const char* second;
        int expected;
    } cases[] = {
        {"C:\\x", "C:\\y", 1}, {"C:\\x", "c:\\y", 0}, {"", "", 0},    {"", "C:", 0},
        {"C:", "", 0},         {"\\a", "\\b", 1},     {"C", "Cx", 1},
    };
    for (const auto& c : cases) {
        Input first(c.first), second(c.second);
        EXPECT_EQ(HasSameDrive(first.get(), second.get()), c.expected) << c.first << " " << c.second;
    }
}

TEST(PathStrings, RefuseNullArguments) {
    char text[] = "C:\\a\\f.txt";
    EXPECT_EQ(DoesFileExist(nullptr), 0);
    EXPECT_EQ(IsRelativePath(nullptr), 0);
    EXPECT_EQ(HasSameDrive(nullptr, text), 0);
    EXPECT_EQ(HasSameDrive(text, nullptr), 0);
    EXPECT_EQ(WithBuffer([&](char* out) { return AddDriveLetter(nullptr, text, out); }), (Output{0, ""}));
    EXPECT_EQ(WithBuffer([&](char* out) { return AddDriveLetter(text, nullptr, out); }), (Output{0, ""}));
    EXPECT_EQ(AddDriveLetter(text, text, nullptr), 0);
    EXPECT_EQ(WithBuffer([&](char* out) { return StripDriveLetter(nullptr, out); }), (Output{0, kUntouched}));
    EXPECT_EQ(StripDriveLetter(text, nullptr), 0);
    EXPECT_EQ(WithBuffer([&](char* out) { return ExtractFileName(nullptr, out); }), (Output{0, kUntouched}));
    EXPECT_EQ(ExtractFileName(text, nullptr), 0);
    EXPECT_EQ(WithBuffer([&](char* out) { return ExtractDirectory(nullptr, out); }), (Output{0, kUntouched}));
    EXPECT_EQ(ExtractDirectory(text, nullptr), 0);
    EXPECT_EQ(RemoveExtensionFromFile(nullptr), 0);
    EXPECT_EQ(HasFileExtension(nullptr, "txt"), 0);
    EXPECT_EQ(HasFileExtension(text, nullptr), 0);
    EXPECT_STREQ(text, "C:\\a\\f.txt");
}

// --- the file system --------------------------------------------------------

// The path with every '/' turned into '\', as a host on either platform writes it.
std::string WithBackslashes(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

TEST(DoesFileExist, FilesAndDirectoriesExist) {
    quor::test::TempDir dir;
    quor::test::WriteFile(dir.Path("f.txt"), "x");
    std::filesystem::create_directory(dir.Path("sub"));
    EXPECT_EQ(DoesFileExist(dir.Path("f.txt").c_str()), 1);
    EXPECT_EQ(DoesFileExist(dir.Path("sub").c_str()), 1);
    EXPECT_EQ(DoesFileExist(dir.Root().string().c_str()), 1);
    EXPECT_EQ(DoesFileExist(WithBackslashes(dir.Path("f.txt")).c_str()), 1);
    EXPECT_EQ(DoesFileExist(WithBackslashes(dir.Path("sub")).c_str()), 1);
    EXPECT_EQ(DoesFileExist(dir.Path("absent").c_str()), 0);
    // The runtime finds no name that ends with a separator, a directory's neither.
    EXPECT_EQ(DoesFileExist(WithBackslashes(dir.Path("sub") + "\\").c_str()), 0);
    EXPECT_EQ(DoesFileExist(WithBackslashes(dir.Path("f.txt") + "\\").c_str()), 0);
    EXPECT_EQ(DoesFileExist(dir.Path("absent/f.txt").c_str()), 0);
    EXPECT_EQ(DoesFileExist(""), 0);
}

TEST(DoesFileExist, AFileTooLargeForTheStatusSizeExists) {
    quor::test::TempDir dir;
    const std::string path = dir.Path("huge.bin");
    quor::test::WriteFile(path, "");
    std::error_code error;
    std::filesystem::resize_file(path, 0x80000000ull, error);  // sparse on the file systems tests use
    if (error) GTEST_SKIP() << "cannot make a 2 GiB file here: " << error.message();
    EXPECT_EQ(DoesFileExist(path.c_str()), 1);
}

}  // namespace

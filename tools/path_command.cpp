// SPDX-License-Identifier: MIT
// quor path: the library's path string functions on the command line, one
// subcommand per function. The result goes to standard output (a test's 1 or
// 0, or the resulting text); a 0 from the function exits 1 with the reason on
// standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <quor.h>

#include "tools/commands.h"
#include "tools/tool_io.h"

namespace quor::tool {
namespace {

// The longest directory part that the conversions accept.
constexpr size_t kLongestBaseDirectory = 259;

// A writable, terminated copy of an argument, with `extra` bytes of room
// beyond it: the functions take `char*` and some write their result in place.
std::vector<char> Writable(const std::string& text, size_t extra = 0) {
    // The buffer starts zero-filled, so after the copy the terminator and all `extra` bytes are
    // '\0'; for "ab" with extra 3 it holds six bytes: 'a', 'b' and four zeros.
    std::vector<char> buffer(text.size() + 1 + extra, '\0');
    std::memcpy(buffer.data(), text.c_str(), text.size());
    return buffer;
}

// 1 when the answer could not be written, which is reported with its reason.
int Flush() {
    // Flushing here brings out a write error that printf's buffering would hide until exit; errno
    // then holds its reason.
    if (std::fflush(stdout) == 0) return 0;
    ReportOutputFailure("quor path", errno);
    return 1;
}

int Print(const char* text) {
    std::printf("%s\n", text);
    return Flush();
}

// A test's answer: printed either way; a 0 also exits 1 with `whyNot`.
int Answer(int result, const std::string& whyNot) {
    // The number is printed before the result is judged, so a failing test still shows its 0 on
    // standard output.
    std::printf("%d\n", result);
    if (Flush() != 0) return 1;
    // Only a 1 counts as yes: any other value from the library function goes to Refuse with
    // `whyNot`.
    return result == 1 ? 0 : Refuse("path", whyNot);
}

// Why a base path gives the conversions no directory to work from, or an
// empty string when it does.
std::string BaseProblem(const std::string& base) {
    // ExtractDirectory takes `char*`, so the base is copied. `directory` has the base's length
    // plus one, which is room for any prefix of it and a terminator.
    std::vector<char> path = Writable(base);
    std::vector<char> directory(base.size() + 1);
    // A 0 from the function and an empty directory part both mean there is no directory to work
    // from.
    if (ExtractDirectory(path.data(), directory.data()) == 0 || directory[0] == '\0')
        return "the base " + base + " has no directory part (no backslash after its first character)";
    // The length is tested only once a directory part is known to exist, so this message never
    // hides the missing-directory one.
    if (std::strlen(directory.data()) > kLongestBaseDirectory)
        return "the directory part of the base " + base + " is longer than " + std::to_string(kLongestBaseDirectory) +
               " characters";
    return "";
}

int RunRelative(const std::string& base, const std::string& path) {
    std::vector<char> basePath = Writable(base), target = Writable(path);
    // 258 levels at 3 bytes each is 774, and the terminator makes 775; the path's own length is
    // added on top for the text after the climb.
    std::vector<char> out(path.size() + 775);  // 3 bytes per level climbed, at most 258 levels
    // The cause is worked out only on failure. A problem with the base is reported first; a
    // different first character is then the remaining explanation given.
    if (AbsoluteToRelative(basePath.data(), target.data(), out.data()) == 1) return Print(out.data());
    const std::string problem = BaseProblem(base);
    if (!problem.empty()) return Refuse("path", problem);
    return Refuse("path", path +
                              " and the base's directory begin with different characters (another drive, or the same " +
                              "drive written in the other case): it has no relative form");
}

int RunAbsolute(const std::string& base, const std::string& relative) {
    std::vector<char> basePath = Writable(base), form = Writable(relative);
    // Room for the longest accepted directory part, the whole relative form and a terminator: with
    // a 259-character directory and "\..\c\g.txt" (11 characters) that is 271 bytes.
    std::vector<char> out(kLongestBaseDirectory + relative.size() + 1);
    if (RelativeToAbsolute(basePath.data(), form.data(), out.data()) == 1) return Print(out.data());
    const std::string problem = BaseProblem(base);
    if (!problem.empty()) return Refuse("path", problem);
    // Reasons are tried in order: the base, then a form under two characters, then a form with
    // nothing after its dots and backslashes.
    if (relative.size() < 2)
        return Refuse("path", "the relative form \"" + relative + "\" is shorter than two characters");
    return Refuse("path", "the relative form " + relative + " names nothing after its run of dots and backslashes");
}

// `quor path NAME ARGS...`: one subcommand whose arguments are all required
// strings, run by `run` on their values.
void AddFunction(CLI::App& path, int& status, const std::string& name, const std::string& description,
                 const std::vector<std::pair<std::string, std::string>>& arguments,
                 std::function<int(const std::vector<std::string>&)> run) {
    // The values sit behind a shared pointer so that the strings the options write into still
    // exist when the callback runs after parsing. There is one slot per argument, in order, so
    // v[0] is the first argument.
    auto values = std::make_shared<std::vector<std::string>>(arguments.size());
    CLI::App* command = path.add_subcommand(name, description);
    // Every argument is required, so parsing fails before `run` is called unless each slot has a
    // value.
    for (size_t i = 0; i < arguments.size(); ++i)
        command->add_option(arguments[i].first, (*values)[i], arguments[i].second)->required();
    // `status` is captured by reference, so the caller's variable must still exist when the parsed
    // subcommand runs.
    command->callback([values, run, &status] { status = run(*values); });
}

}  // namespace

void AddPathCommand(CLI::App& app, int& status) {
    CLI::App* path = app.add_subcommand("path", "Test, take apart and convert Windows paths (separator \\)");
    // Exactly one function runs per call; a bare `quor path` is a command-line error.
    path->require_subcommand(1);
    path->footer([] {
        return "A test (exists, is-relative, same-drive, has-extension) prints 1 or 0 and exits 1\n"
               "when it prints 0; a function that refuses its input prints the reason and exits 1.\n"
               "Examples:\n"
               "  quor path rel 'C:\\a\\b\\f.txt' 'C:\\a\\c\\g.txt'     prints \\..\\c\\g.txt\n"
               "  quor path abs 'C:\\a\\b\\f.txt' '\\..\\c\\g.txt'       prints C:\\a\\c\\g.txt\n";
    });

    AddFunction(*path, status, "rel", "Write PATH in the relative form against the directory of the file BASE",
                {{"BASE", "Base file"}, {"PATH", "Path to convert"}},
                [](const auto& v) { return RunRelative(v[0], v[1]); });
    AddFunction(*path, status, "abs", "The path that the relative form REL names against the directory of BASE",
                {{"BASE", "Base file"}, {"REL", "Relative form, as rel writes it"}},
                [](const auto& v) { return RunAbsolute(v[0], v[1]); });
    AddFunction(*path, status, "exists", "1 if PATH names an existing file or directory", {{"PATH", "Path"}},
                [](const auto& v) { return Answer(DoesFileExist(v[0].c_str()), "no file or directory at " + v[0]); });
    // IsRelativePath takes `char*`, so it gets a writable copy and not the argument itself.
    AddFunction(*path, status, "is-relative", "1 if PATH holds no colon", {{"PATH", "Path"}}, [](const auto& v) {
        std::vector<char> text = Writable(v[0]);
        return Answer(IsRelativePath(text.data()), v[0] + " holds a colon: it is absolute");
    });
    AddFunction(*path, status, "same-drive", "1 if FIRST is not empty and both begin with the same character",
                {{"FIRST", "Path"}, {"SECOND", "Path"}}, [](const auto& v) {
                    std::vector<char> first = Writable(v[0]), second = Writable(v[1]);
                    // The reason matches the two cases the description gives for a 0: an empty
                    // first path, or first characters that differ.
                    return Answer(HasSameDrive(first.data(), second.data()),
                                  v[0].empty() ? "the first path is empty"
                                               : v[0] + " and " + v[1] + " begin with different characters");
                });
    AddFunction(*path, status, "add-drive", "The drive part of DRIVE_PATH followed by PATH",
                {{"DRIVE_PATH", "Path whose drive part is taken"}, {"PATH", "Path without a drive"}},
                [](const auto& v) {
                    std::vector<char> drive = Writable(v[0]), rest = Writable(v[1]);
                    // The result is part of DRIVE_PATH followed by PATH, so the two lengths plus a
                    // terminator always fit it.
                    std::vector<char> out(v[0].size() + v[1].size() + 1);
                    if (AddDriveLetter(drive.data(), rest.data(), out.data()) == 1) return Print(out.data());
                    return Refuse("path", v[0] + " holds no backslash: it has no drive part to take");
                });
    AddFunction(*path, status, "strip-drive", "PATH from its first backslash on", {{"PATH", "Path"}},
                [](const auto& v) {
                    std::vector<char> text = Writable(v[0]), out(v[0].size() + 1);
                    if (StripDriveLetter(text.data(), out.data()) == 1) return Print(out.data());
                    return Refuse("path", v[0] + " holds no backslash");
                });
    AddFunction(*path, status, "file-name", "The text after the last backslash of PATH", {{"PATH", "Path"}},
                [](const auto& v) {
                    std::vector<char> out(v[0].size() + 1);
                    // ExtractFileName takes the `const` text directly, so no writable copy is made
                    // here.
                    if (ExtractFileName(v[0].c_str(), out.data()) == 1) return Print(out.data());
                    return Refuse("path", v[0] + " holds no backslash after its first character");
                });
    AddFunction(*path, status, "directory", "PATH up to and including its last backslash", {{"PATH", "Path"}},
                [](const auto& v) {
                    std::vector<char> text = Writable(v[0]), out(v[0].size() + 1);
                    if (ExtractDirectory(text.data(), out.data()) == 1) return Print(out.data());
                    return Refuse("path",
                                  v[0] + " holds no backslash after its first character: it has no directory part");
                });
    AddFunction(*path, status, "strip-extension", "PATH cut after its last dot (the dot stays)", {{"PATH", "Path"}},
                [](const auto& v) {
                    std::vector<char> text = Writable(v[0]);
                    // The extension is cut in place, so the result is printed from `text` itself
                    // and not from a separate buffer.
                    if (RemoveExtensionFromFile(text.data()) == 1) return Print(text.data());
                    return Refuse("path", v[0] + " holds no dot after its first character: it has no extension");
                });
    AddFunction(*path, status, "has-extension", "1 if the text after the last dot of PATH is EXT, case ignored",
                {{"PATH", "Path"}, {"EXT", "Extension without its dot"}}, [](const auto& v) {
                    // `dotted` only picks the message for a 0: a path with no dot at all, or a dot
                    // followed by another extension.
                    const bool dotted = v[0].find('.') != std::string::npos;
                    return Answer(HasFileExtension(v[0].c_str(), v[1].c_str()),
                                  dotted ? v[0] + " does not end in ." + v[1] : v[0] + " holds no dot");
                });
}

}  // namespace quor::tool

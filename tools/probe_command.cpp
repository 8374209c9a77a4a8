// SPDX-License-Identifier: MIT
// quor probe: whether the Windows Media runtime is present as the library's
// probe judges it, then what the probe looks at. The first line is the bare 1
// or 0 that Quor_SupportsWMA answers, so that scripts can read it alone; the
// lines after it name the core library with its file version and the second
// file with whether it exists. The details come from the same platform calls
// that the probe makes (directories and version information), so that they
// show what the probe saw: on POSIX the directories of the Wine-style prefix
// ($WINEPREFIX, else ~/.wine), on Windows the system's own.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <quor.h>

#include "tools/commands.h"

namespace quor::tool {
namespace {

constexpr char kCoreLibrary[] = "wmvcore.dll";  // in the system directory
constexpr char kSecondFile[] = "wmsysprx.prx";  // in the Windows directory
constexpr size_t kProbeBuffer = 260;            // the probe's path buffer, terminator included

// The platform's error codes that the version queries report.
constexpr DWORD kFileNotFound = 2;
constexpr DWORD kPathNotFound = 3;
constexpr DWORD kBadImage = 193;
constexpr DWORD kNoResource = 1812;
constexpr DWORD kNoResourceType = 1813;

// The directory that `query` (GetSystemDirectoryA or GetWindowsDirectoryA)
// gives, in a buffer grown to the size it asks for; empty when it fails.
template <class Query>
std::string Directory(Query query) {
    std::vector<char> buffer(kProbeBuffer);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const unsigned int length = query(buffer.data(), static_cast<unsigned int>(buffer.size()));
        if (length == 0) return std::string();
        if (length < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(length);
    }
    return std::string();
}

std::string WhyNoVersion(DWORD error) {
    switch (error) {
        case kFileNotFound:
            return "none (the file is missing)";
        case kPathNotFound:
            return "none (its directory is missing)";
        case kBadImage:
        case kNoResource:
        case kNoResourceType:
            return "none (the file carries no version information)";
        default:
            return "none (error " + std::to_string(error) + ")";
    }
}

// True with the file version of the file at `path` as major.minor.third.fourth
// in `text`, or false with why there is none.
bool FileVersion(const std::string& path, std::string& text) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    std::vector<char> block(size);
    void* value = nullptr;
    unsigned int length = 0;
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), handle, size, block.data())) {
        text = WhyNoVersion(GetLastError());
        return false;
    }
    if (!VerQueryValueA(block.data(), "\\", &value, &length) || value == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
        text = "none (no fixed version information)";
        return false;
    }
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    text = std::to_string(fixed.dwFileVersionMS >> 16) + "." + std::to_string(fixed.dwFileVersionMS & 0xFFFF) + "." +
           std::to_string(fixed.dwFileVersionLS >> 16) + "." + std::to_string(fixed.dwFileVersionLS & 0xFFFF);
    return true;
}

// `name` in `directory`, with a note when the probe could not hold the path.
std::string PathLine(const std::string& directory, const char* name, std::string& path) {
    if (directory.empty()) return "unknown (the directory cannot be found)";
    path = (std::filesystem::path(directory) / name).string();
    if (path.size() >= kProbeBuffer) return path + " (too long for the probe's 260-character buffer)";
    return path;
}

int RunProbe() {
    const int supported = Quor_SupportsWMA();
    std::printf("%d\n", supported);

    std::string core;
    std::printf("core library: %s\n", PathLine(Directory(GetSystemDirectoryA), kCoreLibrary, core).c_str());
    if (!core.empty()) {
        std::string version;
        const bool found = FileVersion(core, version);
        std::printf("core library version: %s%s\n", version.c_str(), found ? " (7.1.x.3055 or later passes)" : "");
    }
    std::string second;
    const std::string line = PathLine(Directory(GetWindowsDirectoryA), kSecondFile, second);
    if (second.empty()) {
        std::printf("second file: %s\n", line.c_str());
    } else {
        std::error_code error;
        const bool present = std::filesystem::exists(second, error);
        std::printf("second file: %s (%s)\n", line.c_str(), present ? "present" : "missing");
    }
    return 0;  // the answer is the output, whichever it is; the tool's last flush reports a failed write
}

}  // namespace

void AddProbeCommand(CLI::App& app, int& status) {
    CLI::App* probe = app.add_subcommand(
        "probe", "Tell whether the Windows Media runtime is present (first line: 1 or 0) and what was found");
    probe->footer([] {
        return "The first line is the answer alone, for scripts; the exit status is 0 either way.\n"
               "Example:\n"
               "  quor probe | head -n 1\n";
    });
    probe->callback([&status] { status = RunProbe(); });
}

}  // namespace quor::tool

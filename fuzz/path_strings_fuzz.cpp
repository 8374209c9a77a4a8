// SPDX-License-Identifier: MIT
// The path conversions and the other string functions over arbitrary text.
// The input's first line is the base path, the rest the path or relative form
// (a zero byte ends a string early, as it would for a host). Every input and
// output buffer is exactly as large as the library's header says it must be,
// so that AddressSanitizer reports any read past an input's terminator and any
// write past the stated bound.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/path_strings.h"

namespace {

constexpr char kUntouched = '\x7F';

// An exactly sized, terminated copy of `text`.
std::vector<char> Exact(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return buffer;
}

// A buffer of `size` bytes that the call has not written yet.
std::vector<char> Output(size_t size) { return std::vector<char>(size, kUntouched); }

void Check(bool holds) {
    if (!holds) std::abort();
}

void Conversions(const std::string& baseText, const std::string& pathText) {
    std::vector<char> base = Exact(baseText);
    std::vector<char> path = Exact(pathText);
    const size_t pathLength = std::strlen(path.data());

    std::vector<char> relative = Output(pathLength + 775);
    if (AbsoluteToRelative(base.data(), path.data(), relative.data()) == 0) {
        Check(relative[0] == '\0');
    } else {
        Check(std::memchr(relative.data(), '\0', relative.size()) != nullptr);
        // The form read back with the same base stays within its bound too.
        std::vector<char> form = Exact(relative.data());
        std::vector<char> back = Output(259 + std::strlen(form.data()) + 1);
        RelativeToAbsolute(base.data(), form.data(), back.data());
    }

    std::vector<char> absolute = Output(259 + pathLength + 1);
    if (RelativeToAbsolute(base.data(), path.data(), absolute.data()) == 0) Check(absolute[0] == kUntouched);

    std::vector<char> joined = Output(std::strlen(base.data()) + pathLength + 1);
    if (AddDriveLetter(base.data(), path.data(), joined.data()) == 0) Check(joined[0] == '\0');
    Check(base == Exact(baseText) && path == Exact(pathText));  // the inputs come back as they were
}

void OnePath(const std::string& text) {
    std::vector<char> path = Exact(text);
    const size_t length = std::strlen(path.data());
    std::vector<char> out = Output(length + 1);
    StripDriveLetter(path.data(), out.data());
    ExtractFileName(path.data(), out.data());
    ExtractDirectory(path.data(), out.data());
    IsRelativePath(path.data());
    HasSameDrive(path.data(), path.data() + length / 2);
    HasFileExtension(path.data(), path.data() + length / 2);
    RemoveExtensionFromFile(path.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string base = input.substr(0, newline);
    const std::string path = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    Conversions(base, path);
    OnePath(base);
    OnePath(path);
    return 0;
}

// SPDX-License-Identifier: MIT
#include "system/path_strings.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/win32.h"

namespace {

constexpr char kSeparator = '\\';

// The base directory of a conversion, copied out of the base path: the
// directory part with its terminator, at most 259 characters.
struct BaseDirectory {
    char text[quor::kPathCapacity];
    size_t length;
};

// Position of the last backslash of `path` after its first character, or -1
// when there is none (a lone backslash in front makes no directory part).
ptrdiff_t LastSeparatorAfterFirst(const char* path) {
    const size_t length = std::strlen(path);
    for (size_t i = length; i > 1; --i) {
        if (path[i - 1] == kSeparator) return static_cast<ptrdiff_t>(i - 1);
    }
    return -1;
}

// Copies the directory part of `basePath` into `base`. A base without one
// (the empty path included) or with one of more than 259 characters is
// refused: the conversions have no directory to work from, and a longer one
// would not fit the conversions' 260-byte buffer.
bool TakeBaseDirectory(const char* basePath, BaseDirectory& base) {
    const ptrdiff_t last = LastSeparatorAfterFirst(basePath);
    if (last < 0) return false;
    base.length = static_cast<size_t>(last) + 1;
    if (base.length >= quor::kPathCapacity) return false;
    std::memcpy(base.text, basePath, base.length);
    base.text[base.length] = '\0';
    return true;
}

}  // namespace

int DoesFileExist(const char* path) {
    if (path == nullptr) return 0;
    struct _stat status;
    // A file too large for the status's 32-bit size still exists.
    return _stat(path, &status) == 0 || errno == EOVERFLOW ? 1 : 0;
}

int IsRelativePath(char* path) {
    if (path == nullptr) return 0;
    return std::strchr(path, ':') == nullptr ? 1 : 0;
}

int HasSameDrive(char* first, char* second) {
    if (first == nullptr || second == nullptr || first[0] == '\0') return 0;
    return first[0] == second[0] ? 1 : 0;
}

int AddDriveLetter(char* drivePath, char* pathWithoutDrive, char* out) {
    if (out == nullptr) return 0;
    const char* separator = drivePath == nullptr ? nullptr : std::strchr(drivePath, kSeparator);
    if (separator == nullptr || pathWithoutDrive == nullptr) {
        out[0] = '\0';
        return 0;
    }
    const size_t driveLength = static_cast<size_t>(separator - drivePath);
    // The tail goes first, so that `out` may be either input.
    std::memmove(out + driveLength, pathWithoutDrive, std::strlen(pathWithoutDrive) + 1);
    std::memmove(out, drivePath, driveLength);
    return 1;
}

int StripDriveLetter(char* path, char* out) {
    if (path == nullptr || out == nullptr) return 0;
    const char* separator = std::strchr(path, kSeparator);
    if (separator == nullptr) return 0;
    std::memmove(out, separator, std::strlen(separator) + 1);
    return 1;
}

int ExtractFileName(const char* path, char* out) {
    if (path == nullptr || out == nullptr) return 0;
    if (path[0] == '\0') {
        out[0] = '\0';
        return 1;
    }
    const ptrdiff_t last = LastSeparatorAfterFirst(path);
    if (last < 0) return 0;
    const char* name = path + last + 1;
    std::memmove(out, name, std::strlen(name) + 1);
    return 1;
}

int ExtractDirectory(char* path, char* out) {
    if (path == nullptr || out == nullptr) return 0;
    if (path[0] == '\0') {
        out[0] = '\0';
        return 1;
    }
    const ptrdiff_t last = LastSeparatorAfterFirst(path);
    if (last < 0) return 0;
    const size_t length = static_cast<size_t>(last) + 1;
    std::memmove(out, path, length);
    out[length] = '\0';
    return 1;
}

int RemoveExtensionFromFile(char* path) {
    if (path == nullptr) return 0;
    char* dot = std::strrchr(path, '.');
    if (dot == nullptr || dot == path) return 0;
    dot[1] = '\0';
    return 1;
}

int HasFileExtension(const char* path, const char* extension) {
    if (path == nullptr || extension == nullptr) return 0;
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) return 0;
    return lstrcmpiA(dot + 1, extension) == 0 ? 1 : 0;
}

int AbsoluteToRelative(char* basePath, char* path, char* out) {
    if (out == nullptr) return 0;
    BaseDirectory base;
    // `out` is written only once both inputs are read: it may be either one's buffer.
    if (basePath == nullptr || path == nullptr || !TakeBaseDirectory(basePath, base) || base.text[0] != path[0]) {
        out[0] = '\0';
        return 0;
    }

    // The common part ends at the last backslash that lies strictly inside the
    // agreeing prefix, in both strings at once. A backslash at the first
    // difference itself is never taken, even when one string has it: one
    // component that is a prefix of the other (C:\a\b\ against C:\a\bc\) then
    // climbs out of it and names it again, which leads back to the path.
    size_t agree = 0;
    while (agree < base.length && base.text[agree] == path[agree]) ++agree;  // stops at the path's end too
    size_t common = 0;
    for (size_t i = agree; i > 0; --i) {
        if (base.text[i - 1] == kSeparator) {
            common = i - 1;
            break;
        }
    }
    size_t levels = 0;
    for (size_t i = common + 1; i < base.length; ++i) {
        if (base.text[i] == kSeparator) ++levels;
    }

    // The rest goes in first, so that it is read before `out` covers it.
    const char* rest = path + common;
    std::memmove(out + 3 * levels, rest, std::strlen(rest) + 1);
    for (size_t level = 0; level < levels; ++level) std::memcpy(out + 3 * level, "\\..", 3);
    return 1;
}

int RelativeToAbsolute(char* basePath, char* relativePath, char* out) {
    if (basePath == nullptr || relativePath == nullptr || out == nullptr) return 0;
    BaseDirectory base;
    if (!TakeBaseDirectory(basePath, base)) return 0;
    if (relativePath[0] == '\0' || relativePath[1] == '\0') return 0;

    // The first character is skipped whatever it is; the run of dots and
    // backslashes after it climbs one level per backslash.
    size_t levels = 0;
    size_t start = 1;
    for (; relativePath[start] == '.' || relativePath[start] == kSeparator; ++start) {
        if (relativePath[start] == kSeparator) ++levels;
    }
    if (relativePath[start] == '\0') return 0;

    // Each level steps back to the previous backslash, or to a colon. The
    // first backslash of the base directory is the root of its drive: a form
    // that climbs more levels than the base holds stops there rather than
    // cutting into the drive part.
    const size_t root = static_cast<size_t>(std::strchr(base.text, kSeparator) - base.text);
    size_t end = base.length - 1;
    for (size_t level = 0; level < levels && end > root; ++level) {
        --end;
        while (end > 0 && base.text[end] != kSeparator && base.text[end] != ':') --end;
    }
    if (base.text[end] == ':') ++end;  // keeps the backslash after a drive's colon

    const char* rest = relativePath + start;
    const size_t restLength = std::strlen(rest);
    std::memmove(out + end + 1, rest, restLength + 1);  // the rest first: `out` may be the relative path's buffer
    std::memcpy(out, base.text, end + 1);
    return 1;
}

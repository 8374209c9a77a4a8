// SPDX-License-Identifier: MIT
#include "platform/posix/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/errors.h"
#include "platform/posix/home.h"
#include "platform/posix/kernel.h"

namespace quor::posix {

bool NativePath(const char* path, std::string& out) noexcept {
    try {
        out.assign(path);
    } catch (...) {
        return false;
    }
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return true;
}

}  // namespace quor::posix

namespace {

constexpr char kWindowsUnderPrefix[] = "/drive_c/windows";
constexpr char kSystemUnderWindows[] = "/system32";

// "/p/" and "/p" name one directory: joined paths carry no doubled '/'.
void StripTrailingSlashes(std::string& path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
}

// The prefix's Windows directory, or false when there is no absolute prefix.
// A relative $WINEPREFIX (or home) is refused, as Wine refuses it: its meaning
// would change with the working directory. An empty one counts as unset.
bool WindowsDirectory(std::string& out) noexcept {
    try {
        const char* prefix = std::getenv("WINEPREFIX");
        if (prefix != nullptr && *prefix != '\0') {
            out.assign(prefix);
        } else {
            // A relative home is refused like a relative prefix, not replaced.
            if (!quor::posix::HomeDirectory(quor::posix::RelativeHome::Refuse, out)) return false;
            StripTrailingSlashes(out);
            out += "/.wine";
        }
        if (out.empty() || out[0] != '/') return false;
        StripTrailingSlashes(out);
        out += kWindowsUnderPrefix;
        return true;
    } catch (...) {
        return false;
    }
}

// Windows' contract for a path handed out into a caller's buffer: the length
// copied when the path and its terminator fit, else the size needed with the
// buffer untouched.
UINT CopyOut(const std::string& path, LPSTR buffer, UINT size) {
    if (path.size() >= 0xFFFFFFFFu) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    const UINT length = static_cast<UINT>(path.size());
    if (buffer == nullptr || size <= length) return length + 1;
    std::memcpy(buffer, path.c_str(), length + 1);
    return length;
}

UINT DirectoryInto(bool system, LPSTR buffer, UINT size) {
    std::string path;
    if (!WindowsDirectory(path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    try {
        if (system) path += kSystemUnderWindows;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return CopyOut(path, buffer, size);
}

}  // namespace

extern "C" {

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) { return DirectoryInto(false, buffer, size); }

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) { return DirectoryInto(true, buffer, size); }

BOOL WINAPI PathFileExistsA(LPCSTR path) {
    if (path == nullptr || *path == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string native;
    if (!quor::posix::NativePath(path, native)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    struct stat status;
    if (stat(native.c_str(), &status) == 0) return TRUE;
    if (errno == ENOENT) {
        SetLastError(quor::posix::MissingFileError(native));
        return FALSE;
    }
    return quor::posix::FailWithErrno(errno);
}
}

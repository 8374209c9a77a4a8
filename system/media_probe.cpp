// SPDX-License-Identifier: MIT
#include "system/media_probe.h"

#include <cstring>
#include <memory>

#include "platform/alloc.h"
#include "platform/win32.h"

namespace {

constexpr char kCoreLibrary[] = "\\wmvcore.dll";  // in the system directory
constexpr char kSecondFile[] = "\\wmsysprx.prx";  // in the Windows directory
constexpr char kRootBlock[] = "\\";

using DirectoryQuery = UINT(WINAPI*)(LPSTR, UINT);

// Fills `path` with the directory that `query` gives and `name` after it.
// False, leaving no usable path, when the query fails, when the directory does
// not fit the buffer (the query then answers the size it needs), or when the
// directory and the name together would not: a cut path could name another
// file. The length is taken from the terminator found inside the buffer, so
// that no answer of the query can make the append overrun it.
bool DirectoryAndName(DirectoryQuery query, const char* name, char (&path)[quor::kPathCapacity]) {
    const UINT answered = query(path, quor::kPathCapacity);
    if (answered == 0 || answered >= quor::kPathCapacity) return false;
    const void* terminator = std::memchr(path, '\0', quor::kPathCapacity);
    if (terminator == nullptr) return false;
    const size_t length = static_cast<const char*>(terminator) - path;
    if (length == 0 || length + std::strlen(name) >= quor::kPathCapacity) return false;
    lstrcatA(path, name);
    return true;
}

// The file version major.minor.third.fourth, read as unsigned 16-bit numbers,
// is 7.1.x.3055 or later: the third number plays no part.
bool IsRuntimeVersion(const VS_FIXEDFILEINFO& fixed) {
    const unsigned major = fixed.dwFileVersionMS >> 16;
    const unsigned minor = fixed.dwFileVersionMS & 0xFFFF;
    const unsigned fourth = fixed.dwFileVersionLS & 0xFFFF;
    if (major != 7) return major > 7;
    if (minor != 1) return minor > 1;
    return fourth >= 3055;
}

// Whether the version information of the file at `path` passes the test. The
// block lives for this call only.
bool CoreLibraryPasses(const char* path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return false;
    std::unique_ptr<char[]> block(quor::NewArray<char>(size));
    if (!block || !GetFileVersionInfoA(path, handle, size, block.get())) return false;
    void* value = nullptr;
    UINT length = 0;
    // A fixed part shorter than the structure is not read past its end.
    if (!VerQueryValueA(block.get(), kRootBlock, &value, &length) || value == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    return IsRuntimeVersion(fixed);
}

}  // namespace

extern "C" int Quor_SupportsWMA(void) {
    char path[quor::kPathCapacity] = {};
    if (!DirectoryAndName(GetSystemDirectoryA, kCoreLibrary, path) || !CoreLibraryPasses(path)) return 0;
    if (!DirectoryAndName(GetWindowsDirectoryA, kSecondFile, path)) return 0;
    // The existence test may answer any non-zero value for a path that exists.
    return PathFileExistsA(path) ? 1 : 0;
}

// SPDX-License-Identifier: MIT
// The version-information calls: the version block of a PE file, read from
// the file at each call (image_file.h), and its fixed part.
#include <cstring>
#include <string>

#include "platform/posix/errors.h"
#include "platform/posix/image_file.h"
#include "platform/posix/kernel.h"
#include "platform/posix/paths.h"
#include "platform/posix/resources.h"

namespace {

using quor::posix::ImageFile;
using quor::posix::ResourceData;

// The version resource of the file at `path`, with its bytes kept in `file`.
DWORD FindVersion(LPCSTR path, ImageFile& file, ResourceData& found) {
    DWORD error = quor::posix::ReadImageFile(path, file);
    // A file that is not a PE holds no version resource.
    if (error == ERROR_BAD_EXE_FORMAT || error == ERROR_FILE_INVALID) return ERROR_RESOURCE_DATA_NOT_FOUND;
    if (error == ERROR_FILE_NOT_FOUND) {
        std::string native;
        // As Windows opens a file by name: a missing directory is a missing path.
        if (quor::posix::NativePath(path, native)) error = quor::posix::MissingFileError(native);
    }
    if (error != ERROR_SUCCESS) return error;
    return file.image.FindVersion(found) ? ERROR_SUCCESS : ERROR_RESOURCE_DATA_NOT_FOUND;
}

// Only the root is answered; it may be written with any number of '\'.
bool IsRootBlock(LPCSTR subBlock) {
    while (*subBlock == '\\') ++subBlock;
    return *subBlock == '\0';
}

}  // namespace

extern "C" {

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle) {
    if (handle != nullptr) *handle = 0;
    ImageFile file;
    ResourceData found;
    const DWORD error = FindVersion(path, file, found);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    return found.size;
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR path, DWORD, DWORD size, LPVOID data) {
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ImageFile file;
    ResourceData found;
    const DWORD error = FindVersion(path, file, found);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    // A cut block would let VerQueryValueA read past the caller's buffer.
    if (size < found.size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, file.bytes.get() + found.offset, found.size);
    return TRUE;
}

BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length) {
    if (block == nullptr || subBlock == nullptr || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The block comes from GetFileVersionInfoA, which hands out only whole
    // blocks whose length fits them.
    uint32_t offset = 0;
    if (!IsRootBlock(subBlock) || !quor::posix::FixedFileInfoOf(block, offset)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    *buffer = const_cast<unsigned char*>(static_cast<const unsigned char*>(block) + offset);
    if (length != nullptr) *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}
}

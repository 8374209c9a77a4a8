// SPDX-License-Identifier: MIT
// PE files read whole into memory and parsed, for the module calls (which keep
// the bytes until FreeLibrary) and the version-information calls (which read
// the file at each call).
#pragma once

#include <cstddef>
#include <memory>

#include "platform/posix/pe_image.h"
#include "platform/posix/types.h"

namespace quor::posix {

// A file's bytes and the parse of them. The parse points into the bytes, so
// the two stay together: the object may be moved, never copied.
struct ImageFile {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    PeImage image;
};

// Reads the file at `path` ('\' accepted as a separator) whole and parses its
// headers. Only regular files are read, as a device or a pipe could feed bytes
// without end; a file that shrinks while it is read is what was read.
// ERROR_SUCCESS; ERROR_INVALID_PARAMETER for a null or empty path;
// ERROR_ACCESS_DENIED for anything but a regular file; ERROR_FILE_INVALID for
// an empty file; ERROR_BAD_EXE_FORMAT for one of 4 GiB or more or bytes that
// are no PE image; ERROR_NOT_ENOUGH_MEMORY; otherwise the open's or the read's
// errno as a Windows error.
DWORD ReadImageFile(const char* path, ImageFile& file) noexcept;

}  // namespace quor::posix

// SPDX-License-Identifier: MIT
// Paths in the POSIX platform layer: '\' is accepted as a separator in every
// path a call takes, the Windows and system directories are those of a
// Wine-style prefix (their calls, which hosts may make too, are in host.h),
// and the shell's existence test.
#pragma once

#include <string>

#include "platform/posix/types.h"

namespace quor::posix {

// The path with every '\' turned into '/'; false when the copy cannot be made.
bool NativePath(const char* path, std::string& out) noexcept;

}  // namespace quor::posix

extern "C" {
// TRUE when the path names an existing file or directory; FALSE otherwise,
// with the last error saying why (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
// for a missing directory on the way, ERROR_INVALID_PARAMETER for a null or
// empty path).
BOOL WINAPI PathFileExistsA(LPCSTR path);
}

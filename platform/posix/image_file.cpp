// SPDX-License-Identifier: MIT
#include "platform/posix/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/alloc.h"
#include "platform/posix/errors.h"
#include "platform/posix/kernel.h"
#include "platform/posix/paths.h"
#include "platform/posix/resources.h"

namespace quor::posix {
namespace {

constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;  // a PE's offsets and sizes are 32-bit

// Closes the descriptor on every return after the open succeeds.
struct FdCloser {
    int fd;
    ~FdCloser() { close(fd); }
};

}  // namespace

DWORD ReadImageFile(const char* path, ImageFile& file) noexcept {
    if (path == nullptr || *path == '\0') return ERROR_INVALID_PARAMETER;
    std::string native;
    if (!NativePath(path, native)) return ERROR_NOT_ENOUGH_MEMORY;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, since such files are refused
    // only after fstat; O_CLOEXEC keeps the descriptor out of executed children.
    const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ErrorFromErrno(errno);
    const FdCloser closer{fd};
    struct stat status;
    // fstat on the open descriptor checks the same file that is then read, not whatever the path
    // names later.
    if (fstat(fd, &status) != 0) return ErrorFromErrno(errno);
    if (!S_ISREG(status.st_mode)) return ERROR_ACCESS_DENIED;
    if (status.st_size == 0) return ERROR_FILE_INVALID;
    if (uint64_t(status.st_size) > kMaxFileSize) return ERROR_BAD_EXE_FORMAT;
    const size_t size = static_cast<size_t>(status.st_size);
    file.bytes.reset(NewArray<char>(size));
    // A null array from NewArray is reported as out of memory.
    if (!file.bytes) return ERROR_NOT_ENOUGH_MEMORY;
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, file.bytes.get() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ErrorFromErrno(errno);
        if (n == 0) break;  // the file shrank while being read: what was read is the file
        got += static_cast<size_t>(n);
    }
    // The size is the bytes actually read, which may be fewer than fstat reported; the parse then
    // points into file.bytes.
    file.size = got;
    return file.image.Parse(file.bytes.get(), file.size);
}

}  // namespace quor::posix

// SPDX-License-Identifier: MIT
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/posix/errors.h"
#include "platform/posix/kernel.h"
#include "platform/posix/paths.h"

extern "C" {

// Every failure is reported through the last-error value with FALSE; a null or empty path fails
// before any conversion, as ERROR_PATH_NOT_FOUND.
BOOL WINAPI DeleteFileA(LPCSTR path) {
    std::string native;
    if (path == nullptr || *path == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // A path that cannot be converted to a native one is reported as out of memory.
    if (!quor::posix::NativePath(path, native)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // Only files are deleted: a directory, a device, a pipe or a socket is
    // refused as Windows refuses them, however the name reaches it (a link to
    // one is removed itself, as a file).
    struct stat status;
    // When lstat itself fails, the check is skipped and unlink reports the reason, so a missing
    // file still reaches the ENOENT branch below.
    if (lstat(native.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(native.c_str()) == 0) return TRUE;
    // The code for a missing file is chosen by MissingFileError from the native path; other errno
    // values go through FailWithErrno.
    if (errno == ENOENT) {
        SetLastError(quor::posix::MissingFileError(native));
        return FALSE;
    }
    return quor::posix::FailWithErrno(errno);
}

// Failures follow the C runtime's convention: -1 with errno set, leaving the last-error value
// alone.
int _stat(const char* path, struct _stat* out) {
    std::string native;
    if (path == nullptr || out == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (!quor::posix::NativePath(path, native)) {
        errno = ENOMEM;
        return -1;
    }
    // As the runtime on Windows, a name that ends with a separator is not
    // found, unless it is a root ("\" or "C:\").
    const size_t length = native.size();
    // Paths are '/'-separated here: "/a/" (length 3, no ':' at index 1) is ENOENT, "C:/" passes as
    // a root, and "/" (length 1) is never tested.
    if (length >= 2 && native[length - 1] == '/' && !(length == 3 && native[1] == ':')) {
        errno = ENOENT;
        return -1;
    }
    struct stat status;
    if (stat(native.c_str(), &status) != 0) return -1;
    // st_size is stored as a 32-bit LONG, so larger files fail with EOVERFLOW.
    if (status.st_size > INT32_MAX) {
        errno = EOVERFLOW;
        return -1;
    }
    out->st_dev = static_cast<DWORD>(status.st_dev);
    out->st_ino = static_cast<WORD>(status.st_ino);
    // Only the permission bits survive, and one type bit is added for directories, regular files
    // and character devices; a fifo or socket gets no type bit.
    WORD mode = static_cast<WORD>(status.st_mode & 0777);
    if (S_ISDIR(status.st_mode))
        mode |= _S_IFDIR;
    else if (S_ISREG(status.st_mode))
        mode |= _S_IFREG;
    else if (S_ISCHR(status.st_mode))
        mode |= _S_IFCHR;
    out->st_mode = mode;
    out->st_nlink = static_cast<short>(status.st_nlink);
    out->st_uid = static_cast<short>(status.st_uid);
    out->st_gid = static_cast<short>(status.st_gid);
    out->st_rdev = static_cast<DWORD>(status.st_rdev);
    out->st_size = static_cast<LONG>(status.st_size);
    out->st_atime = status.st_atim.tv_sec;
    out->st_mtime = status.st_mtim.tv_sec;
    out->st_ctime = status.st_ctim.tv_sec;
    return 0;
}

// Only raises the soft RLIMIT_NOFILE, never lowers it: with soft 1024 and hard 4096, a count of
// 512 returns 512 unchanged, while 8192 sets the soft limit to 4096 and returns -1.
int _setmaxstdio(int count) {
    rlimit limit{};
    if (count <= 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    const rlim_t wanted = static_cast<rlim_t>(count);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= wanted) return count;
    const bool fits = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted;
    if (limit.rlim_cur == RLIM_INFINITY) return count;
    limit.rlim_cur = fits ? wanted : limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    return fits ? count : -1;
}

// A soft limit that is unlimited or above INT_MAX reads as INT_MAX.
int _getmaxstdio(void) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT_MAX) return INT_MAX;
    return static_cast<int>(limit.rlim_cur);
}
}

// SPDX-License-Identifier: MIT
#include "fuzz/fuzz_input_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace quor::fuzz {
namespace {

// Path created by the first InputFile call. It stays empty until then, and both InputFile and
// RemoveInputFile check for that.
std::string g_path;

void RemoveInputFile() {
    if (!g_path.empty()) unlink(g_path.c_str());
}

}  // namespace

const std::string& InputFile(const char* stem) {
    // Later calls return the cached path and ignore their stem, so one file serves the whole
    // process.
    if (!g_path.empty()) return g_path;
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/" + stem + "-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        std::perror("mkstemp");
        std::abort();
    }
    // Only the name is kept. WriteInputFile reopens the file by path for each input.
    close(fd);
    g_path = pattern;
    std::atexit(RemoveInputFile);
    return g_path;
}

bool WriteInputFile(const void* data, size_t size) {
    // "wb" truncates the file, so each input fully replaces the previous one.
    FILE* file = std::fopen(g_path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    // fclose runs even after a short write, so the stream is always closed; a failed flush at
    // close also reports false.
    return std::fclose(file) == 0 && written;
}

}  // namespace quor::fuzz

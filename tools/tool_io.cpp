// Inputs and outputs of the tool's commands, with their failures in words.
#include "tools/tool_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/console.h"

namespace quor::tool {
namespace {

namespace fs = std::filesystem;

// The reason of an errno value, as a message ends with it.
std::string ErrnoText(int error) {
    if (error == ENOENT) return "no such file";
    if (error == EACCES || error == EPERM) return "permission denied";
    if (error == EISDIR) return "is a directory";
    return std::strerror(error);
}

}  // namespace

Input::~Input() {
    if (m_stream != nullptr) DeleteRefObject(&m_stream);
}

bool Input::Open(const std::string& path, LONG baseOffset) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        m_why = "no such file";
        return false;
    }
    if (fs::is_directory(status)) {
        m_why = "is a directory";
        return false;
    }
    // Checked before any stream sees it, so that the reason is the file's own.
    if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        m_why = ErrnoText(errno);
        return false;
    }
    const bool regular = fs::is_regular_file(status);
    const uintmax_t size = regular ? fs::file_size(path, error) : 0;
    // A regular file that reports no size may still have bytes (/proc).
    if (!regular || (!error && size == 0)) return OpenSpecial(path, baseOffset);
    if (error) {
        m_why = error.message();
        return false;
    }
    if (size > kStreamLimit) {
        m_why = "is larger than the 2 GiB a stream addresses (" + std::to_string(size) + " bytes)";
        return false;
    }
    if (baseOffset > 0 && static_cast<uintmax_t>(baseOffset) > size) {
        m_why = "is " + std::to_string(size) + " bytes long, shorter than the offset " + std::to_string(baseOffset);
        return false;
    }
    auto* file = new CFileObj;
    m_stream = file;
    if (file->Open(path.c_str(), baseOffset, 0) == 0) {
        m_why = "cannot be opened (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

// Reads the whole file into memory, dropping the first `baseOffset` bytes:
// a pipe cannot seek, and a file under /proc has no size until it is read.
bool Input::OpenSpecial(const std::string& path, LONG baseOffset) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        m_why = ErrnoText(errno);
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned long long skipped = 0;
    unsigned char chunk[64 * 1024];
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (got == 0) break;
        size_t from = 0;
        if (skipped < static_cast<unsigned long long>(baseOffset)) {
            const unsigned long long skip =
                std::min<unsigned long long>(got, static_cast<unsigned long long>(baseOffset) - skipped);
            skipped += skip;
            from = static_cast<size_t>(skip);
        }
        if (bytes.size() + (got - from) > kStreamLimit) {
            std::fclose(file);
            m_why = "holds more than the 2 GiB a stream addresses";
            return false;
        }
        bytes.insert(bytes.end(), chunk + from, chunk + got);
    }
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        m_why = "cannot be read: " + ErrnoText(readError);
        return false;
    }
    if (skipped < static_cast<unsigned long long>(baseOffset)) {
        m_why = "holds " + std::to_string(skipped) + " bytes, fewer than the offset " + std::to_string(baseOffset);
        return false;
    }
    auto* memory = new CMemObj;
    m_stream = memory;
    // An empty input is an empty stream: Open refuses a length of 0.
    if (!bytes.empty() && memory->Open(bytes.data(), static_cast<ULONG>(bytes.size())) == 0) {
        m_why = "does not fit in memory";
        return false;
    }
    return true;
}

Output::Output(const char* command) : m_command(command) { BinaryStdout(); }

bool Output::Write(const void* data, size_t size) {
    if (m_failed) return false;
    if (size != 0 && std::fwrite(data, 1, size, stdout) != size) Fail(errno);
    return !m_failed;
}

int Output::Finish() {
    if (!m_failed && std::fflush(stdout) != 0) Fail(errno);
    return m_failed ? 1 : 0;
}

void Output::Fail(int error) {
    m_failed = true;
    std::fprintf(stderr, "quor %s: cannot write to standard output: %s\n", m_command, std::strerror(error));
}

}  // namespace quor::tool

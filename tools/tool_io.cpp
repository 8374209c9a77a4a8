// SPDX-License-Identifier: MIT
// Inputs and outputs of the tool's commands, with their failures in words.
#include "tools/tool_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "tools/console.h"

namespace quor::tool {

int Refuse(const char* command, const std::string& why, int status) {
    Tell(command, why);
    return status;
}

void Tell(const char* command, const std::string& text) {
    std::fprintf(stderr, "quor %s: %s\n", command, text.c_str());
}

std::string ErrnoText(int error) {
    if (error == ENOENT) return "no such file";
    if (error == EACCES || error == EPERM) return "permission denied";
    if (error == EISDIR) return "is a directory";
    return std::strerror(error);
}

namespace {

namespace fs = std::filesystem;

// Set once a lost write to standard output has been reported, so that the
// command's own report and the final check do not both print it.
bool g_outputFailureReported = false;

}  // namespace

Input::~Input() {
    if (m_stream != nullptr) DeleteRefObject(&m_stream);
}

bool IsStreamedFile(const std::string& path) {
    if (path == "-") return true;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return !error && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

std::FILE* OpenStreamed(const std::string& path, std::string& why) {
    if (path == "-") {
        BinaryStdin();
        return stdin;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) why = "cannot be read: " + ErrnoText(errno);
    return file;
}

void CloseStreamed(std::FILE* file) {
    if (file != stdin) std::fclose(file);
}

bool Input::Open(const std::string& path, LONG baseOffset, const Holding& holding) {
    if (path == "-") return OpenSpecial(path, baseOffset, holding);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        m_why = "does not exist";
        return false;
    }
    if (fs::is_directory(status)) {
        m_why = "is a directory";
        return false;
    }
    // A pipe is opened once only: a trial open and close would cut its writer off.
    if (!fs::is_regular_file(status)) return OpenSpecial(path, baseOffset, holding);
    // Checked before any stream sees it, so that the reason is the file's own.
    if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        m_why = "cannot be read: " + ErrnoText(errno);
        return false;
    }
    const uintmax_t size = fs::file_size(path, error);
    if (error) {
        m_why = "has no size to read: " + error.message();
        return false;
    }
    // A file under /proc reports no size and still has bytes to read.
    if (size == 0) return OpenSpecial(path, baseOffset, holding);
    if (size > kStreamLimit) {
        m_why = "is larger than the 2 GiB a stream addresses (" + std::to_string(size) + " bytes)";
        return false;
    }
    if (static_cast<uintmax_t>(baseOffset) > size) {
        m_why = "is " + std::to_string(size) + " bytes long, shorter than the offset " + std::to_string(baseOffset);
        return false;
    }
    if (path.size() >= kPathCapacity) {
        m_why = "has a path of " + std::to_string(path.size()) + " characters; a file stream takes at most " +
                std::to_string(kPathCapacity - 1);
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

// Reads the file into a memory stream, dropping the first `baseOffset` bytes
// and keeping as many as `holding` lets: a pipe cannot seek, and a file under
// /proc has no size until it is read. The bytes are written to the stream as
// they come, so they are held in memory once. Each read asks for no more than
// the command can use, so that a pipe whose writer stays open after the last
// byte needed is never waited on.
bool Input::OpenSpecial(const std::string& path, LONG baseOffset, const Holding& holding) {
    std::FILE* file = OpenStreamed(path, m_why);
    if (file == nullptr) return false;
    auto* memory = new CMemObj;
    m_stream = memory;
    memory->Create();
    const auto offset = static_cast<unsigned long long>(baseOffset);
    unsigned long long skipped = 0;
    unsigned long long kept = 0;
    const bool told = !holding.needed;  // no header to wait for
    const size_t headerSize = told ? 0 : holding.headerSize;
    unsigned long long wanted = told || headerSize != 0 ? ULLONG_MAX : holding.needed("");
    std::string header;
    int readError = 0;
    std::vector<char> chunk(kPieceSize);
    while (kept < wanted) {
        unsigned long long ask = chunk.size();
        if (skipped < offset) {
            ask = std::min(ask, offset - skipped);
        } else if (header.size() < headerSize) {
            ask = std::min<unsigned long long>(ask, headerSize - header.size());
        } else {
            ask = std::min(ask, wanted - kept);
        }
        const size_t got = std::fread(chunk.data(), 1, static_cast<size_t>(ask), file);
        if (got == 0) {
            if (std::ferror(file)) readError = errno != 0 ? errno : EIO;
            break;
        }
        if (skipped < offset) {
            skipped += got;
            continue;
        }
        if (kept + got > holding.most) {
            CloseStreamed(file);
            m_why = holding.most == kStreamLimit
                        ? "holds more than the 2 GiB a stream addresses"
                        : "holds more than the " + std::to_string(holding.most >> 20) +
                              " MiB held in memory of an input read as it comes: copy it to a regular file first";
            return false;
        }
        if (memory->Write(chunk.data(), static_cast<LONG>(got)) != static_cast<LONG>(got)) {
            CloseStreamed(file);
            m_why = "does not fit in memory";
            return false;
        }
        kept += got;
        if (header.size() < headerSize) {
            header.append(chunk.data(), got);
            if (header.size() == headerSize) wanted = std::max<unsigned long long>(holding.needed(header), kept);
        }
    }
    CloseStreamed(file);
    if (readError != 0) {
        m_why = "cannot be read: " + ErrnoText(readError);
        return false;
    }
    if (skipped < offset) {
        m_why = "holds " + std::to_string(skipped) + " bytes, fewer than the offset " + std::to_string(offset);
        return false;
    }
    memory->SetWriteMode(0);
    memory->Seek(0, SEEK_SET);
    return true;
}

Output::Output(const char* command) : m_command(command) { BinaryStdout(); }

bool Output::Write(const void* data, size_t size) {
    if (m_failed) return false;
    if (size != 0 && std::fwrite(data, 1, size, stdout) != size) Fail(errno);
    return !m_failed;
}

int Output::Finish() {
    if (!m_failed && (std::fflush(stdout) != 0 || std::ferror(stdout))) Fail(errno);
    return m_failed ? 1 : 0;
}

void Output::Fail(int error) {
    m_failed = true;
    ReportOutputFailure(std::string("quor ") + m_command, error);
}

void ReportOutputFailure(const std::string& command, int error) {
    if (g_outputFailureReported) return;
    g_outputFailureReported = true;
    std::string text = command + ": cannot write to standard output";
    if (error != 0) text += std::string(": ") + std::strerror(error);
    std::fprintf(stderr, "%s\n", text.c_str());
}

int FinishStandardOutput(const std::string& command, int status) {
    errno = 0;
    std::cout.flush();  // help text goes out through the C++ stream
    const bool lost = !std::cout.good() || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    if (!lost) return status;
    ReportOutputFailure(command, errno);
    return status == 0 ? 1 : status;
}

std::string OutputFileProblem(const std::string& path) {
    std::error_code error;
    const fs::path file(path);
    if (path.size() >= kPathCapacity) {
        return path.substr(0, 40) + "... is " + std::to_string(path.size()) +
               " characters long; a file stream takes at most " + std::to_string(kPathCapacity - 1);
    }
    if (fs::is_directory(file, error)) return path + " is a directory";
    // A device or a pipe would take the output and then be deleted as a failed
    // one: only a regular file (new or existing) is written.
    const fs::file_status existing = fs::status(file, error);
    if (fs::exists(existing) && !fs::is_regular_file(existing)) {
        return path + " is not a regular file: the output is written to a file of its own";
    }
    if (!file.has_filename()) return path + " names a directory, not a file";
    fs::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    const fs::file_status status = fs::status(folder, error);
    if (status.type() == fs::file_type::not_found) return "the directory " + folder.string() + " does not exist";
    if (status.type() != fs::file_type::none && !fs::is_directory(status)) {
        return folder.string() + " is not a directory";
    }
    return "";
}

}  // namespace quor::tool

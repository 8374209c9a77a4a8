// SPDX-License-Identifier: MIT
#include "platform/runtime.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/alloc.h"
#include "platform/fault.h"
#include "platform/file_records.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace quor::rt {

namespace {

using fault::Hit;
using fault::Site;
using Transfer = FileRecord::Transfer;

// Read-ahead per file. The line reader reads 1 KiB at a time and seeks back
// after each line, and a RIFF walk reads 8-byte headers and skips small
// chunks: with 32 KiB, one system call serves hundreds of such reads and the
// seeks between them. Larger buffers save little more per call, while every
// file that is read holds one (up to 2048 open files: 64 MiB at this size).
constexpr size_t kReadAheadBytes = size_t{32} * 1024;

// On a refill, the bytes that the same read took from the old buffer's end
// stay in front of the new ones (up to this many), so that a reader that
// seeks back into what it just read still lands in the buffer.
constexpr size_t kKeptBytes = size_t{4} * 1024;

int SeekRuntime(FILE* file, int64_t offset, int origin) noexcept {
#ifdef _WIN32
    return _fseeki64(file, offset, origin);
#else
    return fseeko(file, static_cast<off_t>(offset), origin);
#endif
}

int64_t TellRuntime(FILE* file) noexcept {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return ftello(file);
#endif
}

// The runtime's fread, which a test can make fail. After a short count the
// runtime keeps marks that can answer every later read with nothing, even
// once the file has grown: the file's end-of-file and error marks (glibc's
// end-of-file mark holds for reads through a buffer), and the Windows
// runtime's own end-of-file mark on the descriptor, which only a positioning
// call clears. Both go here, at one call per read that reaches the end.
size_t ReadRuntime(void* buffer, size_t count, FILE* file) noexcept {
    if (Hit(Site::FileRead)) return 0;
    const size_t got = std::fread(buffer, 1, count, file);
    if (got < count) {
        std::clearerr(file);
        SeekRuntime(file, 0, SEEK_CUR);
    }
    return got;
}

// The position of the next byte of the stream.
int64_t Position(FileRecord& record) noexcept {
    if (record.buffered > 0) return record.bufferStart + static_cast<int64_t>(record.cursor);
    if (record.runtimePosition < 0) record.runtimePosition = TellRuntime(record.file);
    return record.runtimePosition;
}

// Forgets the buffered bytes; only where the runtime stands at the stream's position.
void DropBuffer(FileRecord& record) noexcept {
    record.buffered = 0;
    record.cursor = 0;
}

// Reads from where the runtime stands into `out`, keeping the record in step.
size_t ReadThrough(FileRecord& record, void* out, size_t count) noexcept {
    // Between output and input the runtime needs a flush.
    if (record.last == Transfer::Write) std::fflush(record.file);
    const size_t got = ReadRuntime(out, count, record.file);
    record.last = Transfer::Read;
    if (record.runtimePosition >= 0) record.runtimePosition += static_cast<int64_t>(got);
    return got;
}

bool HasBuffer(FileRecord& record) noexcept {
    // Allocated at the first read, so that a file that is only written never holds one.
    if (record.buffer == nullptr) record.buffer = NewArray<char>(kReadAheadBytes);
    return record.buffer != nullptr;
}

// The file's record holds what the file needs; without one (a descriptor
// beyond the table, or a FILE this layer did not open) the runtime's plain
// calls do the same work, only with a system call for every read.

size_t ReadPlain(void* buffer, size_t count, FILE* file) noexcept {
    std::fflush(file);  // the last call may have been a write
    return ReadRuntime(buffer, count, file);
}

size_t WritePlain(const void* buffer, size_t count, FILE* file) noexcept {
    if (SeekRuntime(file, 0, SEEK_CUR) != 0) return 0;  // the last call may have been a read
    const size_t written = std::fwrite(buffer, 1, count, file);
    if (written < count) std::clearerr(file);
    return written;
}

}  // namespace

FILE* Open(const char* path, const char* mode) noexcept {
    if (Hit(Site::FileOpen)) {
        errno = EMFILE;
        return nullptr;
    }
    FILE* file = std::fopen(path, mode);
    if (file == nullptr) return nullptr;
#ifndef _WIN32
    // glibc opens a directory for reading; the Windows runtime refuses it.
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
#endif
    if (std::setvbuf(file, nullptr, _IONBF, 0) != 0) {
        // Writes would wait in the runtime's buffer, which nothing here flushes on failure.
        std::fclose(file);
        errno = EINVAL;
        return nullptr;
    }
    const int descriptor = Descriptor(file);
    if (!HasPlaceInTable(descriptor)) return file;
    // Without its record a file would have to learn its write mode from the
    // system, for which the Windows runtime has no public call: an open that
    // runs out of memory fails like any other open instead.
    FileRecord* record = NewObject<FileRecord>();
    if (record != nullptr) {
        record->file = file;
        record->writable = mode[0] == 'w' || mode[0] == 'a' || std::strchr(mode, '+') != nullptr;
        record->runtimePosition = mode[0] == 'a' ? -1 : 0;
    }
    if (record == nullptr || !SetRecord(descriptor, record)) {
        delete record;
        std::fclose(file);
        errno = ENOMEM;
        return nullptr;
    }
    return file;
}

int Close(FILE* file) noexcept {
    FileRecord* record = FindRecord(file);
    if (record != nullptr) ClearRecord(Descriptor(file));
    const int result = std::fclose(file);
    if (record != nullptr) {
        delete[] record->buffer;
        delete record;
    }
    return result;
}

size_t Read(void* buffer, size_t count, FILE* file) noexcept {
    FileRecord* found = FindRecord(file);
    if (found == nullptr) return ReadPlain(buffer, count, file);
    FileRecord& record = *found;
    char* out = static_cast<char*>(buffer);
    const size_t served = std::min(count, record.buffered - record.cursor);
    if (served > 0) {
        std::memcpy(out, record.buffer + record.cursor, served);
        record.cursor += served;
    }
    if (served == count) return count;
    // Everything buffered is handed out: the runtime stands at the stream's position.
    const size_t rest = count - served;
    const int64_t next = Position(record);
    if (rest >= kReadAheadBytes || next < 0 || !HasBuffer(record)) {
        DropBuffer(record);
        return served + ReadThrough(record, out + served, rest);
    }
    // Keep the bytes just served, but never so many that the refill could
    // not cover the rest of this read.
    const size_t kept = std::min({served, kKeptBytes, kReadAheadBytes - rest});
    std::memmove(record.buffer, record.buffer + record.buffered - kept, kept);
    const size_t got = ReadThrough(record, record.buffer + kept, kReadAheadBytes - kept);
    const size_t taken = std::min(got, rest);
    std::memcpy(out + served, record.buffer + kept, taken);
    record.bufferStart = next - static_cast<int64_t>(kept);
    record.buffered = kept + got;
    record.cursor = kept + taken;
    return served + taken;
}

size_t Write(const void* buffer, size_t count, FILE* file) noexcept {
    // Nothing is buffered for output, so the flush after a write cannot fail
    // on its own any more: its injected failure is the write's.
    const bool writeFails = Hit(Site::FileWrite);
    const bool flushFails = Hit(Site::FileFlush);
    if (writeFails || flushFails) {
        errno = ENOSPC;  // an injected failure stands for the commonest one: a full disk
        return 0;
    }
    if (count == 0) return 0;
    FileRecord* found = FindRecord(file);
    if (found == nullptr) return WritePlain(buffer, count, file);
    FileRecord& record = *found;
    if (record.buffered > 0 || record.last == Transfer::Read) {
        // Back to the stream's position, which is also the positioning call
        // that an update-mode file needs between input and output.
        const int64_t at = Position(record);
        if (SeekRuntime(file, at < 0 ? 0 : at, at < 0 ? SEEK_CUR : SEEK_SET) != 0) return 0;
        DropBuffer(record);
        record.runtimePosition = at;
    }
    const size_t written = std::fwrite(buffer, 1, count, file);
    record.last = Transfer::Write;
    if (written < count) {
        // Where a failed write leaves the file is the runtime's to tell.
        std::clearerr(file);
        record.runtimePosition = -1;
    } else if (record.runtimePosition >= 0) {
        record.runtimePosition += static_cast<int64_t>(written);
    }
    return written;
}

bool Flush(FILE* file) noexcept {
    const bool flushed = std::fflush(file) == 0;
    if (FileRecord* record = FindRecord(file); record != nullptr && flushed && record->last == Transfer::Write)
        record->last = Transfer::None;
    return flushed;
}

int Seek(FILE* file, int64_t offset, int origin) noexcept {
    FileRecord* found = FindRecord(file);
    if (found == nullptr) return SeekRuntime(file, offset, origin);
    FileRecord& record = *found;
    if (origin != SEEK_SET && origin != SEEK_CUR) {
        // From the end (or an origin the runtime refuses): the runtime
        // finds the target, and the position is asked for when needed.
        const int failed = SeekRuntime(file, offset, origin);
        if (failed != 0) return failed;
        DropBuffer(record);
        record.runtimePosition = -1;
        record.last = Transfer::None;
        return 0;
    }
    int64_t target = offset;
    if (origin == SEEK_CUR) {
        const int64_t now = Position(record);
        if (now < 0) return -1;
        if (offset > 0 && now > INT64_MAX - offset) {
            errno = EOVERFLOW;
            return -1;
        }
        target = now + offset;
    }
    if (record.buffered > 0 && target >= record.bufferStart &&
        target - record.bufferStart <= static_cast<int64_t>(record.buffered)) {
        record.cursor = static_cast<size_t>(target - record.bufferStart);
        return 0;
    }
    const int failed = SeekRuntime(file, target, SEEK_SET);
    if (failed != 0) return failed;  // the runtime did not move: neither does the stream
    DropBuffer(record);
    record.runtimePosition = target;
    record.last = Transfer::None;
    return 0;
}

int64_t Tell(FILE* file) noexcept {
    FileRecord* record = FindRecord(file);
    return record != nullptr ? Position(*record) : TellRuntime(file);
}

bool IsWritable(FILE* file) noexcept {
    if (const FileRecord* record = FindRecord(file)) return record->writable;
#ifdef _WIN32
    // Every descriptor of the Windows runtime has a place in the table, so
    // this is a file that the layer did not open; its writes are left to the
    // runtime, which refuses them on a file opened for reading.
    return true;
#else
    const int flags = fcntl(fileno(file), F_GETFL);
    return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
#endif
}

}  // namespace quor::rt

// SPDX-License-Identifier: MIT
#include "log/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "log/log_format.h"
#include "platform/alloc.h"
#include "platform/win32.h"
#include "streams/file_obj.h"

namespace {

using quor::kPathCapacity;
namespace logging = quor::logging;

// The switch and the initialised flag are read without the lock, as a quick
// refusal; every line checks the flag again under the lock before it touches
// the stream, which only ever changes under the lock.
std::atomic<int> g_switch{1};       // LogOn's value; 0 is off
std::atomic<int> g_initialised{0};  // 1 from a successful LogInit to LogDeinit
CFileObj* g_stream = nullptr;       // the log's one reference; under the lock
char g_path[kPathCapacity];         // the file the first line creates; under the lock

// The log lock is made on first use and never deleted, and LogInit and
// LogDeinit take it too: a line written while the log ends either finishes
// first or finds the log closed, never a deleted lock or a freed stream.
CRITICAL_SECTION& LogLock() {
    static CRITICAL_SECTION* const lock = [] {
        static CRITICAL_SECTION section;  // trivially destructible: it outlasts every thread's last line
        InitializeCriticalSection(&section);
        return &section;
    }();
    return *lock;
}

class LockedLog {
public:
    LockedLog() { EnterCriticalSection(&LogLock()); }
    ~LockedLog() { LeaveCriticalSection(&LogLock()); }
    LockedLog(const LockedLog&) = delete;
    LockedLog& operator=(const LockedLog&) = delete;
};

// Under the lock: the log's stream with its file open, creating (or emptying)
// the file for the first line of a period; null when the log has ended or the
// file cannot be created, so that the line is dropped and the next one retries.
CFileObj* OpenStream() {
    if (g_initialised.load(std::memory_order_relaxed) == 0 || g_stream == nullptr) return nullptr;
    if (g_stream->IsOpen() == 0) g_stream->Create(g_path);
    return g_stream->IsOpen() != 0 ? g_stream : nullptr;
}

// Under the lock: the prefix, the text and CR LF, each written (and flushed)
// by the stream as it comes; a failing write is not looked at.
void WriteLine(CFileObj& stream, const SYSTEMTIME& time, char* text, size_t length) {
    char prefix[logging::kPrefixCapacity];
    const size_t prefixLength = logging::FormatTimePrefix(time, prefix);
    char lineEnd[] = "\r\n";
    stream.Write(prefix, static_cast<LONG>(prefixLength));
    // A file stream holds at most 2^31 - 1 bytes, so a longer text cannot fit whole anyway.
    stream.Write(text, static_cast<LONG>(length < size_t(INT32_MAX) ? length : size_t(INT32_MAX)));
    stream.Write(lineEnd, 2);
}

// Under the lock: ends the log of the current period, closing its file.
void CloseLog() {
    if (g_initialised.load(std::memory_order_relaxed) == 0) return;
    g_initialised.store(0, std::memory_order_relaxed);
    if (g_stream != nullptr) {
        if (g_stream->IsOpen() != 0) g_stream->Close();
        CRefObj* stream = g_stream;
        DeleteRefObject(&stream);
        g_stream = nullptr;
    }
}

bool LoggingAllowed() {
    return g_switch.load(std::memory_order_relaxed) != 0 && g_initialised.load(std::memory_order_relaxed) != 0;
}

}  // namespace

void LogInit(char* path) {
    LockedLog locked;
    // A second LogInit ends the first log instead of leaving its stream open for good.
    CloseLog();
    // A path that does not fit the path buffer is refused, not cut: a cut path
    // would create some other file. An empty path could never be created.
    const size_t length = path != nullptr ? std::strlen(path) : 0;
    if (length == 0 || length >= kPathCapacity) return;
    CFileObj* stream = quor::NewObject<CFileObj>();
    if (stream == nullptr) return;
    std::memcpy(g_path, path, length + 1);
    g_stream = stream;
    g_initialised.store(1, std::memory_order_relaxed);
}

void LogDeinit() {
    LockedLog locked;
    CloseLog();
}

void LogOn(int value) { g_switch.store(value, std::memory_order_relaxed); }

int LoggingNow() { return g_switch.load(std::memory_order_relaxed); }

void Log(char* text) {
    if (text == nullptr || text[0] == '\0' || !LoggingAllowed()) return;
    const size_t length = std::strlen(text);
    LockedLog locked;
    CFileObj* stream = OpenStream();
    if (stream == nullptr) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    WriteLine(*stream, now, text, length);
}

void LogFmt(const char* format, ...) {
    // A null format has no text to give: the line is dropped.
    if (format == nullptr || !LoggingAllowed()) return;
    LockedLog locked;
    char text[logging::kTextCapacity];
    va_list arguments;
    va_start(arguments, format);
    if (std::vsnprintf(text, sizeof text, format, arguments) < 0) text[0] = '\0';
    va_end(arguments);
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (g_switch.load(std::memory_order_relaxed) == 0) return;
    CFileObj* stream = OpenStream();
    if (stream == nullptr) return;
    WriteLine(*stream, now, text, std::strlen(text));
}

void LogCurrentMemory() {
    if (!LoggingAllowed()) return;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    // A query that fails has no figures to report: false ones would mislead.
    if (!GlobalMemoryStatusEx(&status)) return;
    char lines[logging::kMemoryLines][logging::kMemoryLineCapacity];
    logging::FormatMemoryReport(status, lines);
    for (char* line : lines) Log(line);
}

void LogTimeFor(char* name, ULONG start, ULONG end) {
    char text[kPathCapacity];
    logging::FormatTimeFor(name, start, end, text);
    Log(text);
}

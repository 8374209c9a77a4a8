// SPDX-License-Identifier: MIT
// The diagnostic log: one process-wide text file of time-stamped lines that
// the host writes through these functions. Each line is the local time of day
// ("hh:mm:ss [mmm mils] : "), the text and CR LF, every piece flushed as it is
// written, and lines from different threads never mix. No function reports a
// failure or sets a last-error value of its own: a line that cannot be written
// is dropped.
#pragma once

#include <cstdio>

#include "platform/export.h"
#include "platform/host.h"

// Lets the compiler check a printf-style format against its arguments where it
// knows the attribute; mingw-w64 names the flavour its runtime formats with.
#if defined(__MINGW_PRINTF_FORMAT)
#define QUOR_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(__MINGW_PRINTF_FORMAT, formatIndex, firstArgument)))
#elif defined(__GNUC__) || defined(__clang__)
#define QUOR_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define QUOR_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

// Ends any log already set up, then prepares the log for the file at `path`
// without touching the file: the first line written creates it, or empties an
// existing one (a line that cannot create it is dropped, and the next one
// tries again). A null or empty path, or one of quor::kPathCapacity characters
// or more, leaves the log uninitialised, as does a failed allocation.
QUOR_API void LogInit(char* path);

// Closes the log; nothing when it is not initialised. It waits for a line
// being written on another thread, and lines that come after it are dropped.
QUOR_API void LogDeinit();

// The logging switch, 1 at load: 0 turns writing off without closing the file,
// any other value turns it on. Both work whether or not the log is set up.
QUOR_API void LogOn(int value);
QUOR_API int LoggingNow();  // the value last given to LogOn (1 before any)

// Writes one line holding `text`; nothing for a null or empty text. This and
// the functions below write nothing while the switch is off or the log is not
// set up.
QUOR_API void Log(char* text);

// Writes one line holding the printf-formatted text, cut to its first 2047
// characters; an empty result still writes the time prefix. A null format
// writes nothing.
QUOR_API void LogFmt(const char* format, ...) QUOR_PRINTF_FORMAT(1, 2);

// Writes four lines on the machine's memory: the load in percent, then free and
// total physical memory, paging file and virtual address space in MB of
// 1,000,000 bytes. Other threads' lines may fall between them; nothing is
// written when the system's memory query fails.
QUOR_API void LogCurrentMemory();

// Writes "time for <name>: <end - start> ms", the difference taken modulo 2^32
// so that a tick count that wrapped in between still gives the elapsed time.
// The text is cut to 259 characters; a null name counts as an empty one.
QUOR_API void LogTimeFor(char* name, ULONG start, ULONG end);

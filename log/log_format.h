// SPDX-License-Identifier: MIT
// The texts of the log's lines, apart from the file they go to: the time
// prefix, the four lines of the memory report and the timing line. Each fills
// a buffer of fixed size and never writes past it.
#pragma once

#include <cstddef>

#include "platform/win32.h"

namespace quor::logging {

// "hh:mm:ss [mmm mils] : " is 22 characters for times the platform reports;
// the capacity also holds out-of-range fields without cutting them.
constexpr size_t kPrefixCapacity = 40;
// A formatted line's text: 2047 characters and the terminator.
constexpr size_t kTextCapacity = 2048;
constexpr size_t kMemoryLines = 4;
constexpr size_t kMemoryLineCapacity = 128;

// The time of day as the line prefix; returns its length.
size_t FormatTimePrefix(const SYSTEMTIME& time, char (&out)[kPrefixCapacity]) noexcept;

// The memory report, one line per entry: load in percent, then free and total
// physical memory, paging file and virtual address space in MB of 1,000,000
// bytes. The 64-bit figures are used whole, so more than 4 GB prints true.
void FormatMemoryReport(const MEMORYSTATUSEX& status, char (&lines)[kMemoryLines][kMemoryLineCapacity]) noexcept;

// "time for <name>: <end - start> ms", cut to kPathCapacity - 1 characters;
// the difference is taken modulo 2^32 and a null name counts as empty.
void FormatTimeFor(const char* name, ULONG start, ULONG end, char (&out)[kPathCapacity]) noexcept;

}  // namespace quor::logging

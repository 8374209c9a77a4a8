// SPDX-License-Identifier: MIT
#include "log/log_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace quor::logging {

namespace {

constexpr double kMegabytesPerByte = 0.000001;  // the report's MB is 1,000,000 bytes

double Megabytes(DWORDLONG bytes) { return static_cast<double>(bytes) * kMegabytesPerByte; }

// `value`, below 10^width, right-aligned in `width` characters with `pad`
// before its first digit, as printf's "%0Nu" ('0') or "%Nu" (' ') would.
void PutDigits(char* at, unsigned value, int width, char pad) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = i == width - 1 || value != 0 ? char('0' + value % 10) : pad;
        value /= 10;
    }
}

}  // namespace

size_t FormatTimePrefix(const SYSTEMTIME& time, char (&out)[kPrefixCapacity]) noexcept {
    if (time.wHour < 100 && time.wMinute < 100 && time.wSecond < 100 && time.wMilliseconds < 1000) {
        // Every line takes this path: the fields go straight into their places.
        static constexpr char kTemplate[] = "00:00:00 [  0 mils] : ";
        std::memcpy(out, kTemplate, sizeof kTemplate);
        PutDigits(out + 0, time.wHour, 2, '0');
        PutDigits(out + 3, time.wMinute, 2, '0');
        PutDigits(out + 6, time.wSecond, 2, '0');
        PutDigits(out + 10, time.wMilliseconds, 3, ' ');
        return sizeof kTemplate - 1;
    }
    const int length = std::snprintf(out, sizeof out, "%02u:%02u:%02u [%3u mils] : ", unsigned(time.wHour),
                                     unsigned(time.wMinute), unsigned(time.wSecond), unsigned(time.wMilliseconds));
    if (length < 0) {
        out[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(length) < sizeof out ? static_cast<size_t>(length) : sizeof out - 1;
}

void FormatMemoryReport(const MEMORYSTATUSEX& status, char (&lines)[kMemoryLines][kMemoryLineCapacity]) noexcept {
    std::snprintf(lines[0], kMemoryLineCapacity, "Mem in use percentage = %d %%", int(status.dwMemoryLoad));
    std::snprintf(lines[1], kMemoryLineCapacity, "Free physical : %0.2f MB, Total physical : %0.2f MB",
                  Megabytes(status.ullAvailPhys), Megabytes(status.ullTotalPhys));
    std::snprintf(lines[2], kMemoryLineCapacity, "Free paging file : %0.2f MB, Total paging file : %0.2f MB",
                  Megabytes(status.ullAvailPageFile), Megabytes(status.ullTotalPageFile));
    std::snprintf(lines[3], kMemoryLineCapacity, "Free virtual : %0.2f MB, Total virtual : %0.2f MB",
                  Megabytes(status.ullAvailVirtual), Megabytes(status.ullTotalVirtual));
}

void FormatTimeFor(const char* name, ULONG start, ULONG end, char (&out)[kPathCapacity]) noexcept {
    // Unsigned 32-bit subtraction: a tick count that wrapped between the two
    // readings still gives the time between them.
    const uint32_t elapsed = static_cast<uint32_t>(end) - static_cast<uint32_t>(start);
    // A name too long for the buffer cuts the text rather than dropping the line.
    if (std::snprintf(out, sizeof out, "time for %s: %u ms", name != nullptr ? name : "", unsigned(elapsed)) < 0)
        out[0] = '\0';
}

}  // namespace quor::logging

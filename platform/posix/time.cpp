// SPDX-License-Identifier: MIT
#include <cerrno>
#include <ctime>

#include "platform/posix/kernel.h"

extern "C" {

void WINAPI Sleep(DWORD milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

DWORD WINAPI GetTickCount(void) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);  // wraps every 2^32 ms, as the Windows counter does
}

void WINAPI GetLocalTime(LPSYSTEMTIME out) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The local time of the second last converted on this thread. The offset
    // from UTC changes only at whole seconds, so within one second the
    // conversion, which costs more than the rest of a log line's own work, is
    // done once; a time zone changed through tzset shows from the next second.
    thread_local time_t convertedSecond = -1;
    thread_local tm local{};
    if (now.tv_sec != convertedSecond) {
        if (localtime_r(&now.tv_sec, &local) == nullptr) local = tm{};
        convertedSecond = now.tv_sec;
    }
    out->wYear = static_cast<WORD>(local.tm_year + 1900);
    out->wMonth = static_cast<WORD>(local.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    out->wDay = static_cast<WORD>(local.tm_mday);
    out->wHour = static_cast<WORD>(local.tm_hour);
    out->wMinute = static_cast<WORD>(local.tm_min);
    out->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
    out->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000L);
}
}

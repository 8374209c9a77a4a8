// SPDX-License-Identifier: MIT
// quor_log_: the process-wide diagnostic log.
#include <cstdarg>
#include <cstdio>

#include "c_interface/boundary.h"
#include "c_interface/quor_c.h"
#include "log/log.h"
#include "log/log_format.h"

using quor::c_interface::GuardedVoid;

extern "C" {

// The log only reads the texts it is given, which it takes as char*.
void quor_log_init(const char* path) {
    GuardedVoid([&] { LogInit(const_cast<char*>(path)); });
}

void quor_log_deinit(void) {
    GuardedVoid([] { LogDeinit(); });
}

void quor_log_on(int value) { LogOn(value); }

int quor_log_is_on(void) { return LoggingNow(); }

void quor_log_line(const char* text) {
    GuardedVoid([&] { Log(const_cast<char*>(text)); });
}

void quor_log_format(const char* format, ...) {
    if (format == nullptr) return;
    // LogFmt takes its arguments as "...", so the text is formatted here with
    // the same formatter and capacity, then written as it stands.
    char text[quor::logging::kTextCapacity];
    va_list arguments;
    va_start(arguments, format);
    if (std::vsnprintf(text, sizeof text, format, arguments) < 0) text[0] = '\0';
    va_end(arguments);
    GuardedVoid([&] { LogFmt("%s", text); });
}

void quor_log_memory(void) {
    GuardedVoid([] { LogCurrentMemory(); });
}

void quor_log_time(const char* name, uint32_t start, uint32_t end) {
    GuardedVoid([&] { LogTimeFor(const_cast<char*>(name), start, end); });
}

uint32_t quor_log_ticks(void) { return GetTickCount(); }

}  // extern "C"

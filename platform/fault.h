// SPDX-License-Identifier: MIT
// Fault injection: the one seam through which tests make the library's
// allocations and the platform calls beneath it fail, without a mocking
// framework. Unarmed, a site costs one relaxed atomic load.
#pragma once

#include <atomic>

namespace quor::fault {

enum class Site : int {
    Alloc,         // library allocations (objects, blocks, records)
    FileOpen,      // runtime fopen
    FileRead,      // runtime fread
    FileWrite,     // runtime fwrite
    FileFlush,     // a write's bytes reaching the system: files are unbuffered, so rt::Write fails
    ThreadCreate,  // thread creation
    // The internet calls of the POSIX layer (on Windows the system's own are
    // called). Named apart from the calls, which the system headers define as macros.
    InternetSession,  // InternetOpenA: no session is made (ERROR_NOT_ENOUGH_MEMORY)
    InternetUrl,      // InternetOpenUrlA: the server cannot be reached (12029)
    InternetQuery,    // HttpQueryInfoA: the answer cannot be copied out (ERROR_NOT_ENOUGH_MEMORY)
    InternetRead,     // InternetReadFile and InternetQueryDataAvailable: a broken connection (12031)
    // The POSIX registry's database file, each failing as an I/O error of the
    // file (ERROR_REGISTRY_IO_FAILED); a transaction that saw one is rolled back.
    RegistryOpen,   // opening the file
    RegistryRead,   // a statement that only reads, and the start of a transaction
    RegistryWrite,  // a statement that changes the file, and the commit of a change
    Count
};

namespace detail {
extern std::atomic<int> g_armed;  // number of sites with a pending countdown
bool HitArmed(Site site) noexcept;
}  // namespace detail

// True when this call at `site` is the one chosen to fail.
inline bool Hit(Site site) noexcept {
    return detail::g_armed.load(std::memory_order_relaxed) != 0 && detail::HitArmed(site);
}

// Makes the `nth` next call at `site` fail (1: the very next one); 0 disarms it.
void FailNth(Site site, int nth) noexcept;

// Whether the failure armed with FailNth has happened.
bool Fired(Site site) noexcept;

// Disarms every site but keeps what Fired answers: a test stops the failures
// of a run, then checks the state the run left with calls that do not fail.
void Disarm() noexcept;

// Disarms every site and forgets what fired.
void Reset() noexcept;

}  // namespace quor::fault

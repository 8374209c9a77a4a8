// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>

#include "platform/win32.h"

namespace {

// State the test and its threads reach through the one pointer that CreateThread passes: the lock,
// the count the workers add to, and the probe's answer, which stays -1 until the probe has run.
struct Shared {
    CRITICAL_SECTION lock;
    long counter = 0;
    std::atomic<int> tryResult{-1};
};

// Tries the lock once without waiting and stores TRUE or FALSE. If it got the lock, it leaves it
// at once, so the owner's count of entries is unchanged.
DWORD WINAPI TryFromOtherThread(LPVOID p) {
    auto* s = static_cast<Shared*>(p);
    const BOOL got = TryEnterCriticalSection(&s->lock);
    if (got) LeaveCriticalSection(&s->lock);
    s->tryResult = got;
    return 0;
}

DWORD WINAPI CountUnderLock(LPVOID p) {
    auto* s = static_cast<Shared*>(p);
    for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&s->lock);
        ++s->counter;
        LeaveCriticalSection(&s->lock);
    }
    return 0;
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    Shared shared;
    InitializeCriticalSection(&shared.lock);
    EnterCriticalSection(&shared.lock);
    EnterCriticalSection(&shared.lock);  // the owner may enter again
    // The probe runs while this thread still holds the lock twice. Waiting for the probe to end
    // means its answer is stored before it is checked.
    HANDLE probe = CreateThread(nullptr, 0, TryFromOtherThread, &shared, 0, nullptr);
    ASSERT_NE(probe, nullptr);
    WaitForSingleObject(probe, INFINITE);
    CloseHandle(probe);
    // 0 means another thread could not take a lock that its owner had entered twice.
    EXPECT_EQ(shared.tryResult, 0);
    // Both entries must be left before the lock is deleted.
    LeaveCriticalSection(&shared.lock);
    LeaveCriticalSection(&shared.lock);
    DeleteCriticalSection(&shared.lock);
}

TEST(CriticalSection, SerialisesIncrements) {
    Shared shared;
    InitializeCriticalSection(&shared.lock);
    auto work = CountUnderLock;
    HANDLE a = CreateThread(nullptr, 0, work, &shared, 0, nullptr);
    HANDLE b = CreateThread(nullptr, 0, work, &shared, 0, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    WaitForSingleObject(a, INFINITE);
    WaitForSingleObject(b, INFINITE);
    CloseHandle(a);
    CloseHandle(b);
    // The count is two workers times 20000 increments each; any increment lost to a race shows as
    // less than 40000.
    EXPECT_EQ(shared.counter, 40000);
    DeleteCriticalSection(&shared.lock);
}

}  // namespace

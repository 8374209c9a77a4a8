// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/alloc.h"
#include "platform/fault.h"
#include "platform/win32.h"
#include "tests/support/fault_guard.h"

namespace {

using quor::fault::Site;

using quor::test::FaultGuard;

TEST(Fault, FailsExactlyTheArmedCall) {
    FaultGuard guard;
    quor::fault::FailNth(Site::Alloc, 2);
    int* first = quor::NewObject<int>(1);
    EXPECT_NE(first, nullptr);
    EXPECT_FALSE(quor::fault::Fired(Site::Alloc));
    EXPECT_EQ(quor::NewObject<int>(2), nullptr);
    EXPECT_TRUE(quor::fault::Fired(Site::Alloc));
    int* third = quor::NewObject<int>(3);
    EXPECT_NE(third, nullptr);
    delete first;
    delete third;
}

// A loop's run stops its failures before it checks what the run left, and
// still learns whether one fired; nothing stays armed, so the seam's fast
// path is taken again.
TEST(Fault, DisarmStopsEveryFailureAndKeepsWhatFired) {
    FaultGuard guard;
    quor::fault::FailNth(Site::Alloc, 1);
    EXPECT_EQ(quor::NewObject<int>(1), nullptr);
    quor::fault::FailNth(Site::FileRead, 1);  // armed, never reached
    quor::fault::FailNth(Site::RegistryWrite, 3);
    quor::fault::Disarm();
    EXPECT_TRUE(quor::fault::Fired(Site::Alloc));
    EXPECT_FALSE(quor::fault::Fired(Site::FileRead));
    EXPECT_EQ(quor::fault::detail::g_armed.load(), 0);
    for (int i = 0; i < 3; ++i) {
        int* value = quor::NewObject<int>(i);
        EXPECT_NE(value, nullptr);
        delete value;
    }
    quor::fault::Reset();
    EXPECT_FALSE(quor::fault::Fired(Site::Alloc));
}

DWORD WINAPI Nothing(LPVOID) { return 0; }

TEST(Fault, MakesThreadCreationFail) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "thread creation is the system's";
    FaultGuard guard;
    quor::fault::FailNth(Site::ThreadCreate, 1);
    SetLastError(0);
    EXPECT_EQ(CreateThread(nullptr, 0, Nothing, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    HANDLE thread = CreateThread(nullptr, 0, Nothing, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

}  // namespace

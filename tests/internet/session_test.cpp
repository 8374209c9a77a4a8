// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "internet/internet_access.h"
#include "internet/internet_download.h"
#include "platform/win32.h"

namespace {

// A session that is open for real: its handle is the client's own.
void OpenDirect(MyInternetAccess& session) {
    char agent[] = "quor-tests";
    ASSERT_EQ(session.Open(agent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr), 1);
}

TEST(InternetSession, ClosedUntilOpenedAndAfterClose) {
    MyInternetAccess session;
    EXPECT_EQ(session.IsOpen(), 0);
    EXPECT_EQ(session.InternetHandle(), nullptr);
    OpenDirect(session);
    EXPECT_EQ(session.IsOpen(), 1);
    EXPECT_NE(session.InternetHandle(), nullptr);
    session.Close();
    EXPECT_EQ(session.IsOpen(), 0);
    session.Close();  // the second does nothing
    EXPECT_EQ(session.InternetHandle(), nullptr);
}

TEST(InternetSession, VersionNeedsNoOpenSession) {
    MyInternetAccess session;
    EXPECT_EQ(session.GetIEVersion(), ieVersion12);
}

TEST(InternetSession, ReopeningClosesTheEarlierHandle) {
    MyInternetAccess session;
    OpenDirect(session);
    void* first = session.InternetHandle();
    OpenDirect(session);
    // Only this library's own layer promises never to hand out a handle value
    // twice; the system's client may give the closed value back at once.
    if (!quor::platform::kPosixLayer) return;
    EXPECT_NE(session.InternetHandle(), first);
    SetLastError(0);
    EXPECT_FALSE(InternetCloseHandle(first));  // already closed by the second Open
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(InternetRouter, ContextZeroReachesTheSessionConstructedLast) {
    MyInternetAccess first;
    OpenDirect(first);
    MyInternetAccess last;
    OpenDirect(last);
    void* lastHandle = last.InternetHandle();
    RouteInternetStatus(first.InternetHandle(), 0, INTERNET_STATUS_CLOSING_CONNECTION, nullptr, 0);
    EXPECT_EQ(first.IsOpen(), 1);
    EXPECT_EQ(last.IsOpen(), 0);  // forgotten, not closed: the client still has it
    EXPECT_TRUE(InternetCloseHandle(lastHandle));
    // Other notifications change nothing.
    RouteInternetStatus(first.InternetHandle(), 0, INTERNET_STATUS_HANDLE_CLOSING, nullptr, 0);
    EXPECT_EQ(first.IsOpen(), 1);
}

TEST(InternetRouter, NonZeroContextGoesToTheDownloadOnly) {
    MyInternetAccess session;
    OpenDirect(session);
    CInternetDownload download;
    RouteInternetStatus(nullptr, reinterpret_cast<DWORD_PTR>(&download), INTERNET_STATUS_CLOSING_CONNECTION, nullptr,
                        0);
    EXPECT_EQ(session.IsOpen(), 1);
}

TEST(InternetRouter, ADestroyedSessionIsNeverCalled) {
    MyInternetAccess survivor;
    OpenDirect(survivor);
    auto* gone = new MyInternetAccess;
    delete gone;
    // The router must not reach the destroyed object (AddressSanitizer would
    // report it), nor fall back to an older session.
    RouteInternetStatus(nullptr, 0, INTERNET_STATUS_CLOSING_CONNECTION, nullptr, 0);
    EXPECT_EQ(survivor.IsOpen(), 1);
}

TEST(InternetSession, AssignmentSharesTheHandleButNotTheLock) {
    MyInternetAccess source;
    OpenDirect(source);
    MyInternetAccess copy;
    copy = source;
    EXPECT_EQ(copy.InternetHandle(), source.InternetHandle());
    // Each object's lock is its own: holding one never blocks the other.
    source.Lock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        copy.Lock();
        entered = true;
        copy.Unlock();
    });
    other.join();
    source.Unlock();
    EXPECT_TRUE(entered);
    copy.Close();  // closes the shared session; the source then closes nothing valid
    EXPECT_EQ(copy.IsOpen(), 0);
    EXPECT_EQ(source.IsOpen(), 1);
}

}  // namespace

// SPDX-License-Identifier: MIT
// MyInternetAccess: one session of the system's internet client, and the
// router that hands each of its status notifications to the download or the
// session it concerns.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/export.h"
#include "platform/host.h"

// The internet client's version as GetIEVersion reports it.
enum TIEVersion : int32_t {
    ieVersion10 = 0,
    ieVersion11 = 1,
    ieVersion12 = 2,
    ieVersionOther = 3,  // the query failed, or a version other than 1.0 to 1.2
};

// A session opened with an agent name and proxy settings. Every request of a
// download is opened on its handle; the session must stay open until those
// downloads have ended. The object constructed last is the current session:
// the router gives it the notifications that carry no download.
class QUOR_API MyInternetAccess {
public:
    MyInternetAccess();  // closed; becomes the current session
    // Closes an open session. Once destroyed, the object is never the current
    // session again: notifications for it are dropped.
    ~MyInternetAccess();
    MyInternetAccess(const MyInternetAccess&) = delete;
    // Shares the other's session handle (either object's Close closes it);
    // each object keeps its own lock.
    MyInternetAccess& operator=(const MyInternetAccess& other);

    // Opens the session (flags 0, so every call on it blocks) and registers
    // RouteInternetStatus on it; an open session is closed first. 1 on
    // success; 0 with the client's last-error value, the handle null.
    int Open(char* agent, DWORD accessType, const char* proxy, const char* proxyBypass);
    // Closes an open session under the lock; nothing when closed.
    void Close();
    int IsOpen();            // 1 while the session handle is set
    void* InternetHandle();  // the session handle, null while closed
    void Lock();             // the session's recursive lock, which Close takes too
    void Unlock();           // leaves it; each Lock needs its Unlock
    // Status 50 (closing connection) forgets the session handle without closing
    // it; every other status is ignored. Sets no code.
    void InternetStatusCallback(void* handle, DWORD context, DWORD status, void* info, DWORD infoLength);
    // The installed client's version; ieVersionOther when the query fails or
    // names another version. Needs no open session.
    TIEVersion GetIEVersion();

private:
    std::atomic<void*> m_session;  // null while closed; the router may clear it on another thread
    CRITICAL_SECTION m_lock;       // taken by Close and by the host
};

// The status callback that Open registers: a notification with a non-zero
// context goes to the download at that address, one with context 0 to the
// current session, if any (dropped when there is none). Sets no code.
QUOR_API void QUOR_STDCALL RouteInternetStatus(void* handle, DWORD_PTR context, DWORD status, void* info,
                                               DWORD infoLength);

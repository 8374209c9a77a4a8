// SPDX-License-Identifier: MIT
// quor_session_: internet sessions (MyInternetAccess).
#include "c_interface/boundary.h"
#include "c_interface/quor_c.h"
#include "internet/internet_access.h"
#include "platform/alloc.h"

using quor::c_interface::FailureReason;
using quor::c_interface::Guarded;
using quor::c_interface::GuardedVoid;
using quor::c_interface::Handle;
using quor::c_interface::Object;
using quor::c_interface::Refuse;

extern "C" {

// A null agent is refused before anything is allocated; past that check, each failure path inside
// the lambda deletes the object it made and returns null with a reason, so the caller never
// receives a session that did not open.
quor_session* quor_session_open(const char* agent, uint32_t access_type, const char* proxy, const char* bypass) {
    if (agent == nullptr) return Refuse(QUOR_ERROR_INVALID_PARAMETER, static_cast<quor_session*>(nullptr));
    return Guarded(static_cast<quor_session*>(nullptr), [&]() -> quor_session* {
        MyInternetAccess* session = quor::NewObject<MyInternetAccess>();
        if (session == nullptr) return Refuse(QUOR_ERROR_NOT_ENOUGH_MEMORY, static_cast<quor_session*>(nullptr));
        // The thread's last-error value is cleared first so that the value read after a failed
        // Open comes from Open and not from an earlier call.
        SetLastError(0);
        // The session only reads the agent name, which the class takes as char*.
        if (session->Open(const_cast<char*>(agent), access_type, proxy, bypass)) return Handle(session);
        // The reason is taken before the delete, because the destructor closes the session and its
        // system calls could overwrite the thread's last-error value.
        const DWORD reason = FailureReason();
        delete session;
        return Refuse(reason, static_cast<quor_session*>(nullptr));
    });
}

int quor_session_is_open(quor_session* session) {
    // A null handle gives 0, the same as a closed session; only quor_last_error tells the two
    // apart.
    if (session == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, 0);
    return Object(session)->IsOpen();
}

int quor_session_client_version(quor_session* session) {
    if (session == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, -1);
    // The version is cast to int so that -1 stays free as the failure result for a null handle.
    return Guarded(-1, [&] { return static_cast<int>(Object(session)->GetIEVersion()); });
}

void quor_session_lock(quor_session* session) {
    if (session == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE);
    Object(session)->Lock();
}

void quor_session_unlock(quor_session* session) {
    if (session == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE);
    Object(session)->Unlock();
}

void quor_session_close(quor_session** session) {
    // A null pointer or an already-cleared handle does nothing, so a second close through the same
    // pointer is a no-op.
    if (session == nullptr || *session == nullptr) return;
    MyInternetAccess* object = Object(*session);
    *session = nullptr;
    GuardedVoid([&] { delete object; });  // the destructor closes an open session
}

}  // extern "C"

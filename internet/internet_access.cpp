// SPDX-License-Identifier: MIT
#include "internet/internet_access.h"

#include <mutex>

#include "internet/internet_download.h"
#include "platform/win32.h"

namespace {

// The session constructed last. The router reads it and calls into it under
// g_currentMutex, and a session's destructor withdraws itself under the same
// mutex, so the router never reaches a destroyed session. The mutex is a leaf:
// what runs under it (the session's status callback) takes no lock.
std::mutex g_currentMutex;
MyInternetAccess* g_current = nullptr;

}  // namespace

MyInternetAccess::MyInternetAccess() : m_session(nullptr) {
    InitializeCriticalSection(&m_lock);
    std::lock_guard<std::mutex> guard(g_currentMutex);
    g_current = this;
}

MyInternetAccess::~MyInternetAccess() {
    {
        std::lock_guard<std::mutex> guard(g_currentMutex);
        if (g_current == this) g_current = nullptr;
    }
    Close();
    DeleteCriticalSection(&m_lock);
}

MyInternetAccess& MyInternetAccess::operator=(const MyInternetAccess& other) {
    m_session = other.m_session.load();
    return *this;
}

int MyInternetAccess::Open(char* agent, DWORD accessType, const char* proxy, const char* proxyBypass) {
    // A second Open would otherwise leave the first session open for good.
    Close();
    HINTERNET session = InternetOpenA(agent, accessType, proxy, proxyBypass, 0);
    m_session = session;
    if (session == nullptr) return 0;
    InternetSetStatusCallback(session, RouteInternetStatus);
    return 1;
}

void MyInternetAccess::Close() {
    if (m_session == nullptr) return;
    EnterCriticalSection(&m_lock);
    if (HINTERNET session = m_session.exchange(nullptr)) InternetCloseHandle(session);
    LeaveCriticalSection(&m_lock);
}

int MyInternetAccess::IsOpen() { return m_session != nullptr ? 1 : 0; }

void* MyInternetAccess::InternetHandle() { return m_session; }

void MyInternetAccess::Lock() { EnterCriticalSection(&m_lock); }

void MyInternetAccess::Unlock() { LeaveCriticalSection(&m_lock); }

void MyInternetAccess::InternetStatusCallback(void*, DWORD, DWORD status, void*, DWORD) {
    if (status == INTERNET_STATUS_CLOSING_CONNECTION) m_session = nullptr;
}

TIEVersion MyInternetAccess::GetIEVersion() {
    INTERNET_VERSION_INFO version = {0, 0};
    DWORD length = sizeof version;
    if (!InternetQueryOptionA(nullptr, INTERNET_OPTION_VERSION, &version, &length)) return ieVersionOther;
    if (version.dwMajorVersion != 1) return ieVersionOther;
    switch (version.dwMinorVersion) {
        case 0:
            return ieVersion10;
        case 1:
            return ieVersion11;
        case 2:
            return ieVersion12;
        default:
            return ieVersionOther;
    }
}

void QUOR_STDCALL RouteInternetStatus(void* handle, DWORD_PTR context, DWORD status, void* info, DWORD infoLength) {
    if (context != 0) {
        reinterpret_cast<CInternetDownload*>(context)->DownloadStatusCallback(handle, status, info, infoLength);
        return;
    }
    std::lock_guard<std::mutex> guard(g_currentMutex);
    if (g_current != nullptr) g_current->InternetStatusCallback(handle, 0, status, info, infoLength);
}

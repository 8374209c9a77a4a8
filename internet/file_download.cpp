// SPDX-License-Identifier: MIT
// The download methods of CFileObj, and the release of a stream's attached
// download that they register with the stream layer: the one place where a
// stream and a download meet.
#include <cstdio>
#include <cstring>

#include "internet/internet_access.h"
#include "internet/internet_download.h"
#include "platform/alloc.h"
#include "platform/win32.h"
#include "streams/download_link.h"
#include "streams/error_codes.h"
#include "streams/file_obj.h"

namespace {

// The release that the stream layer calls for its attached download.
CInternetDownload* ReleaseDownload(CInternetDownload* download, bool keepEnded) noexcept {
    if (download == nullptr) return nullptr;
    if (keepEnded && download->MoreToRead() == 0) return download;
    delete download;  // terminates it and waits until its worker has returned
    return nullptr;
}

}  // namespace

int CFileObj::OpenFromInternet(MyInternetAccess* session, const char* url, char* localPath) {
    return OpenFromInternet(session, url, localPath, dlPaced);
}

int CFileObj::OpenFromInternet(MyInternetAccess* session, const char* url, char* localPath, DWORD flags) {
    if (IsOpen()) {
        SetLastError(ERR_STREAM_ALREADY_OPEN);
        return 0;
    }
    if (session == nullptr || session->InternetHandle() == nullptr) {
        SetLastError(ERR_INTERNET_NOT_OPEN);
        return 0;
    }
    // Registered before the stream can hold a download, so that it can
    // always let go of one.
    quor::RegisterDownloadRelease(&ReleaseDownload);
    // Create drops a running download only; one that ended (kept or discarded
    // earlier) would be lost behind the new one, so it goes now.
    if (m_download != nullptr) {
        CInternetDownload* earlier = m_download;
        m_download = nullptr;
        AddReference();  // its release must not destroy this stream
        quor::ReleaseAttachedDownload(earlier, false);
        DecReference();
    }
    // A continued download keeps what the file holds and appends after it.
    if ((flags & dlContinue) != 0 && Open(localPath, 0, 1)) {
        Seek(0, SEEK_END);
    } else if (!Create(localPath)) {
        return 0;
    }
    m_download = quor::NewObject<CInternetDownload>(session->InternetHandle(), const_cast<char*>(url), this, flags);
    return 1;
}

int CFileObj::GetDownloadFailure(TDownloadFailure& failure) {
    if (m_download == nullptr) {
        SetLastError(ERR_NO_DOWNLOAD);
        return 0;
    }
    if (m_download->MoreToRead() == 1) return 0;
    m_download->GetFailure(failure);
    return 1;
}

int CFileObj::FileDownloading() { return m_download != nullptr && m_download->MoreToRead() == 1 ? 1 : 0; }

int CFileObj::GetDownloadAmounts(ULONG& downloaded, ULONG& total) {
    if (m_download == nullptr || m_download->MoreToRead() == 0) return 0;
    // Both figures are published by the worker, so a host polling for
    // progress never waits behind a network call that has stalled (and can
    // stop the download at once instead).
    downloaded = m_download->BytesInFile();
    total = m_download->FileSize();
    return 1;
}

int CFileObj::DownloadWasSuccessful() {
    if (m_download == nullptr) {
        SetLastError(ERR_NO_DOWNLOAD);
        return 0;
    }
    return m_download->WholeFileDownloaded();
}

int CFileObj::CompleteDownload(int discard) {
    if (m_download == nullptr) {
        SetLastError(ERR_NO_DOWNLOAD);
        return 0;
    }
    m_download->TerminateDownload();
    if (discard != 0) {
        if (IsOpen()) Close();
        DeleteFileA(m_path);
        m_path[0] = '\0';
        return 1;
    }
    char path[quor::kPathCapacity];
    std::memcpy(path, m_path, sizeof path);
    Close();
    return Open(path, 0, 0);
}

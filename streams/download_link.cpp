// SPDX-License-Identifier: MIT
#include "streams/download_link.h"

#include <atomic>

namespace quor {
namespace {

// The release is atomic, so it can be registered on one thread and loaded on another without a
// lock.
std::atomic<DownloadRelease> g_release{nullptr};

}  // namespace

void RegisterDownloadRelease(DownloadRelease release) noexcept { g_release = release; }

CInternetDownload* ReleaseAttachedDownload(CInternetDownload* download, bool keepEnded) noexcept {
    const DownloadRelease release = g_release.load();
    // A null download, or no registered release, returns the input as it was.
    if (download == nullptr || release == nullptr) return download;
    return release(download, keepEnded);
}

}  // namespace quor

// SPDX-License-Identifier: MIT
// The one meeting point of a file stream and its download: the stream never
// sees the download's class. The internet layer registers the function that
// stops and frees a download when it first attaches one, and the stream hands
// its download to ReleaseAttachedDownload, so the stream layer links without
// the internet layer.
#pragma once

class CInternetDownload;

namespace quor {

// Stops the download's worker and destroys the download, or, with
// `keepEnded`, only a download that is still running: an ended download stays
// attached and is returned. Returns what stays attached (null when nothing
// does); null is ignored.
using DownloadRelease = CInternetDownload* (*)(CInternetDownload* download, bool keepEnded) noexcept;

// Registers the release; any thread, before the first download is attached.
void RegisterDownloadRelease(DownloadRelease release) noexcept;

// Calls the registered release. A download exists only once the release was
// registered, so without one there is nothing to release and `download` is
// returned as it was.
CInternetDownload* ReleaseAttachedDownload(CInternetDownload* download, bool keepEnded) noexcept;

}  // namespace quor

// SPDX-License-Identifier: MIT
// The one meeting point of a file stream and its download: the stream never
// sees the download's class, and hands it to this function (defined with the
// download) to stop it and free it.
#pragma once

class CInternetDownload;

namespace quor {

// Stops the download's worker and destroys the download, or, with
// `keepEnded`, only a download that is still running: an ended download stays
// attached and is returned. Returns what stays attached (null when nothing
// does); null is ignored.
CInternetDownload* ReleaseAttachedDownload(CInternetDownload* download, bool keepEnded) noexcept;

}  // namespace quor

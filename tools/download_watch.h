// SPDX-License-Identifier: MIT
// Watching a file stream's running download from the command that started it
// (get, demo): its progress shown until it ends, the console asks the command
// to stop or the watch's time runs out, and what it came to.
#pragma once

#include <cstdint>
#include <optional>

#include <quor.h>

#include "tools/console.h"
#include "tools/progress.h"

namespace quor::tool {

// How a watched download ended.
struct DownloadEnd {
    bool whole = false;               // the whole file arrived
    std::optional<StopRequest> stop;  // the request that stopped it, if one did
    bool timedOut = false;            // the watch's time limit stopped it
    // Stopped while a call on the stream was blocked behind the worker's
    // network call: the worker still runs, the stream must not be used again,
    // and the process ends without unwinding (the file holds what arrived).
    bool abandoned = false;
    TDownloadFailure failure{};  // why it is not whole (kind dfNone when it is)
    uint64_t size = 0;           // the local file's size once it ended
    uint64_t total = 0;          // the announced length last seen; 0 when none was
    // The stream holds the file open again, read-only; when it could not
    // reopen it, reopenError is the error that its reopening left.
    bool reopened = false;
    DWORD reopenError = 0;
    int passes = 0;  // the times the file was seen to grow, the last one included
};

// Shows the progress of `stream`'s running download until it ends, or until a
// stop is requested (CatchStopRequests) or `timeLimit` seconds have passed
// (0: no limit), either of which stops it at once. Either way what arrived is
// in the file; unless `abandoned`, the worker has left and the stream holds
// the file open read-only (or closed, when it could not be reopened).
DownloadEnd WatchDownload(CFileObj& stream, Progress& progress, double timeLimit = 0.0);

}  // namespace quor::tool

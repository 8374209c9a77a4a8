// SPDX-License-Identifier: MIT
// Watching a file stream's running download from the command that started it:
// its progress shown until it ends or the console asks the command to stop,
// and what it came to.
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
    // Stopped while a call on the stream was blocked behind the worker's
    // network call: the worker still runs, the stream must not be used again,
    // and the process ends without unwinding (the file holds what arrived).
    bool abandoned = false;
    TDownloadFailure failure{};  // why it is not whole (kind dfNone when it is)
    uint64_t size = 0;           // the local file's size once it ended
    uint64_t total = 0;          // the announced length last seen; 0 when none was
};

// Shows the progress of `stream`'s running download until it ends, or until a
// stop is requested (CatchStopRequests), which stops it at once. Either way
// what arrived is in the file; unless `abandoned`, the worker has left and the
// stream holds the file open read-only (or closed, when it could not be
// reopened).
DownloadEnd WatchDownload(CFileObj& stream, Progress& progress);

}  // namespace quor::tool

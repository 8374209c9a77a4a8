// SPDX-License-Identifier: MIT
// What the library keeps of each download's worker beside the download's own
// fields. A download lets go of its thread handle when the worker ends the
// download itself (so that the worker never waits for itself), yet the worker
// still runs for a moment after that; this table keeps the handle so that
// destroying the download waits until the worker is gone for good, and closes
// the handle then. It also lets termination cut a worker's pause short.
#pragma once

#include "platform/win32.h"

namespace quor::internet {

// Claims the one worker of `download`; false when it has one already (a
// second start) or the record cannot be allocated.
bool ReserveWorker(const void* download) noexcept;

// Records the started worker's handle and id; `thread` may be null when the
// thread could not be created, and the claim is then given up.
void WorkerStarted(const void* download, HANDLE thread, DWORD threadId) noexcept;

// Ends the worker's current pause, and every later one, at once.
void WakeWorker(const void* download) noexcept;

// The worker's pause between passes: `milliseconds`, or until WakeWorker.
void PauseWorker(const void* download, DWORD milliseconds) noexcept;

// Waits until the worker has returned (never when called on the worker
// itself), closes its handle and forgets the record.
void RetireWorker(const void* download) noexcept;

}  // namespace quor::internet

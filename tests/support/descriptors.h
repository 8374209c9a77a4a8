// SPDX-License-Identifier: MIT
// The process's open file descriptors, for tests that check a call gives back
// every descriptor it opens.
#pragma once

namespace quor::test {

// How many descriptors this process has open, where the system lists them
// (/proc/self/fd), else -1. Under Wine the listing is the emulator's own, not
// the program's: count only where quor::platform::kPosixLayer is true.
int OpenDescriptors();

}  // namespace quor::test

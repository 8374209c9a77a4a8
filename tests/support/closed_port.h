// SPDX-License-Identifier: MIT
// A loopback port that nothing listens on, for tests of refused connections.
#pragma once

#include <cstdint>

namespace quor::test {

// A port the system handed to a socket bound on 127.0.0.1, which was then
// closed: a connection to it is refused (until the system hands it out again).
uint16_t ClosedLoopbackPort();

}  // namespace quor::test

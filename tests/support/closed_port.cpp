// SPDX-License-Identifier: MIT
#include "tests/support/closed_port.h"

#include <stdexcept>

#include "tests/support/loopback_socket.h"

namespace quor::test {

// 0 when no socket can listen, which a test then meets as a refused connection too.
uint16_t ClosedLoopbackPort() {
    uint16_t port = 0;
    try {
        CloseSocket(ListenLoopback(port));
    } catch (const std::runtime_error&) {
        return 0;
    }
    return port;
}

}  // namespace quor::test

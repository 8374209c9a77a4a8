// The tool's standard output, the same on every platform.
#pragma once

namespace quor::tool {

// Puts standard output in byte mode, so that data written to it leaves exactly
// as read: no newline is translated on the way out.
void BinaryStdout();

}  // namespace quor::tool

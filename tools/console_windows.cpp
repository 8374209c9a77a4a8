// The Windows C runtime opens standard output in text mode, which turns every
// LF into CR LF: the tool switches it to byte mode.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "tools/console.h"

namespace quor::tool {

void BinaryStdout() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace quor::tool

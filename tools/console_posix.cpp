// POSIX streams have no text mode: standard output already passes bytes as
// they are.
#include "tools/console.h"

namespace quor::tool {

void BinaryStdout() {}

}  // namespace quor::tool

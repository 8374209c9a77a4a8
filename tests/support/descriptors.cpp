// SPDX-License-Identifier: MIT
#include "tests/support/descriptors.h"

#include <filesystem>
#include <system_error>

namespace quor::test {

// An error at any point in the listing, even midway, gives -1 rather than a partial count.
int OpenDescriptors() {
    std::error_code error;
    std::filesystem::directory_iterator it("/proc/self/fd", error);
    if (error) return -1;
    int count = 0;
    while (it != std::filesystem::directory_iterator()) {
        ++count;
        it.increment(error);
        if (error) return -1;
    }
    return count;
}

}  // namespace quor::test

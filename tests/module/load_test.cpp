// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "module/dll_main.h"
#include "platform/win32.h"

namespace {

// Every open file stream holds one runtime file; hosts keep up to 2048 open.
constexpr int kFilesAHostMayOpen = 2048;

TEST(Module, LoadRaisesTheOpenFileLimit) {
    // The library's own loader hook, called as the system loader calls it.
    ASSERT_TRUE(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
    const int afterLoad = _getmaxstdio();
    if (afterLoad < kFilesAHostMayOpen) {
        if (_setmaxstdio(kFilesAHostMayOpen) == -1) GTEST_SKIP() << "the system's hard limit is below 2048";
        FAIL() << "the load left the limit at " << afterLoad;
    }
    EXPECT_TRUE(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
}

}  // namespace

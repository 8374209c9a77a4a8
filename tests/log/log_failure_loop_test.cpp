// SPDX-License-Identifier: MIT
// The log's file can fail to open or to take a line: each scenario runs with
// its 1st, 2nd, 3rd ... open or write failing until a run fails none, and only
// the line that met the failure may be missing from the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "log/log.h"
#include "platform/fault.h"
#include "platform/win32.h"
#include "tests/support/descriptors.h"
#include "tests/support/failure_loop.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using quor::fault::Site;
using quor::test::ReadFile;

// The log: a line whose file cannot be created or whose write fails is
// dropped, and every other line is in the file whole, in order.
TEST(LogFailureLoop, TheLogDropsOnlyTheLineThatFailed) {
    quor::test::TempDir dir;
    const std::string path = dir.Path("quor.log");
    auto scenario = [&](int) {
        std::remove(path.c_str());
        LogInit(const_cast<char*>(path.c_str()));
        std::vector<int> kept;
        for (int i = 0; i < 5; ++i) {
            const bool firedBefore = quor::fault::Fired(Site::FileOpen) || quor::fault::Fired(Site::FileWrite);
            LogFmt("line %d", i);
            const bool firedNow = quor::fault::Fired(Site::FileOpen) || quor::fault::Fired(Site::FileWrite);
            if (firedBefore || !firedNow) kept.push_back(i);
        }
        LogDeinit();
        quor::fault::Disarm();
        const std::string text = ReadFile(path);
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            lines.push_back(text.substr(start, end - start));
        }
        size_t next = 0;
        for (const std::string& line : lines) {
            if (next < kept.size() && line.size() > 6 &&
                line.substr(line.size() - 6) == "line " + std::to_string(kept[next]))
                ++next;
        }
        EXPECT_EQ(next, kept.size()) << "a line written without a failure is missing:\n" << text;
    };
    quor::test::RunTable({{"log, open", Site::FileOpen, 2, scenario}, {"log, write", Site::FileWrite, 16, scenario}},
                         [descriptors = quor::test::OpenDescriptors()] {
                             if (descriptors >= 0 && quor::platform::kPosixLayer) {
                                 EXPECT_EQ(quor::test::OpenDescriptors(), descriptors);
                             }
                         });
}

}  // namespace

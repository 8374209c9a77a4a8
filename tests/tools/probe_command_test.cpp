// SPDX-License-Identifier: MIT
// `quor probe` run as a program over placed files: the first line is the
// probe's bare answer, the lines after it what it found, and the exit status
// is 0 whichever the answer (2 for a wrong command line).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/environment.h"
#include "tests/system/probe_dirs.h"

namespace {

using quor::test::ProbeDirs;

struct ToolRun {
    int status;
    std::string output;  // line ends as "\n"
};

ToolRun RunTool(const std::string& arguments) {
    ToolRun run;
    const std::string tool = quor::test::ProgramDirectory() + "/" + QUOR_TOOL_FILE_NAME;
    run.status = quor::test::RunProgram(tool, arguments, run.output);
    run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'), run.output.end());
    return run;
}

TEST(ProbeCommand, AnswersThenSaysWhatItFound) {
    ProbeDirs dirs;
    if (!dirs.Ready()) GTEST_SKIP() << dirs.Why();
    const std::string core = dirs.CorePath().string();
    const std::string second = dirs.SecondPath().string();

    ToolRun run = RunTool("probe");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "0\ncore library: " + core +
                              "\ncore library version: none (the file is missing)\nsecond file: " + second +
                              " (missing)\n");

    dirs.PlaceCore(quor::test::PeVersion{7, 1, 2, 3055});
    dirs.PlaceSecond();
    run = RunTool("probe");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "1\ncore library: " + core +
                              "\ncore library version: 7.1.2.3055 (7.1.x.3055 or later passes)\n" +
                              "second file: " + second + " (present)\n");

    dirs.PlaceCore(quor::test::PeVersion{7, 1, 2, 3054});
    run = RunTool("probe");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.substr(0, 2), "0\n");
    EXPECT_NE(run.output.find("core library version: 7.1.2.3054"), std::string::npos) << run.output;
}

TEST(ProbeCommand, AWrongCommandLineExitsTwo) { EXPECT_EQ(RunTool("probe extra").status, 2); }

}  // namespace

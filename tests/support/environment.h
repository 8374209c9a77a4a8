// SPDX-License-Identifier: MIT
// The test process's surroundings: environment variables set for one test,
// whether the program runs under Wine, special files, and other programs run
// with their output captured.
#pragma once

#include <optional>
#include <string>

namespace quor::test {

// Sets an environment variable (or removes it, for nullopt) for the guard's
// life, and puts back what was there before.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_saved;
};

// True for a Windows program running under Wine rather than on Windows.
bool RunningUnderWine();

// Makes a named pipe at `path`; false where the platform has none.
bool MakeFifo(const std::string& path);

// The directory of the running test program, where the build puts every
// program (the tool among them).
std::string ProgramDirectory();

// Runs `program` with `arguments` (none holding a quote) and returns its exit
// status, with what it wrote to standard output in `output`; -1 when it could
// not be run.
int RunProgram(const std::string& program, const std::string& arguments, std::string& output);

}  // namespace quor::test

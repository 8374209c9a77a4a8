// SPDX-License-Identifier: MIT
// The running test program started again as a child process, running the
// tests that a filter picks (disabled ones included), so that a test can see
// what another process does to state that outlives a process, such as the
// registry. The child inherits the environment.
#pragma once

#include <string>

namespace quor::test {

class ChildProcess {
public:
    // Starts the child; Wait() reports -1 if it could not be started.
    explicit ChildProcess(const std::string& filter);
    // Waits for a child that nobody waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The child's exit status (0 when every test it ran passed), or -1.
    int Wait();
    // Ends the child at once, as a crash would (no exit handler runs), and
    // waits for it; Wait() then reports -1.
    void Kill();

private:
    bool m_started = false;
    bool m_waited = false;
    int m_status = -1;
#ifdef _WIN32
    void* m_process = nullptr;
#else
    int m_pid = -1;
#endif
};

}  // namespace quor::test

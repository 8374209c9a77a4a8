// SPDX-License-Identifier: MIT
#include "tests/support/child_process.h"

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
// The process environment, passed to posix_spawn so the child inherits it.
extern char** environ;
#endif

namespace quor::test {

// Runs this same executable with the filter. Any failure returns before m_started is set, so
// Wait() then reports -1.
ChildProcess::ChildProcess(const std::string& filter) {
    const std::string filterArgument = "--gtest_filter=" + filter;
    const std::string disabledArgument = "--gtest_also_run_disabled_tests";
#ifdef _WIN32
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    // A result of MAX_PATH means the path was cut short, so nothing is started.
    if (length == 0 || length >= MAX_PATH) return;
    std::string line = "\"" + std::string(program) + "\" " + filterArgument + " " + disabledArgument;
    // CreateProcessA takes a writable command line, so the string is copied into a NUL-terminated
    // buffer.
    std::vector<char> mutableLine(line.begin(), line.end());
    mutableLine.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(program, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return;
    }
    // Only the process handle is needed for waiting; the thread handle is closed at once.
    CloseHandle(info.hThread);
    m_process = info.hProcess;
#else
    // On Linux /proc/self/exe names the running executable, which posix_spawn runs directly
    // without a search.
    std::string program = "/proc/self/exe";
    // posix_spawn takes non-const char pointers, hence the casts; the list must end with nullptr.
    std::vector<char*> argv = {program.data(), const_cast<char*>(filterArgument.c_str()),
                               const_cast<char*>(disabledArgument.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
    m_pid = pid;
#endif
    m_started = true;
}

ChildProcess::~ChildProcess() {
    if (m_started && !m_waited) Wait();
}

// Only the first call waits; every later call returns the stored status.
int ChildProcess::Wait() {
    if (!m_started || m_waited) return m_status;
    m_waited = true;
#ifdef _WIN32
    DWORD code = 0;
    if (WaitForSingleObject(m_process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(m_process, &code)) {
        m_status = static_cast<int>(code);
    }
    CloseHandle(m_process);
#else
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(m_pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // Only a normal exit sets the status; a child ended by a signal leaves -1.
    if (waited == m_pid && WIFEXITED(status)) m_status = WEXITSTATUS(status);
#endif
    return m_status;
}

void ChildProcess::Kill() {
    if (!m_started || m_waited) return;
#ifdef _WIN32
    TerminateProcess(m_process, 1);
#else
    kill(m_pid, SIGKILL);
#endif
    // Reaps the child, then forces -1 over whatever code the wait read, such as the 1 given to
    // TerminateProcess.
    Wait();
    m_status = -1;
}

}  // namespace quor::test

// SPDX-License-Identifier: MIT
// POSIX streams have no text mode: standard output already passes bytes as
// they are. A stop request sets a flag, which is all a signal handler may do.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <quor.h>

#include "tools/console.h"

namespace quor::tool {
namespace {

// Lock-free atomics: a handler may run on any of the process's threads, and
// such atomics are safe to use in one.
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs a lock-free flag");
std::atomic<int> g_stopSignal{0};  // the first signal caught by CatchStopRequests

void OnStopSignal(int signal) {
    int none = 0;
    g_stopSignal.compare_exchange_strong(none, signal);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void BinaryStdout() {}

void BinaryStdin() {}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int StderrColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

void CatchStopRequests() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
    // The handler stays for every later signal: a second one must not end
    // the process in the middle of its clean stop.
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

std::optional<StopRequest> StopRequested() {
    const int signal = g_stopSignal;
    if (signal == 0) return std::nullopt;
    const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    return StopRequest{name, 128 + signal};
}

std::optional<std::string> RegistryFile() {
    const DWORD size = Quor_RegistryFile(nullptr, 0);
    if (size == 0) return std::string("the registry file (no home folder is known)");
    std::vector<char> path(size);
    if (Quor_RegistryFile(path.data(), size) != size - 1) return std::string("the registry file");
    return std::string(path.data());
}

// The platform layer reads the variable at its first registry call. A
// variable that cannot be set (no memory) leaves the default file in use.
bool PlaceRegistryFile(const std::string& path) {
    setenv("QUOR_REGISTRY_FILE", path.c_str(), 1);
    return true;
}

}  // namespace quor::tool

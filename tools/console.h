// SPDX-License-Identifier: MIT
// The tool's console, the same on every platform: standard output in byte
// mode, what standard error is attached to, and Ctrl-C (and the signals that
// ask a program to end) turned into a request that the running command sees.
#pragma once

#include <optional>
#include <string>

namespace quor::tool {

// Puts standard output in byte mode, so that data written to it leaves exactly
// as read: no newline is translated on the way out.
void BinaryStdout();

// True when standard error is a terminal (a console on Windows), where a
// progress line may be redrawn in place.
bool StderrIsTerminal();

// The width in columns of the terminal on standard error; 0 when unknown.
int StderrColumns();

// From now on, the first Ctrl-C (SIGINT or SIGTERM on POSIX; Ctrl-C or
// Ctrl-Break on Windows) only sets the flag that Interrupted reads, so that
// the command can stop cleanly; a second one ends the process as usual.
void CatchInterrupts();

// True once an interrupt caught by CatchInterrupts or a request caught by
// CatchStopRequests has arrived.
bool Interrupted();

// A request to stop the running command, as the console delivered it.
struct StopRequest {
    std::string name;  // "SIGINT", "SIGTERM", "SIGHUP"; "Ctrl-C", "Ctrl-Break", "the console's closing"
    int exitStatus;    // what the command exits with: 128 + the signal (POSIX), 130 (Windows)
};

// From now on Ctrl-C, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and
// the closing of the console) only ask the running command to stop, and so
// does every later one: a stop under way is never cut short, a second request
// changes nothing but the wait. A closing console gives the command a few
// seconds to clean up before the system ends it.
void CatchStopRequests();

// The first request caught by CatchStopRequests; nullopt while none came.
std::optional<StopRequest> StopRequested();

// The file that holds the registry, where the library keeps one of its own
// (POSIX); nullopt where the registry is the system's (Windows).
std::optional<std::string> RegistryFile();

}  // namespace quor::tool

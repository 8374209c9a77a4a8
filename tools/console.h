// SPDX-License-Identifier: MIT
// The tool's console and surroundings, the same on every platform: standard
// output in byte mode, what standard error is attached to, Ctrl-C (and the
// signals that ask a program to end) turned into a request that the running
// command sees, and where the registry lives. console_posix.cpp and
// console_windows.cpp, one of which the build compiles, hold what differs.
#pragma once

#include <optional>
#include <string>

namespace quor::tool {

// Puts standard output in byte mode, so that data written to it leaves exactly
// as read: no newline is translated on the way out.
void BinaryStdout();

// Puts standard input in byte mode, so that data read from it arrives exactly
// as written: no line break is translated and no byte ends it early.
void BinaryStdin();

// True when standard error is a terminal (a console on Windows), where a
// progress line may be redrawn in place.
bool StderrIsTerminal();

// The width in columns of the terminal on standard error; 0 when unknown.
int StderrColumns();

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

// Makes the library keep its registry in the file `path` from its first
// registry call on, where it keeps one of its own (POSIX): true. False where
// the registry is the system's (Windows), which nothing moves.
bool PlaceRegistryFile(const std::string& path);

}  // namespace quor::tool

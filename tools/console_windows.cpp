// SPDX-License-Identifier: MIT
// The Windows C runtime opens standard output in text mode, which turns every
// LF into CR LF, and standard input too, which drops the CR of CR LF and ends
// at a Ctrl-Z byte: the tool switches them to byte mode. Ctrl-C, Ctrl-Break and a
// closing console reach a console handler on a thread of its own, which sets a
// flag. The registry is the system's (under Wine, the prefix's).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "tools/console.h"

namespace quor::tool {
namespace {

constexpr DWORD kNoRequest = 0xFFFFFFFF;
std::atomic<DWORD> g_stopEvent{kNoRequest};  // the first event caught by CatchStopRequests

// The system ends the process this long after a closing console's event,
// whatever its handler does.
constexpr DWORD kCloseGrace = 4500;

// Every event is taken, so that a second one never cuts a clean stop short.
BOOL WINAPI OnStopEvent(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
    DWORD none = kNoRequest;
    g_stopEvent.compare_exchange_strong(none, type);
    // The process ends once this handler returns from a closing console's
    // event: it waits here while the command cleans up and exits.
    if (type == CTRL_CLOSE_EVENT) Sleep(kCloseGrace);
    return TRUE;
}

}  // namespace

void BinaryStdout() { _setmode(_fileno(stdout), _O_BINARY); }

void BinaryStdin() { _setmode(_fileno(stdin), _O_BINARY); }

// A console, not merely a character device: the C runtime's _isatty is true
// for NUL as well.
bool StderrIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int StderrColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void CatchStopRequests() { SetConsoleCtrlHandler(OnStopEvent, TRUE); }

// Every request reads as Ctrl-C's 130, the status a shell gives an interrupt.
std::optional<StopRequest> StopRequested() {
    const DWORD type = g_stopEvent.load();
    if (type == kNoRequest) return std::nullopt;
    const char* name = type == CTRL_C_EVENT       ? "Ctrl-C"
                       : type == CTRL_BREAK_EVENT ? "Ctrl-Break"
                                                  : "the console's closing";
    return StopRequest{name, 130};
}

std::optional<std::string> RegistryFile() { return std::nullopt; }

bool PlaceRegistryFile(const std::string&) { return false; }

}  // namespace quor::tool

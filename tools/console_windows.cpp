// SPDX-License-Identifier: MIT
// The Windows C runtime opens standard output in text mode, which turns every
// LF into CR LF: the tool switches it to byte mode. Ctrl-C reaches a console
// handler on a thread of its own, which sets a flag.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "tools/console.h"

namespace quor::tool {
namespace {

std::atomic<bool> g_interrupted{false};

BOOL WINAPI OnConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    // A second Ctrl-C goes on to the default handler, which ends the process.
    return g_interrupted.exchange(true) ? FALSE : TRUE;
}

}  // namespace

void BinaryStdout() { _setmode(_fileno(stdout), _O_BINARY); }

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

void CatchInterrupts() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool Interrupted() { return g_interrupted.load(); }

std::optional<std::string> RegistryFile() { return std::nullopt; }

}  // namespace quor::tool

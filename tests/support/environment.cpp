// SPDX-License-Identifier: MIT
#include "tests/support/environment.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#endif

namespace quor::test {
namespace {

// A nullopt value removes the variable; a failure throws with the variable's name.
void SetVariable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable here, as an absent one does.
    const bool done = _putenv_s(name.c_str(), value ? value->c_str() : "") == 0;
#else
    // The third argument 1 makes setenv replace an existing value.
    const bool done = value ? setenv(name.c_str(), value->c_str(), 1) == 0 : unsetenv(name.c_str()) == 0;
#endif
    if (!done) throw std::runtime_error("cannot set the environment variable " + name);
}

}  // namespace

// The old value is read before anything changes; an absent variable leaves m_saved empty, so the
// destructor removes the variable again.
ScopedEnv::ScopedEnv(const std::string& name, const std::optional<std::string>& value) : m_name(name) {
    if (const char* old = std::getenv(name.c_str())) m_saved = old;
    SetVariable(name, value);
}

// A failure to restore is swallowed, since an exception leaving a destructor would end the
// program.
ScopedEnv::~ScopedEnv() {
    try {
        SetVariable(m_name, m_saved);
    } catch (...) {
    }
}

// True when the loaded ntdll.dll exports wine_get_version.
bool RunningUnderWine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

bool MakeFifo(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    // Mode 0600 gives read and write to the owner only.
    return mkfifo(path.c_str(), 0600) == 0;
#endif
}

std::string ProgramDirectory() {
#ifdef _WIN32
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut short.
    if (length == 0 || length >= MAX_PATH) throw std::runtime_error("cannot find the program's path");
    std::string text(path, length);
    // Cuts at the last separator of either kind.
    return text.substr(0, text.find_last_of("\\/"));
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
#endif
}

int RunProgram(const std::string& program, const std::string& arguments, std::string& output) {
    output.clear();
#ifdef _WIN32
    // cmd.exe takes the outer quotes off the whole line, leaving the program's.
    const std::string line = "\"\"" + program + "\" " + arguments + "\"";
    // Binary mode keeps the child's output bytes untranslated.
    FILE* pipe = _popen(line.c_str(), "rb");
#else
    // Single quotes keep a program path with spaces as one word for the shell; the arguments are
    // split by the shell.
    const std::string line = "'" + program + "' " + arguments;
    FILE* pipe = popen(line.c_str(), "r");
#endif
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
#ifdef _WIN32
    return _pclose(pipe);
#else
    const int status = pclose(pipe);
    // pclose gives a wait status: only a normal exit yields its code, anything else -1.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace quor::test

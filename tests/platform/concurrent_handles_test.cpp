// SPDX-License-Identifier: MIT
// Thread and module handles used from several threads at once. The handles of
// every thread share one table per kind, so each lookup meets insertions and
// removals made by the others; every thread checks only its own results, which
// must be what it would see alone.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "tests/support/files.h"
#include "tests/support/pe_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using quor::test::Pattern;
using quor::test::PeContents;
using quor::test::TempDir;

constexpr int kWorkers = 6;
constexpr int kRounds = 40;
constexpr int kModules = 3;

DWORD WINAPI ReturnParameter(LPVOID parameter) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter)); }

// Bytes that tell which module they came from.
std::string IntroOf(int module) { return "module " + std::to_string(module) + Pattern(200 + 50 * module); }
std::string SevenOf(int module) { return "seven of module " + std::to_string(module); }

PeContents ModuleContents(int module) {
    PeContents contents;
    contents.resources = {
        {std::string("WAVE"), std::string("Intro"), IntroOf(module)},
        {std::string("WAVE"), uint16_t(7), SevenOf(module)},
    };
    return contents;
}

std::optional<std::string> ResourceBytes(HMODULE module, HRSRC resource) {
    if (resource == nullptr) return std::nullopt;
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const char* data = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (data == nullptr) return std::nullopt;
    return std::string(data, size);
}

// What one thread saw go wrong, reported by the test's own thread.
class Failures {
public:
    explicit Failures(int worker) : m_worker(worker) {}

    void Check(bool ok, int round, const char* what) {
        if (ok || m_messages.size() >= 8) return;
        m_messages.push_back("worker " + std::to_string(m_worker) + " round " + std::to_string(round) + ": " + what +
                             " (last error " + std::to_string(GetLastError()) + ")");
    }
    // A refusal of a handle that is no longer open.
    void CheckRefused(bool refused, int round, const char* what) {
        Check(refused && GetLastError() == DWORD(ERROR_INVALID_HANDLE), round, what);
    }
    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    int m_worker;
    std::vector<std::string> m_messages;
};

// One worker's rounds: a module loaded and a thread started, both used while
// the other workers do the same, then both let go.
void Work(int worker, const std::vector<std::string>& paths, std::atomic<int>& waiting, Failures& failures) {
    // All workers start together, so that their calls overlap.
    waiting.fetch_sub(1);
    while (waiting.load() > 0) std::this_thread::yield();

    for (int round = 0; round < kRounds; ++round) {
        const int index = (worker + round) % kModules;
        const DWORD code = DWORD(worker * 1000 + round + 1);
        HMODULE module = LoadLibraryExA(paths[index].c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        HANDLE thread =
            CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<LPVOID>(uintptr_t(code)), 0, nullptr);
        failures.Check(module != nullptr, round, "LoadLibraryExA");
        failures.Check(thread != nullptr, round, "CreateThread");
        if (module != nullptr) {
            HRSRC intro = FindResourceA(module, "Intro", "WAVE");
            failures.Check(ResourceBytes(module, intro) == IntroOf(index), round, "the bytes of Intro");
            failures.Check(FindResourceA(module, "INTRO", "wave") == intro, round, "Intro found again");
            HRSRC seven = FindResourceA(module, MAKEINTRESOURCEA(7), "WAVE");
            failures.Check(ResourceBytes(module, seven) == SevenOf(index), round, "the bytes of #7");
        }
        if (thread != nullptr) {
            failures.Check(WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0, round, "WaitForSingleObject");
            DWORD exitCode = 0;
            failures.Check(GetExitCodeThread(thread, &exitCode) && exitCode == code, round, "the exit code");
            failures.Check(CloseHandle(thread), round, "CloseHandle");
        }
        if (module != nullptr) failures.Check(FreeLibrary(module), round, "FreeLibrary");

        // Windows hands a closed value out again, maybe at once to another
        // worker: only this layer's never-reused values can be checked here.
        if (!quor::platform::kPosixLayer) continue;
        if (thread != nullptr) {
            DWORD exitCode = 0;
            SetLastError(0);
            failures.CheckRefused(!GetExitCodeThread(thread, &exitCode), round, "exit code of a closed thread");
            SetLastError(0);
            failures.CheckRefused(WaitForSingleObject(thread, 0) == WAIT_FAILED, round, "wait on a closed thread");
            SetLastError(0);
            failures.CheckRefused(!CloseHandle(thread), round, "second CloseHandle");
        }
        if (module != nullptr) {
            SetLastError(0);
            failures.CheckRefused(FindResourceA(module, "Intro", "WAVE") == nullptr, round, "find in a freed module");
            SetLastError(0);
            failures.CheckRefused(!FreeLibrary(module), round, "second FreeLibrary");
        }
    }
}

TEST(ConcurrentHandles, ThreadsAndModulesFromSeveralThreadsAtOnce) {
    TempDir dir;
    std::vector<std::string> paths;
    for (int module = 0; module < kModules; ++module) {
        paths.push_back(dir.Path("module" + std::to_string(module) + ".dll"));
        quor::test::WritePe(paths.back(), ModuleContents(module));
    }
    std::vector<Failures> failures;
    for (int worker = 0; worker < kWorkers; ++worker) failures.emplace_back(worker);
    std::atomic<int> waiting{kWorkers};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < kWorkers; ++worker)
        workers.emplace_back(Work, worker, std::cref(paths), std::ref(waiting), std::ref(failures[worker]));
    for (std::thread& worker : workers) worker.join();
    for (const Failures& worker : failures) {
        for (const std::string& message : worker.Messages()) ADD_FAILURE() << message;
    }
}

}  // namespace

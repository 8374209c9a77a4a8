// SPDX-License-Identifier: MIT
#include "internet/download_workers.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/fault.h"

namespace quor::internet {
namespace {

struct Worker {
    std::mutex mutex;
    std::condition_variable woken;
    bool awake = false;       // set once by WakeWorker
    HANDLE thread = nullptr;  // the worker's own handle, closed on retirement
    DWORD threadId = 0;
};

using WorkerPtr = std::shared_ptr<Worker>;

std::mutex g_mutex;  // guards g_workers; a leaf lock, never held while waiting
std::unordered_map<const void*, WorkerPtr>& Workers() {
    static auto* workers = new std::unordered_map<const void*, WorkerPtr>;  // outlives every worker
    return *workers;
}

WorkerPtr Find(const void* download) {
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = Workers().find(download);
    return it == Workers().end() ? nullptr : it->second;
}

WorkerPtr Take(const void* download) {
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = Workers().find(download);
    if (it == Workers().end()) return nullptr;
    WorkerPtr worker = std::move(it->second);
    Workers().erase(it);
    return worker;
}

}  // namespace

bool ReserveWorker(const void* download) noexcept {
    if (fault::Hit(fault::Site::Alloc)) return false;
    try {
        auto worker = std::make_shared<Worker>();
        std::lock_guard<std::mutex> guard(g_mutex);
        return Workers().emplace(download, std::move(worker)).second;
    } catch (...) {
        return false;
    }
}

void WorkerStarted(const void* download, HANDLE thread, DWORD threadId) noexcept {
    if (thread == nullptr) {
        Take(download);
        return;
    }
    if (WorkerPtr worker = Find(download)) {
        std::lock_guard<std::mutex> guard(worker->mutex);
        worker->thread = thread;
        worker->threadId = threadId;
    }
}

void WakeWorker(const void* download) noexcept {
    WorkerPtr worker = Find(download);
    if (worker == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(worker->mutex);
        worker->awake = true;
    }
    worker->woken.notify_all();
}

void PauseWorker(const void* download, DWORD milliseconds) noexcept {
    WorkerPtr worker = Find(download);
    if (worker == nullptr) {
        Sleep(milliseconds);  // a routine run by hand, outside StartDownload
        return;
    }
    std::unique_lock<std::mutex> lock(worker->mutex);
    worker->woken.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return worker->awake; });
}

void RetireWorker(const void* download) noexcept {
    WorkerPtr worker = Take(download);
    if (worker == nullptr) return;
    HANDLE thread;
    DWORD threadId;
    {
        std::lock_guard<std::mutex> guard(worker->mutex);
        thread = worker->thread;
        threadId = worker->threadId;
    }
    if (thread == nullptr) return;
    // The download is terminated and its request closed before this runs, so
    // the worker is at most finishing a pause that was cut short.
    if (threadId != GetCurrentThreadId()) WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

}  // namespace quor::internet

// SPDX-License-Identifier: MIT
// A download is watched by polling: the stream's download methods take no
// callback. The amounts are asked for on a thread of their own, because
// GetDownloadAmounts waits for the worker's current network call, which a
// server that stalls can keep for a minute; the command's thread stays free
// to draw the progress and to see a stop request within a poll.
#include "tools/download_watch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace quor::tool {
namespace {

constexpr auto kPollPause = std::chrono::milliseconds(100);

// Asks for the download's amounts until it ends or the watch is over.
class AmountsPoller {
public:
    explicit AmountsPoller(CFileObj& stream) : m_stream(stream), m_thread([this] { Run(); }) {}
    AmountsPoller(const AmountsPoller&) = delete;
    AmountsPoller& operator=(const AmountsPoller&) = delete;
    ~AmountsPoller() { Finish(); }

    bool Ended() const { return m_ended; }
    uint64_t Received() const { return m_received; }
    uint64_t Total() const { return m_total; }

    // Stops asking and waits for the thread; its call in progress returns
    // once the download has ended or been stopped.
    void Finish() {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_finishing = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> hold(m_mutex);
        while (!m_finishing && m_stream.FileDownloading() == 1) {
            hold.unlock();
            ULONG got = 0;
            ULONG announced = 0;
            if (m_stream.GetDownloadAmounts(got, announced) == 1) {
                m_received = got;
                m_total = announced;
            }
            hold.lock();
            m_wake.wait_for(hold, kPollPause, [this] { return m_finishing; });
        }
        m_ended = true;
    }

    CFileObj& m_stream;
    std::atomic<bool> m_ended{false};
    std::atomic<uint64_t> m_received{0};
    std::atomic<uint64_t> m_total{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finishing = false;  // under m_mutex
    std::thread m_thread;      // last: it starts once the rest is ready
};

}  // namespace

DownloadEnd WatchDownload(CFileObj& stream, Progress& progress) {
    DownloadEnd end;
    {
        AmountsPoller amounts(stream);
        while (!amounts.Ended()) {
            progress.Show(amounts.Received(), amounts.Total());
            end.stop = StopRequested();
            if (end.stop) {
                // Stopping closes the download's request first, so the
                // worker's network call, and the poller's wait on it, end at
                // once, even in a stall.
                stream.CompleteDownload(0);
                break;
            }
            std::this_thread::sleep_for(kPollPause);
        }
        amounts.Finish();
        end.size = amounts.Received();
        end.total = amounts.Total();
    }
    // Keeping the file stops a worker that still runs and waits for it, so
    // that what is read next is final (a second call handles the file again
    // without waiting).
    char path[kPathCapacity] = {};
    stream.GetFilePath(path);
    if (stream.CompleteDownload(0) == 1) {
        end.size = static_cast<uint64_t>(stream.Size());
    } else {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        if (!error) end.size = size;
    }
    end.whole = stream.DownloadWasSuccessful() == 1;
    if (stream.GetDownloadFailure(end.failure) != 1) end.failure.kind = end.whole ? dfNone : dfOther;
    // A request that came as the last bytes arrived stopped nothing.
    if (end.whole) end.stop.reset();
    if (end.failure.announced != 0) end.total = end.failure.announced;
    progress.Finish(end.size, end.total);
    return end;
}

}  // namespace quor::tool

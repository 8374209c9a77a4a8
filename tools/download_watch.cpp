// SPDX-License-Identifier: MIT
// A download is watched by polling: the stream's download methods take no
// callback. The amounts are asked for on a thread of their own, because
// GetDownloadAmounts waits for the worker's current network call, which a
// server that stalls can keep for a minute; the command's thread stays free
// to draw the progress and to see a stop request within a poll.
#include "tools/download_watch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace quor::tool {
namespace {

constexpr auto kPollPause = std::chrono::milliseconds(100);
constexpr auto kStopPatience = std::chrono::milliseconds(500);

// Asks for the download's amounts on a thread of its own until the download
// ends or the watch is over. Its state is shared with the thread, so that a
// thread left behind a call that does not return (see FinishWithin) never
// touches freed memory.
class AmountsPoller {
public:
    explicit AmountsPoller(CFileObj& stream) : m_state(std::make_shared<State>(stream)) {
        m_thread = std::thread([state = m_state] { Run(*state); });
    }
    AmountsPoller(const AmountsPoller&) = delete;
    AmountsPoller& operator=(const AmountsPoller&) = delete;
    ~AmountsPoller() { FinishWithin(std::chrono::hours(1)); }

    bool Ended() const { return m_state->ended; }
    uint64_t Received() const { return m_state->received; }
    int Growths() const { return m_state->growths; }
    uint64_t Total() const { return m_state->total; }

    // Stops asking: true once the thread has left the stream for good; false
    // when it is still inside a call after `patience`, and is then let go.
    bool FinishWithin(std::chrono::milliseconds patience) {
        if (!m_thread.joinable()) return true;
        std::unique_lock<std::mutex> hold(m_state->mutex);
        m_state->finishing = true;
        m_state->wake.notify_all();
        if (!m_state->wake.wait_for(hold, patience, [this] { return m_state->ended.load(); })) {
            m_thread.detach();
            return false;
        }
        hold.unlock();
        m_thread.join();
        return true;
    }

private:
    struct State {
        explicit State(CFileObj& file) : stream(file) {}
        CFileObj& stream;
        std::atomic<bool> ended{false};
        std::atomic<uint64_t> received{0};
        std::atomic<uint64_t> total{0};
        std::atomic<int> growths{0};  // the times `received` was seen to grow
        std::mutex mutex;
        std::condition_variable wake;
        bool finishing = false;  // under mutex
    };

    static void Run(State& state) {
        std::unique_lock<std::mutex> hold(state.mutex);
        while (!state.finishing && state.stream.FileDownloading() == 1) {
            hold.unlock();
            ULONG got = 0;
            ULONG announced = 0;
            if (state.stream.GetDownloadAmounts(got, announced) == 1) {
                if (got > state.received) ++state.growths;
                state.received = got;
                state.total = announced;
            }
            hold.lock();
            state.wake.wait_for(hold, kPollPause, [&state] { return state.finishing; });
        }
        state.ended = true;
        state.wake.notify_all();
    }

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

}  // namespace

DownloadEnd WatchDownload(CFileObj& stream, Progress& progress, double timeLimit) {
    DownloadEnd end;
    char path[kPathCapacity] = {};
    stream.GetFilePath(path);
    {
        AmountsPoller amounts(stream);
        while (!amounts.Ended()) {
            progress.Show(amounts.Received(), amounts.Total());
            end.stop = StopRequested();
            end.timedOut = !end.stop && timeLimit > 0.0 && progress.Elapsed() > timeLimit;
            if (end.stop || end.timedOut) break;
            std::this_thread::sleep_for(kPollPause);
        }
        end.size = amounts.Received();
        end.total = amounts.Total();
        end.passes = amounts.Growths();
        // The stream is used by one thread at a time: the poller has to let go
        // of it before it is stopped. It lets go within a pass while data
        // flows; one still waiting after that is behind a call that only a
        // stop would end, which it would then race.
        if ((end.stop || end.timedOut) && !amounts.FinishWithin(kStopPatience)) {
            end.abandoned = true;
            std::error_code error;
            const uintmax_t size = std::filesystem::file_size(path, error);
            if (!error) end.size = size;
            progress.Finish(end.size, end.total);
            return end;
        }
    }
    // Keeping the file stops a worker that still runs and waits for it, so
    // that what is read next is final (a second call handles the file again
    // without waiting).
    const uint64_t seen = end.size;
    end.reopened = stream.CompleteDownload(0) == 1;
    if (end.reopened) {
        end.size = static_cast<uint64_t>(std::max<LONG>(stream.Size(), 0));
    } else {
        end.reopenError = GetLastError();
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        if (!error) end.size = size;
    }
    end.whole = stream.DownloadWasSuccessful() == 1;
    if (stream.GetDownloadFailure(end.failure) != 1) end.failure.kind = end.whole ? dfNone : dfOther;
    // The last pass may end the download between two looks at it.
    if (end.size > seen) ++end.passes;
    // A request that came as the last bytes arrived stopped nothing.
    if (end.whole) {
        end.stop.reset();
        end.timedOut = false;
    }
    if (end.failure.announced != 0) end.total = end.failure.announced;
    progress.Finish(end.size, end.total);
    return end;
}

}  // namespace quor::tool

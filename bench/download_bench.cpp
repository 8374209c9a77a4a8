// SPDX-License-Identifier: MIT
// Downloads from the tests' HTTP server on loopback. One body of
// QUOR_BENCH_DOWNLOAD_MB MiB (20 unless set) against the download's ceiling of
// 256000 bytes a pass, a pass every 500 ms, with the CPU time per MiB that the
// worker and the in-process server take, and the process's peak resident memory
// beyond what it held just before; then the time CompleteDownload(0) takes to
// stop a download, while it moves a large body or a trickling one, while its
// server stalls in the body or holds its answer, and while it connects, against
// the goal of 50 ms. Each case sets its own runs at registration: the long download
// runs once whatever the command line asks.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>  // clock_gettime: the CPU clocks of the process and of a thread
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "module/quor.h"
#include "tests/support/http_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr double kCeilingBytesPerSecond = 256000 / 0.5;
constexpr double kStopGoalSeconds = 0.050;
constexpr int kStopRuns = 15;
constexpr long kDefaultMiB = 20;

// The body's size in MiB from QUOR_BENCH_DOWNLOAD_MB; the default when unset or
// not a whole number from 1 to 1024 (a file stream holds less than 2^31 bytes).
long BodyMiB() {
    const char* text = std::getenv("QUOR_BENCH_DOWNLOAD_MB");
    if (text == nullptr || *text == '\0') return kDefaultMiB;
    char* end = nullptr;
    const long mib = std::strtol(text, &end, 10);
    if (*end != '\0' || mib < 1 || mib > 1024) {
        std::fprintf(stderr, "QUOR_BENCH_DOWNLOAD_MB=%s is not 1 to 1024: %ld MiB instead\n", text, kDefaultMiB);
        return kDefaultMiB;
    }
    return mib;
}

// The server, an open session and a directory for the local files, made once
// and before any download, so that no baseline misses them.
struct Loopback {
    quor::test::HttpServer server;
    MyInternetAccess session;
    std::filesystem::path dir;
    bool open = false;

    Loopback() {
        char agent[] = "quor-bench";
        open = session.Open(agent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr) == 1;
        quor::test::BodyByte(0);  // the server's body pattern
        dir = std::filesystem::temp_directory_path() / "quor-bench";
        std::filesystem::create_directories(dir);
    }

    std::string File(const char* name) const { return (dir / name).string(); }
};

Loopback& Net() {
    static Loopback net;
    return net;
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 where the
// system has no such file.
long StatusKiB(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    long kib = -1;
    char line[256];
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0) {
            kib = std::strtol(line + length, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kib;
}

// Sets the process's resident high-water mark back to its current size; false
// where the system offers no way to.
bool ResetHighWater() {
    FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs == nullptr) return false;
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}

// The most resident memory the process holds between construction and Stop,
// beyond what it held at construction: the system's own high-water mark when
// it can be reset, otherwise the resident size sampled every 50 ms.
class PeakWatch {
public:
    PeakWatch() : m_highWater(ResetHighWater()), m_baseline(StatusKiB("VmRSS:")), m_peak(m_baseline) {
        if (m_baseline >= 0 && !m_highWater) m_sampler = std::thread([this] { Sample(); });
    }
    ~PeakWatch() { Stop(); }
    PeakWatch(const PeakWatch&) = delete;
    PeakWatch& operator=(const PeakWatch&) = delete;

    // KiB beyond the baseline at the peak; -1 where the system does not tell.
    long Stop() {
        if (m_sampler.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_stopping = true;
            }
            m_wake.notify_one();
            m_sampler.join();
        }
        if (m_baseline < 0) return -1;
        const long peak = m_highWater ? StatusKiB("VmHWM:") : m_peak;
        return std::max(0L, peak - m_baseline);
    }
    long Baseline() const { return m_baseline; }

private:
    void Sample() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, milliseconds(50), [this] { return m_stopping; })) {
            m_peak = std::max(m_peak, StatusKiB("VmRSS:"));
        }
        m_peak = std::max(m_peak, StatusKiB("VmRSS:"));
    }

    const bool m_highWater;  // VmHWM counts from construction on
    const long m_baseline;   // KiB resident at construction, -1 when unknown
    long m_peak;             // the largest sample, under m_mutex
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_sampler;
};

// CPU seconds of `clock` (the process's or the calling thread's); 0 where the
// system does not keep it.
double CpuSeconds(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// CPU time the process spends on other threads than the calling one: the
// download's worker and the server, without the benchmark's waiting.
double OthersCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// Waits until the stream's download has ended by itself; false once `limit`
// has passed. The polling moves the end by a few milliseconds at most.
bool AwaitEnd(CFileObj& stream, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (stream.FileDownloading() == 1) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

// Whether the stream holds exactly the server's body of `bytes` bytes.
bool HoldsBody(CFileObj& stream, long bytes) {
    if (stream.Size() != bytes || !stream.Seek(0, SEEK_SET)) return false;
    std::vector<char> piece(1 << 16);
    for (long offset = 0; offset < bytes;) {
        const LONG got = stream.Read(piece.data(), static_cast<LONG>(piece.size()));
        if (got <= 0 || !quor::test::IsBody(piece.data(), static_cast<size_t>(got), static_cast<uint64_t>(offset))) {
            return false;
        }
        offset += got;
    }
    return true;
}

// The figures printed after the tables.
struct DownloadFigures {
    bool measured = false;
    long bytes = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKiB = -1;  // beyond the baseline; -1 when unknown
    long baselineKiB = -1;
};
DownloadFigures g_download;
std::map<std::string, std::vector<double>> g_stopMs;  // by case, one time per run

// The ceiling itself: the time the worker's rhythm gives the body at best.
void DownloadCeiling(benchmark::State& state) {
    const long bytes = state.range(0) << 20;
    for (auto _ : state) state.SetIterationTime(static_cast<double>(bytes) / kCeilingBytesPerSecond);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

// One download from the start of the request to the end the worker sees,
// then a check of every byte of the file outside the figures.
void DownloadQuor(benchmark::State& state) {
    Loopback& net = Net();
    const long bytes = state.range(0) << 20;
    const std::string url = net.server.Url("/body?size=" + std::to_string(bytes));
    std::string local = net.File("download.bin");
    const auto limit = std::chrono::seconds(30 + 2 * static_cast<long>(bytes / kCeilingBytesPerSecond));
    for (auto _ : state) {
        std::remove(local.c_str());
        CFileObj stream;
        PeakWatch peak;
        const double cpuStart = OthersCpuSeconds();
        const auto start = Clock::now();
        if (!net.open || stream.OpenFromInternet(&net.session, url.c_str(), local.data()) != 1) {
            state.SkipWithError("the download did not start");
            break;
        }
        const bool ended = AwaitEnd(stream, limit);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpuSeconds = OthersCpuSeconds() - cpuStart;
        const long peakKiB = peak.Stop();
        state.SetIterationTime(seconds);
        const bool whole = ended && stream.DownloadWasSuccessful() == 1;
        stream.CompleteDownload(0);
        const bool intact = whole && HoldsBody(stream, bytes);
        stream.Close();
        std::remove(local.c_str());
        if (!intact) {
            state.SkipWithError(ended ? "the file is not the whole body" : "the download never ended");
            break;
        }
        g_download = {true, bytes, seconds, cpuSeconds, peakKiB, peak.Baseline()};
        state.counters["ceiling_ratio"] = static_cast<double>(bytes) / seconds / kCeilingBytesPerSecond;
        state.counters["cpu_ms_per_MiB"] = cpuSeconds * 1000 / static_cast<double>(state.range(0));
        if (peakKiB >= 0) state.counters["peak_KiB"] = static_cast<double>(peakKiB);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

// The goal for stopping, as a baseline for the ratio table.
void StopGoal(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(kStopGoalSeconds);
}

// Where the worker is when the host stops it.
enum class StopState {
    Running,     // moving a body that goes on far longer than the run
    Stalled,     // blocked reading: the server holds the rest of the body
    Headers,     // blocked opening: the server holds its answer
    Connecting,  // blocked opening: the server's queue of connections is full
};

// A loopback port whose listener never accepts and whose queue is full, so that
// a further connection waits in the handshake; POSIX only.
class FullListener {
public:
    FullListener() {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 0) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        // A backlog of 0 still takes one connection; a few more make sure.
        for (int i = 0; i < 4; ++i) {
            const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_fillers.push_back(s);
        }
    }
    ~FullListener() {
        for (int s : m_fillers) close(s);
        if (m_listener >= 0) close(m_listener);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    int Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

// Stops a download in `state`, after a wait that differs from run to run, so
// that the stops fall at different points of the worker's 500 ms rhythm.
void StopQuor(benchmark::State& state, const std::string& name, StopState where, const std::string& query) {
    Loopback& net = Net();
    FullListener full;
    const std::string url = where == StopState::Connecting ? "http://127.0.0.1:" + std::to_string(full.Port()) + "/body"
                                                           : net.server.Url("/body?" + query);
    std::string local = net.File(("stop-" + name + ".bin").c_str());
    std::vector<double>& times = g_stopMs[name];
    for (auto _ : state) {
        std::remove(local.c_str());
        const int requests = net.server.Requests();
        CFileObj stream;
        if (!net.open || (where == StopState::Connecting && full.Port() == 0) ||
            stream.OpenFromInternet(&net.session, url.c_str(), local.data()) != 1) {
            state.SkipWithError("the download did not start");
            break;
        }
        ULONG done = 0;
        ULONG total = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        if (where == StopState::Running || where == StopState::Stalled) {
            while (stream.GetDownloadAmounts(done, total) == 1 && done == 0 && Clock::now() < deadline) {
                std::this_thread::sleep_for(milliseconds(2));
            }
        } else if (where == StopState::Headers) {
            net.server.WaitForRequests(requests + 1);
        }
        std::this_thread::sleep_for(milliseconds(times.size() * 97 % 500));
        if (stream.FileDownloading() != 1 ||
            ((where == StopState::Running || where == StopState::Stalled) && done == 0)) {
            stream.CompleteDownload(1);
            net.server.Release();
            state.SkipWithError("the download was not running at the stop");
            break;
        }
        const auto start = Clock::now();
        const int kept = stream.CompleteDownload(0);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        net.server.Release();
        stream.Close();
        std::remove(local.c_str());
        if (kept != 1) {
            state.SkipWithError("the stopped download's file did not reopen");
            break;
        }
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PrintFigures(const quor::bench::CaseTimes&) {
    const DownloadFigures& d = g_download;
    if (d.measured) {
        const double mib = static_cast<double>(d.bytes) / (1 << 20);
        const double rate = static_cast<double>(d.bytes) / d.seconds;
        std::printf("\ndownload of %.0f MiB (%ld bytes) in %.2f s:\n", mib, d.bytes, d.seconds);
        std::printf("  throughput   %.0f B/s, %.3f of the ceiling of %.0f B/s (goal 0.95 or more)\n", rate,
                    rate / kCeilingBytesPerSecond, kCeilingBytesPerSecond);
        std::printf("  CPU time     %.2f ms per MiB (the worker's and the in-process server's)\n",
                    d.cpuSeconds * 1000 / mib);
        quor::bench::Record("throughput, share of the ceiling", rate / kCeilingBytesPerSecond, "ratio");
        quor::bench::Record("CPU time per MiB", d.cpuSeconds * 1000 / mib, "ms");
        if (d.peakKiB >= 0) {
            std::printf("  peak memory  %ld KiB beyond the baseline of %ld KiB (goal under 4096 KiB)\n", d.peakKiB,
                        d.baselineKiB);
            quor::bench::Record("peak memory beyond the baseline", static_cast<double>(d.peakKiB), "KiB");
        } else {
            std::printf("  peak memory  not measured on this system\n");
        }
    }
    std::printf("\nCompleteDownload(0) stopping a download (goal under 50 ms median, 200 ms at worst):\n");
    for (const auto& [name, times] : g_stopMs) {
        if (times.empty()) continue;
        std::printf("  %-13s median %.1f ms, max %.1f ms over %zu runs\n", name.c_str(), Median(times),
                    *std::max_element(times.begin(), times.end()), times.size());
        quor::bench::Record("stop, median (" + name + ")", Median(times), "ms");
        quor::bench::Record("stop, worst (" + name + ")", *std::max_element(times.begin(), times.end()), "ms");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long mib = BodyMiB();
    benchmark::RegisterBenchmark("Download/plain-ceiling", DownloadCeiling)
        ->Arg(mib)
        ->Iterations(1)
        ->Repetitions(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Download/quor", DownloadQuor)
        ->Arg(mib)
        ->Iterations(1)
        ->Repetitions(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    // A body far longer than any run lasts, one sent 4 KiB every 20 ms, one
    // whose server stops sending after 64 KiB, one whose server holds its
    // answer, and a server that never takes the connection.
    struct StopCase {
        std::string name;
        StopState where;
        std::string query;
    };
    const StopCase stopCases[] = {{"large", StopState::Running, "size=1000000000"},
                                  {"trickle", StopState::Running, "size=1000000000&trickle=4096&every=20"},
                                  {"stalled body", StopState::Stalled, "size=1000000000&stall=65536"},
                                  {"held headers", StopState::Headers, "size=1000&stall=headers"},
                                  {"connecting", StopState::Connecting, ""}};
    for (const auto& [name, where, query] : stopCases) {
        benchmark::RegisterBenchmark(("Stop/plain-goal/" + name).c_str(), StopGoal)
            ->Iterations(1)
            ->Repetitions(kStopRuns)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Stop/quor/" + name).c_str(), StopQuor, name, where, query)
            ->Iterations(1)
            ->Repetitions(kStopRuns)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return quor::bench::RunWithRatios(argc, argv, PrintFigures);
}

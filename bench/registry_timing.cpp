// SPDX-License-Identifier: MIT
// Registry values through CRegKey, timed with the standard clock alone so that
// the same program runs on every platform the library builds for: setting a
// value, reading it back, and enumerating the names of 1,000 values. Each
// case runs once to warm up, then in 5 rounds of about 0.1 s; the median
// round is printed, one line per case:
//   set_us <microseconds per SetKeyNum>
//   get_us <microseconds per GetKeyNum>
//   enum1000_ms <milliseconds to enumerate 1,000 values>
// Everything lives under HKEY_CURRENT_USER\Software\quor-bench\<process id>,
// deleted before the program exits. The exit status is 1 when a call fails.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "module/quor.h"

namespace {

constexpr int kValues = 1000;
constexpr int kRounds = 5;
constexpr double kRoundSeconds = 0.1;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// Times `op` (which returns false on a failed call): doubles a round's
// iterations until one round lasts long enough, then returns the median
// seconds per iteration of kRounds rounds, or a negative number on failure.
template <typename Op>
double MedianSecondsPerOp(Op op) {
    if (!op()) return -1;  // warm-up
    long iterations = 1;
    for (;;) {
        const auto start = Clock::now();
        for (long i = 0; i < iterations; ++i) {
            if (!op()) return -1;
        }
        const double took = Seconds(Clock::now() - start);
        if (took >= kRoundSeconds / 4) {
            iterations = std::max(1L, long(double(iterations) * kRoundSeconds / took));
            break;
        }
        iterations *= 2;
    }
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        for (long i = 0; i < iterations; ++i) {
            if (!op()) return -1;
        }
        rounds.push_back(Seconds(Clock::now() - start) / double(iterations));
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[kRounds / 2];
}

bool Report(const char* name, double seconds, double scale) {
    if (seconds < 0) {
        std::fprintf(stderr, "registry_timing: %s failed\n", name);
        return false;
    }
    std::printf("%s %.3f\n", name, seconds * scale);
    return true;
}

// The three cases on the run's own key; false at the first failure.
bool Measure(CRegKey& key) {
    CRegKey* many = key.CreateSubKey(const_cast<char*>("many"));
    if (many == nullptr) return false;
    bool ok = true;
    for (int i = 0; ok && i < kValues; ++i) {
        std::string name = "value " + std::to_string(i);
        ok = many->SetKeyNum(name.data(), ULONG(i)) != 0;
    }

    ULONG n = 0;
    char number[] = "number";
    ok = ok && Report("set_us", MedianSecondsPerOp([&] { return key.SetKeyNum(number, ++n) != 0; }), 1e6);

    char read[] = "read";
    ok = ok && key.SetKeyNum(read, 7) != 0;
    ok = ok && Report("get_us", MedianSecondsPerOp([&] { return key.GetKeyNum(read) == 7; }), 1e6);

    char name[64];
    ok = ok && Report("enum1000_ms", MedianSecondsPerOp([&] {
                          ULONG count = 0;
                          while (many->EnumerateValues(count, name, sizeof name)) ++count;
                          return count == kValues;
                      }),
                      1e3);
    DeleteRegKey(&many);
    return ok;
}

}  // namespace

int main() {
    CRegKey root(HKEY_CURRENT_USER);
    CRegKey* bench = root.CreateSubKey(const_cast<char*>("Software\\quor-bench"));
    if (bench == nullptr) {
        std::fprintf(stderr, "registry_timing: cannot create Software\\quor-bench\n");
        return 1;
    }
    std::string own = std::to_string(getpid());
    CRegKey* key = bench->CreateSubKey(own.data());
    bool ok = key != nullptr && Measure(*key);
    // The run's key goes with its sub-key, and the parent when no other run
    // still holds a key in it.
    if (key != nullptr) key->DeleteSubKeys(nullptr);
    DeleteRegKey(&key);
    if (!bench->DeleteSubKeys(own.data())) {
        std::fprintf(stderr, "registry_timing: cannot delete the run's key\n");
        ok = false;
    }
    DeleteRegKey(&bench);
    root.DeleteSubKeys(const_cast<char*>("Software\\quor-bench"));
    return ok ? 0 : 1;
}

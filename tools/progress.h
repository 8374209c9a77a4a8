// SPDX-License-Identifier: MIT
// A download's progress on standard error, shared by the commands that
// download: a bar redrawn in place on a terminal, a plain line every few
// seconds otherwise, or nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace quor::tool {

// 812 B, 1.5 KiB, 20.0 MiB: one decimal from a KiB on.
std::string ByteText(uint64_t bytes);

// 0:07, 12:34, 1:02:03.
std::string DurationText(double seconds);

// The transfer rate over the last few seconds. A download arrives in bursts,
// one every half second, so a rate needs a second of history at least.
class RateMeter {
public:
    void Add(double seconds, uint64_t bytes);
    // Bytes per second; negative while unknown.
    double BytesPerSecond() const;

private:
    struct Sample {
        double seconds;
        uint64_t bytes;
    };
    std::deque<Sample> m_samples;
};

class Progress {
public:
    enum class Mode { kBar, kLines, kSilent };

    // The mode for a command: silent when asked to be quiet, else a bar when
    // standard error is a terminal and plain lines when it is not.
    static Mode ModeFor(bool quiet);

    // Plain lines start with "quor COMMAND: ".
    Progress(const char* command, Mode mode);

    // Seconds since construction.
    double Elapsed() const;

    // Shows the amounts as they stand; `total` 0 when no length was announced.
    void Show(uint64_t received, uint64_t total);

    // Draws the final amounts and ends the bar's line, so that what is
    // printed next starts on a line of its own.
    void Finish(uint64_t received, uint64_t total);

private:
    std::string RateText(uint64_t received, uint64_t total, const char* separator) const;
    std::string BarLine(uint64_t received, uint64_t total, double now) const;
    std::string PlainLine(uint64_t received, uint64_t total) const;
    void Draw(const std::string& line);

    const char* m_command;
    Mode m_mode;
    std::chrono::steady_clock::time_point m_start;
    RateMeter m_rate;
    double m_nextLine;    // when the next plain line is due
    std::string m_drawn;  // the bar's line as last drawn
};

}  // namespace quor::tool

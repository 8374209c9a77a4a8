// SPDX-License-Identifier: MIT
// How a download's progress reads on standard error.
#include "tools/progress.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "tools/console.h"

namespace quor::tool {
namespace {

constexpr double kLineInterval = 5.0;  // seconds between progress lines off a terminal
constexpr double kRateWindow = 5.0;    // seconds of history behind the rate shown

std::string PercentText(uint64_t received, uint64_t total) {
    const uint64_t percent = received >= total ? 100 : received * 100 / total;
    return std::to_string(percent) + "%";
}

}  // namespace

std::string ByteText(uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes) / 1024.0;
    size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string DurationText(double seconds) {
    const auto whole = static_cast<uint64_t>(std::max(0.0, seconds) + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lu:%02u:%02u", static_cast<unsigned long>(whole / 3600),
                      unsigned(whole / 60 % 60), unsigned(whole % 60));
    } else {
        std::snprintf(text, sizeof text, "%u:%02u", unsigned(whole / 60), unsigned(whole % 60));
    }
    return text;
}

void RateMeter::Add(double seconds, uint64_t bytes) {
    m_samples.push_back({seconds, bytes});
    while (m_samples.size() > 2 && seconds - m_samples[1].seconds >= kRateWindow) m_samples.pop_front();
}

double RateMeter::BytesPerSecond() const {
    if (m_samples.size() < 2) return -1.0;
    const double span = m_samples.back().seconds - m_samples.front().seconds;
    if (span < 1.0) return -1.0;
    return double(m_samples.back().bytes - std::min(m_samples.front().bytes, m_samples.back().bytes)) / span;
}

Progress::Mode Progress::ModeFor(bool quiet) {
    if (quiet) return Mode::kSilent;
    return StderrIsTerminal() ? Mode::kBar : Mode::kLines;
}

Progress::Progress(const char* command, Mode mode)
    : m_command(command), m_mode(mode), m_start(std::chrono::steady_clock::now()), m_nextLine(kLineInterval) {}

double Progress::Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void Progress::Show(uint64_t received, uint64_t total) {
    const double now = Elapsed();
    m_rate.Add(now, received);
    if (m_mode == Mode::kBar) {
        Draw(BarLine(received, total, now));
    } else if (m_mode == Mode::kLines && now >= m_nextLine) {
        m_nextLine = now + kLineInterval;
        std::fprintf(stderr, "quor %s: %s\n", m_command, PlainLine(received, total).c_str());
    }
}

void Progress::Finish(uint64_t received, uint64_t total) {
    if (m_mode != Mode::kBar || m_drawn.empty()) return;
    Draw(BarLine(received, total, Elapsed()));
    std::fputs("\n", stderr);
    std::fflush(stderr);
    m_drawn.clear();
}

// The rate, and after `separator` the time left when the total is known.
std::string Progress::RateText(uint64_t received, uint64_t total, const char* separator) const {
    const double rate = m_rate.BytesPerSecond();
    if (rate < 0.0) return "--/s";
    std::string text = ByteText(static_cast<uint64_t>(rate)) + "/s";
    if (total > received && rate > 0.0) text += separator + DurationText(double(total - received) / rate) + " left";
    return text;
}

std::string Progress::BarLine(uint64_t received, uint64_t total, double now) const {
    const int columns = StderrColumns();
    // The last column stays free: a terminal that wraps there would push
    // the next redraw onto a new line.
    const size_t width = static_cast<size_t>(columns > 1 ? columns - 1 : 79);
    if (total == 0) {
        std::string line =
            ByteText(received) + " received  " + RateText(received, total, "") + "  " + DurationText(now) + " elapsed";
        return line.substr(0, width);
    }
    char amounts[64];
    std::snprintf(amounts, sizeof amounts, " %4s  %10s of %-10s  ", PercentText(received, total).c_str(),
                  ByteText(received).c_str(), ByteText(total).c_str());
    const std::string tail = amounts + RateText(received, total, "  ");
    // The bar takes what the longest text leaves of the width, so that it
    // keeps one length while the numbers change.
    const size_t longestTail = 60;
    if (width < longestTail + 12) return tail.substr(0, width);
    const size_t bar = std::min<size_t>(width - longestTail - 2, 40);
    const size_t done = received >= total ? bar : size_t(double(bar) * double(received) / double(total));
    // Appended piece by piece: a string built as "[" + std::string(...) makes
    // one compiler warn of an overlap that cannot happen.
    std::string line = "[";
    line.append(done, '=');
    if (done < bar) {
        line += '>';
        line.append(bar - done - 1, ' ');
    }
    line += ']';
    return line + tail;
}

std::string Progress::PlainLine(uint64_t received, uint64_t total) const {
    if (total == 0) return std::to_string(received) + " bytes so far, " + RateText(received, total, "");
    return std::to_string(received) + " of " + std::to_string(total) + " bytes (" + PercentText(received, total) +
           "), " + RateText(received, total, ", ");
}

// Redraws the line in place; what is left of a longer line drawn before is
// blanked with spaces (no terminal escape needed).
void Progress::Draw(const std::string& line) {
    if (line == m_drawn) return;
    std::string out = "\r" + line;
    if (m_drawn.size() > line.size()) out += std::string(m_drawn.size() - line.size(), ' ');
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
    m_drawn = line;
}

}  // namespace quor::tool

// SPDX-License-Identifier: MIT
// quor tone: writes a 16-bit mono PCM WAV file of a sine tone
// (tools/tone_synth.h) into a file stream. A file that cannot be finished is
// removed, never left half written.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <quor.h>

#include "tools/commands.h"
#include "tools/tone_synth.h"
#include "tools/tool_io.h"
#include "tools/tool_options.h"

namespace quor::tool {
namespace {

// The RIFF header, the whole "fmt " chunk and the "data" chunk's header.
constexpr int64_t kHeaderBytes = 12 + 8 + 16 + 8;
// The samples of the largest file a stream holds.
constexpr int64_t kMostFrames = (static_cast<int64_t>(kStreamLimit) - kHeaderBytes) / 2;
// Both the frame rate and the byte rate (twice it) are 32-bit fields.
constexpr int64_t kMostRate = 0x7FFFFFFF;

struct ToneOptions {
    std::string path;
    double seconds = 1.0;
    int64_t rate = 44100;
    double frequency = 440.0;
    int64_t frames = 0;  // from seconds and rate, once they are checked together
};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// Checks the values against each other, as a usage error: each one alone has
// passed its own range.
void CheckTogether(ToneOptions& options) {
    const double rate = double(options.rate);
    if (options.frequency >= rate / 2) {
        RefuseOption("--freq must be below half of --rate (" + Number(rate / 2) + " Hz at --rate " +
                     std::to_string(options.rate) + "), not " + Number(options.frequency));
    }
    const double frames = std::round(options.seconds * rate);
    if (frames < 1) {
        RefuseOption("--seconds " + Number(options.seconds) + " at --rate " + std::to_string(options.rate) +
                     " is shorter than one sample");
    }
    if (frames > double(kMostFrames)) {
        RefuseOption("--seconds " + Number(options.seconds) + " at --rate " + std::to_string(options.rate) +
                     " needs more than the 2 GiB a file stream holds: at most " +
                     Number(std::floor(double(kMostFrames) / rate)) + " seconds at this rate");
    }
    options.frames = static_cast<int64_t>(frames);
}

std::string ErrnoSuffix(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : ""; }

int RunTone(const ToneOptions& options) {
    const std::string problem = OutputFileProblem(options.path);
    if (!problem.empty()) {
        std::fprintf(stderr, "quor tone: %s\n", problem.c_str());
        return 1;
    }
    CFileObj stream;
    CRIFF riff;  // after the stream: gives its reference back first
    errno = 0;
    if (!stream.Create(options.path.c_str())) {
        std::fprintf(stderr, "quor tone: cannot create %s%s\n", options.path.c_str(), ErrnoSuffix(errno).c_str());
        return 1;
    }
    errno = 0;
    const Tone tone{options.frequency, static_cast<uint32_t>(options.rate), 1, options.frames};
    if (!riff.Create(&stream, MakeFourCC("WAVE")) || !WriteToneChunks(riff, tone)) {
        const int error = errno;
        riff.Close();
        stream.Close();
        const bool removed = std::remove(options.path.c_str()) == 0;
        std::fprintf(stderr, "quor tone: cannot write %s%s; %s\n", options.path.c_str(), ErrnoSuffix(error).c_str(),
                     removed ? "the partial file was removed" : "the partial file could not be removed");
        return 1;
    }
    const LONG size = stream.Size();
    riff.Close();
    stream.Close();
    Output output("tone");
    output.Print(options.path + ": " + std::to_string(options.frames) + " frames of " + Number(options.frequency) +
                 " Hz at " + std::to_string(options.rate) + " Hz, " + std::to_string(size) + " bytes\n");
    return output.Finish();
}

}  // namespace

void AddToneCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<ToneOptions>();
    CLI::App* tone = app.add_subcommand("tone", "Write a 16-bit mono PCM WAV file of a sine tone");
    tone->add_option("OUT", options->path, "WAV file to write; an existing file is overwritten")->required();
    AddPositiveOption(*tone, "--seconds", options->seconds,
                      "Length in seconds, above 0; the samples must fit a file of 2 GiB");
    AddWholeOption(*tone, "--rate", options->rate, 1, kMostRate, "Frames per second, 1 to 2147483647");
    AddPositiveOption(*tone, "--freq", options->frequency, "Frequency in Hz, above 0 and below half of --rate");
    tone->footer([] {
        return "Prints the file's name, frames, frequency, rate and size once it is written. A file\n"
               "that cannot be written whole is removed.\n"
               "Example:\n"
               "  quor tone a440.wav --seconds 2.5 --rate 8000 --freq 440\n";
    });
    tone->callback([options, &status] {
        CheckTogether(*options);
        status = RunTone(*options);
    });
}

}  // namespace quor::tool

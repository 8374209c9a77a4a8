// SPDX-License-Identifier: MIT
#include "tools/tone_synth.h"

#include <algorithm>
#include <cmath>

namespace quor::tool {
namespace {

// Frames per WriteStreamData call: a mono piece of 4096 frames is 8192 bytes, so memory stays
// bounded however long the tone is.
constexpr int64_t kFramesPerPiece = 4096;
constexpr double kPi = 3.14159265358979323846;

// Little-endian, low byte first: 0x1234 becomes the bytes 0x34, 0x12.
void Put16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, (value >> 16) & 0xFFFF);
}

}  // namespace

std::string ToneFormat(const Tone& tone) {
    std::string format;
    Put16(format, 1);  // PCM
    Put16(format, tone.channels);
    Put32(format, tone.rate);
    // The frame rate times the bytes of one frame: 44100 mono frames of 2 bytes give 88200.
    Put32(format, tone.rate * ToneFrameBytes(tone));  // bytes per second
    Put16(format, ToneFrameBytes(tone));
    Put16(format, 16);  // bits per sample
    return format;
}

std::string ToneFrames(const Tone& tone, int64_t first, int64_t count) {
    // Phase advance per frame in radians: 440 Hz at 44100 gives about 0.0627.
    const double step = 2.0 * kPi * tone.frequency / double(tone.rate);
    std::string samples;
    samples.reserve(static_cast<size_t>(count) * ToneFrameBytes(tone));
    for (int64_t frame = first; frame < first + count; ++frame) {
        // Half of full scale is 16383.5, which lround takes to 16384 at a crest.
        const long value = std::lround(std::sin(step * double(frame)) * 0.5 * 32767.0);
        // A negative sample masked to 16 bits is its two's complement: -1 becomes 0xFFFF.
        for (unsigned channel = 0; channel < tone.channels; ++channel)
            Put16(samples, static_cast<unsigned>(value) & 0xFFFF);
    }
    return samples;
}

bool WriteToneChunks(CRIFF& riff, const Tone& tone) {
    std::string format = ToneFormat(tone);
    if (riff.WriteSubChunk(MakeFourCC("fmt "), format.data(), static_cast<LONG>(format.size())) != 1 ||
        riff.StartWriteStream(MakeFourCC("data")) != 1) {
        return false;
    }
    // The last piece holds what is left: 10000 frames go out as 4096, 4096 and 1808.
    for (int64_t frame = 0; frame < tone.frames; frame += kFramesPerPiece) {
        std::string piece = ToneFrames(tone, frame, std::min(kFramesPerPiece, tone.frames - frame));
        const LONG size = static_cast<LONG>(piece.size());
        if (riff.WriteStreamData(piece.data(), size) != size) return false;
    }
    return riff.EndWriteStream() == 1;
}

}  // namespace quor::tool

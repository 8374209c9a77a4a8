// SPDX-License-Identifier: MIT
// A sine tone as 16-bit PCM WAV, the same for every command that makes one
// (tone writes it into a file, demo into a memory stream): half of full
// scale, every channel of a frame the same sample, sample n rounded from
// sin(2 pi f n / rate) half away from zero.
#pragma once

#include <cstdint>
#include <string>

#include <quor.h>

namespace quor::tool {

struct Tone {
    double frequency = 440.0;  // Hz
    uint32_t rate = 44100;     // frames per second
    unsigned channels = 1;
    int64_t frames = 0;
};

// The bytes of one frame: two for each channel.
constexpr unsigned ToneFrameBytes(const Tone& tone) { return 2 * tone.channels; }

// The "fmt " chunk's 16 bytes: PCM, the tone's channels and rate, 16 bits.
// The byte rate is a 32-bit field: the rate times the frame's bytes must fit
// it.
std::string ToneFormat(const Tone& tone);

// The samples of frames [first, first + count), little-endian.
std::string ToneFrames(const Tone& tone, int64_t first, int64_t count);

// Writes the tone into `riff`, a RIFF created with the WAVE form: a whole
// "fmt " chunk, then the samples as a streamed "data" chunk, a few thousand
// frames at a time, so that a long tone never sits in memory whole. False as
// soon as a write fails, with the error the stream left.
bool WriteToneChunks(CRIFF& riff, const Tone& tone);

}  // namespace quor::tool

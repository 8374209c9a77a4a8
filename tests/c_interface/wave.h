// SPDX-License-Identifier: MIT
/* A small WAV file of the tests' own, written with the RIFF functions. */
#ifndef QUOR_TESTS_C_WAVE_H
#define QUOR_TESTS_C_WAVE_H

#include <stdint.h>

#include <quor_c.h>

enum {
    WAVE_SAMPLES = 4001,                /* an odd count of 16-bit samples */
    WAVE_DATA_BYTES = WAVE_SAMPLES * 2, /* the data chunk's size */
    WAVE_DATA_OFFSET = 12 + 8 + 16 + 8, /* where the samples start */
    WAVE_FILE_BYTES = WAVE_DATA_OFFSET + WAVE_DATA_BYTES
};

/* The sample bytes: a pattern whose period is not a power of two. */
unsigned char wave_byte(long offset);

/* The 16 bytes of the format chunk: PCM, one channel, 8000 Hz, 16 bits. */
void wave_format(unsigned char format[16]);

/* Writes the WAV file into a new RIFF on `stream` (open and writable): the
   format chunk whole, the samples as a streamed data chunk in pieces. 1 on
   success. */
int write_wave(quor_stream* stream);

#endif

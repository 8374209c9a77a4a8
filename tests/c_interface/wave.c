// SPDX-License-Identifier: MIT
#include "wave.h"

// Each byte is (offset*7 + offset/251) mod 253, so it stays in 0..252; for offset 300 that is
// (2100 + 1) % 253 = 77.
unsigned char wave_byte(long offset) { return (unsigned char)((offset * 7 + offset / 251) % 253); }

// Stores the low byte first, as RIFF's little-endian fields need; bits above 16 are dropped by the
// casts.
static void put16(unsigned char* at, unsigned value) {
    at[0] = (unsigned char)(value & 0xFF);
    at[1] = (unsigned char)(value >> 8);
}

static void put32(unsigned char* at, uint32_t value) {
    put16(at, (unsigned)(value & 0xFFFF));
    put16(at + 2, (unsigned)(value >> 16));
}

void wave_format(unsigned char format[16]) {
    put16(format, 1);         /* PCM */
    put16(format + 2, 1);     /* channels */
    put32(format + 4, 8000);  /* samples per second */
    // 8000 frames per second times 2 bytes per frame.
    put32(format + 8, 16000); /* bytes per second */
    put16(format + 12, 2);    /* bytes per frame */
    put16(format + 14, 16);   /* bits per sample */
}

int write_wave(quor_stream* stream) {
    unsigned char format[16];
    unsigned char piece[1000];
    long written = 0;
    int ok;
    quor_riff* riff = quor_riff_create(stream, quor_riff_fourcc("WAVE"));
    if (riff == NULL) return 0;
    wave_format(format);
    ok = quor_riff_write_chunk(riff, quor_riff_fourcc("fmt "), format, sizeof format) &&
         quor_riff_start_stream(riff, quor_riff_fourcc("data"));
    while (ok && written < WAVE_DATA_BYTES) {
        // Takes the smaller of the bytes left and the buffer: 8002 bytes go out as eight pieces of
        // 1000, then one of 2.
        int32_t count = WAVE_DATA_BYTES - written < (long)sizeof piece ? (int32_t)(WAVE_DATA_BYTES - written)
                                                                       : (int32_t)sizeof piece;
        int32_t i;
        for (i = 0; i < count; ++i) piece[i] = wave_byte(written + i);
        ok = quor_riff_write_stream_data(riff, piece, count) == count;
        written += count;
    }
    // Checks the library's own count of streamed bytes before the data chunk is ended.
    ok = ok && quor_riff_stream_data_count(riff) == WAVE_DATA_BYTES && quor_riff_end_stream(riff);
    quor_riff_close(&riff);
    // Success also needs quor_riff_close to have set the handle to NULL.
    return ok && riff == NULL;
}

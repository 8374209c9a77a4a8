// SPDX-License-Identifier: MIT
// Four-character codes: the 32-bit words that name RIFF chunks, forms and
// lists. A code's little-endian bytes are its characters in file order, so
// "RIFF" is 0x46464952 on every platform.
#pragma once

#include "platform/host.h"

// The code of the first four characters of `text`; a shorter text is padded
// with spaces, so "fmt" and "fmt " name the same chunk. A null text is the code
// of four spaces.
constexpr ULONG MakeFourCC(const char* text) {
    ULONG code = 0;
    bool ended = text == nullptr;
    for (int i = 0; i < 4; ++i) {
        ended = ended || text[i] == '\0';
        const unsigned char c = ended ? ' ' : static_cast<unsigned char>(text[i]);
        code |= static_cast<ULONG>(c) << (8 * i);
    }
    return code;
}

// Writes the four characters of `code`, in file order, and a terminator into
// `text`, and returns `text`. The characters are the code's bytes as they
// stand: a code that holds a zero byte reads back shorter than four.
constexpr char* FourCCText(ULONG code, char (&text)[5]) {
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
    text[4] = '\0';
    return text;
}

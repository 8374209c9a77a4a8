// SPDX-License-Identifier: MIT
// The public four-character-code helpers, as a host uses them.
#include <gtest/gtest.h>

#include "module/quor.h"

namespace {

// A code is a constant expression, so a host can switch over chunk ids.
static_assert(MakeFourCC("RIFF") == 0x46464952);

struct CodeCase {
    const char* text;
    ULONG code;
};

TEST(FourCC, CodeOfTheFirstFourCharactersPaddedWithSpaces) {
    const CodeCase cases[] = {
        {"RIFF", 0x46464952},       {"LIST", 0x5453494C},  {"data", 0x61746164},
        {"fmt ", 0x20746D66},       {"fmt", 0x20746D66},   {"a", 0x20202061},
        {"", 0x20202020},           {nullptr, 0x20202020}, {"WAVEfmt ", 0x45564157},  // only the first four count
        {"\xFF\x80zz", 0x7A7A80FF},  // bytes above 127 are not sign-extended
    };
    for (const CodeCase& c : cases) EXPECT_EQ(MakeFourCC(c.text), c.code) << (c.text ? c.text : "(null)");
}

TEST(FourCC, TextRoundTripsThroughTheCode) {
    for (const ULONG code : {0x46464952ul, 0x20746D66ul, 0x7A7A80FFul, 0x20202020ul}) {
        char text[5] = {'x', 'x', 'x', 'x', 'x'};
        EXPECT_EQ(FourCCText(code, text), text);
        EXPECT_EQ(text[4], '\0') << code;
        EXPECT_EQ(MakeFourCC(text), code) << text;
    }
    char text[5];
    EXPECT_STREQ(FourCCText(MakeFourCC("fmt"), text), "fmt ");
    EXPECT_STREQ(FourCCText(0x00006261, text), "ab");  // a zero byte ends the text early
}

}  // namespace

// SPDX-License-Identifier: MIT
#include <cstring>

#include "platform/posix/kernel.h"

namespace {

// Only ASCII A to Z is folded to lower case; bytes above 127 compare unchanged, whatever the
// locale.
int FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

}  // namespace

extern "C" {

int WINAPI lstrlenA(LPCSTR s) { return s == nullptr ? 0 : static_cast<int>(std::strlen(s)); }

LPSTR WINAPI lstrcpyA(LPSTR dst, LPCSTR src) {
    if (dst == nullptr || src == nullptr) return nullptr;
    // memmove copies the source whole, terminator included, even where it overlaps the
    // destination.
    std::memmove(dst, src, std::strlen(src) + 1);
    return dst;
}

LPSTR WINAPI lstrcatA(LPSTR dst, LPCSTR src) {
    if (dst == nullptr || src == nullptr) return nullptr;
    std::memmove(dst + std::strlen(dst), src, std::strlen(src) + 1);
    return dst;
}

int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) {
    // A null string sorts before any other, and two nulls are equal.
    if (a == nullptr || b == nullptr) return (a == b) ? 0 : (a == nullptr ? -1 : 1);
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        const int d = FoldAscii(*x) - FoldAscii(*y);
        // A string that ends first meets its 0 against the other's byte, so it sorts first.
        if (d != 0) return d < 0 ? -1 : 1;
        if (*x == 0) return 0;
    }
}
}

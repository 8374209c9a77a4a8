// SPDX-License-Identifier: MIT
// Any bytes as a PE data file: loading, resource lookups by string, "#id" and
// integer keys, reading every byte of what is found, and the version queries
// must neither crash, hang nor read out of bounds. The input goes through a
// file because the calls take paths.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "fuzz/version_block.h"
#include "platform/win32.h"

namespace {

const char kStem[] = "pe-fuzz";
volatile unsigned g_sink;  // where read bytes go, so that the reads stay

// Reads every byte of a found resource, so that a bad size or offset shows.
void TouchResource(HMODULE module, LPCSTR name, LPCSTR type) {
    HRSRC resource = FindResourceA(module, name, type);
    if (resource == nullptr) return;
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const auto* bytes = static_cast<const volatile unsigned char*>(LockResource(loaded));
    if (bytes == nullptr) return;
    unsigned sum = 0;
    for (DWORD i = 0; i < size; ++i) sum += bytes[i];
    g_sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quor::fuzz::InputFile(kStem);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!quor::fuzz::WriteInputFile(data, size)) return 0;
    HMODULE module = LoadLibraryExA(quor::fuzz::InputFile(kStem).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module != nullptr) {
        const LPCSTR types[] = {"WAVE", "wave", "#10", MAKEINTRESOURCEA(10), RT_VERSION, "AAAA"};
        const LPCSTR names[] = {"Intro", "LOOP", "#7", MAKEINTRESOURCEA(7), MAKEINTRESOURCEA(1), "Data", "#65543"};
        for (LPCSTR type : types) {
            for (LPCSTR name : names) TouchResource(module, name, type);
        }
        FreeLibrary(module);
    }
    quor::fuzz::QueryVersionBlock(quor::fuzz::InputFile(kStem).c_str());
    return 0;
}

// SPDX-License-Identifier: MIT
/* A host of the MSVC ABI: compiled by clang for *-pc-windows-msvc with its
   freestanding headers only, linked by lld-link against the import library
   quor.lib, with no C runtime at all. It writes a RIFF file into a memory
   stream and walks it back, asks the path functions and the last-error
   value, and reports on standard output. Exit status 0 when every step
   answered as it should; otherwise the number of the first step that did
   not. */
#include <stddef.h>
#include <stdint.h>

#include <quor_c.h>

/* The few kernel32 calls the host needs, as the platform documents them. */
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* buffer, unsigned long count,
                                              unsigned long* written, void* overlapped);
#define STD_OUTPUT_HANDLE ((unsigned long)-11)

/* The compiler may call these for copies and zeroing; there is no runtime. */
void* memset(void* target, int value, size_t count) {
    unsigned char* at = (unsigned char*)target;
    while (count-- > 0) *at++ = (unsigned char)value;
    return target;
}

void* memcpy(void* target, const void* source, size_t count) {
    unsigned char* to = (unsigned char*)target;
    const unsigned char* from = (const unsigned char*)source;
    while (count-- > 0) *to++ = *from++;
    return target;
}

static void say(const char* text) {
    unsigned long length = 0, written = 0;
    while (text[length] != '\0') ++length;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, NULL);
}

static int same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

static int run(void) {
    char samples[6] = {1, 2, 3, 4, 5, 6};
    char back[6] = {0};
    char text[5];
    char relative[64];
    quor_chunk_info info;
    quor_sub_chunk sub;
    int i;
    quor_stream* memory = quor_memory_create();
    quor_riff* riff = quor_riff_create(memory, quor_riff_fourcc("WAVE"));
    if (riff == NULL) return 1;
    if (!quor_riff_write_chunk(riff, quor_riff_fourcc("data"), samples, 6)) return 2;
    quor_riff_close(&riff);
    if (riff != NULL || quor_stream_size(memory) != 26) return 3;
    if (!quor_stream_seek(memory, 0, QUOR_SEEK_SET)) return 4;
    riff = quor_riff_open(memory, &info);
    if (riff == NULL || !same(quor_riff_fourcc_text(info.form_type, text), "WAVE")) return 5;
    if (!quor_riff_current(riff, NULL, &sub) || sub.size != 6) return 6;
    if (quor_riff_read_sub_chunk(riff, back, 6) != 6) return 7;
    for (i = 0; i < 6; ++i) {
        if (back[i] != samples[i]) return 8;
    }
    quor_riff_close(&riff);
    quor_stream_release(&memory);
    if (memory != NULL) return 9;
    /* A refusal and its reason, through the thread's last-error value. */
    if (quor_stream_read(NULL, back, 1) != 0 || quor_last_error() != QUOR_ERROR_INVALID_HANDLE) return 10;
    if (!quor_path_to_relative("C:\\a\\b\\f.txt", "C:\\a\\c\\g.txt", relative, sizeof relative)) return 11;
    if (!same(relative, "\\..\\c\\g.txt")) return 12;
    say("msvc host: ");
    say(sizeof(void*) == 8 ? "x86_64" : "i686");
    say(", RIFF WAVE written and read back, ");
    say(relative);
    say("\r\n");
    return 0;
}

void __cdecl host_start(void) { ExitProcess((unsigned int)run()); }

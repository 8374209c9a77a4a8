// SPDX-License-Identifier: MIT
/* Streams through the C interface: the behaviour every stream shares, as one
   table over a memory stream and a file stream, then what each kind adds. */
#include <string.h>

#include <quor_c.h>

#include "check.h"
#include "fixtures.h"
#include "tests.h"

// Runs one set of checks over two stream kinds by looping over `kinds`. Each entry gives a factory
// that takes the test directory, the type the stream should report, and whether a copy holds
// separate bytes. Most cases start from `digits`, which leaves ten digits written and the position
// at the end. They read results back through `content`, which seeks to the start first. The last
// three cases each test one kind directly: a memory stream over caller bytes, a file opened past a
// header, and a memory stream over a module resource.
typedef struct stream_kind {
    const char* name;
    quor_stream* (*make)(const char* dir);
    int type;
    int copy_has_own_bytes; /* a file stream's copy opens the same file again */
} stream_kind;

static quor_stream* make_memory(const char* dir) {
    (void)dir;
    return quor_memory_create();
}

static quor_stream* make_file(const char* dir) {
    char path[512];
    // Every call names the same stream.bin in dir, and the lines cases expect only their own text
    // in it, so they rely on each create starting the file empty.
    return quor_file_create(join_path(path, sizeof path, dir, "stream.bin"));
}

// Memory copies are expected to own their bytes, while file copies reopen the path read-only;
// copies_and_references picks its branch by this flag.
static const stream_kind kinds[] = {{"memory", make_memory, QUOR_STREAM_MEMORY, 1},
                                    {"file", make_file, QUOR_STREAM_FILE, 0}};
enum { KIND_COUNT = sizeof kinds / sizeof kinds[0] };

/* A stream of the kind holding "0123456789", or NULL. */
static quor_stream* digits(const stream_kind* kind, const char* dir) {
    quor_stream* s = kind->make(dir);
    if (!CHECK(s != NULL)) return NULL;
    // A short write releases the stream, which also sets s to NULL, so the caller gets NULL and
    // skips that kind.
    if (!CHECK_INT(quor_stream_write(s, "0123456789", 10), 10)) quor_stream_release(&s);
    return s;
}

/* The stream's whole content as text, into `out` of 32 bytes. */
static const char* content(quor_stream* s, char* out) {
    int32_t got;
    memset(out, 0, 32);
    CHECK(quor_stream_seek(s, 0, QUOR_SEEK_SET));
    // At most 31 bytes are read, so out[31] stays free for the terminator; a negative count from a
    // failed read is treated as zero, giving an empty text.
    got = quor_stream_read(s, out, 31);
    out[got > 0 ? got : 0] = '\0';
    return out;
}

static void positions(const char* dir) {
    int k;
    for (k = 0; k < KIND_COUNT; ++k) {
        char text[8] = {0};
        quor_stream* s = digits(&kinds[k], dir);
        if (s == NULL) continue;
        CHECK_INT(quor_stream_type(s), kinds[k].type);
        CHECK(quor_stream_is_open(s));
        CHECK_INT(quor_stream_size(s), 10);
        CHECK_INT(quor_stream_tell(s), 10);
        CHECK(quor_stream_seek(s, 2, QUOR_SEEK_SET));
        CHECK_INT(quor_stream_read(s, text, 3), 3);
        CHECK_TEXT(text, "234");
        // Reading three bytes from position 2 left the position at 5, so stepping back one gives
        // 4.
        CHECK(quor_stream_seek(s, -1, QUOR_SEEK_CUR));
        CHECK_INT(quor_stream_tell(s), 4);
        CHECK(quor_stream_seek(s, 0, QUOR_SEEK_END));
        CHECK_INT(quor_stream_tell(s), 10);
        CHECK_INT(quor_stream_read(s, text, 3), 0); /* at the end */
        // Seeking to 11 goes past the ten-byte size and must fail; seeking to exactly 10 was
        // allowed just above.
        CHECK(!quor_stream_seek(s, 11, QUOR_SEEK_SET));
        /* Closed, neither kind gives bytes; a memory stream stays open with
           its type, a file stream does not. */
        quor_stream_close(s);
        CHECK_INT(quor_stream_is_open(s), kinds[k].type == QUOR_STREAM_MEMORY);
        quor_stream_seek(s, 0, QUOR_SEEK_SET);
        CHECK_INT(quor_stream_read(s, text, 3), 0);
        quor_stream_release(&s);
    }
}

static void data_window(const char* dir) {
    int k;
    for (k = 0; k < KIND_COUNT; ++k) {
        char text[32] = {0};
        quor_stream* s = digits(&kinds[k], dir);
        if (s == NULL) continue;
        // The window covers bytes 2 to 5 of "0123456789": the end offset 6 is exclusive, so the
        // data size is 6 - 2 = 4.
        CHECK(quor_stream_set_data_offsets(s, 2, 6));
        CHECK_INT(quor_stream_data_start(s), 2);
        CHECK_INT(quor_stream_data_end(s), 6);
        CHECK_INT(quor_stream_data_size(s), 4);
        /* Up to the window's end, then round and round in data mode 1. */
        CHECK(quor_stream_seek_to_data(s, 0));
        // In the default data mode reading stops at the window's end, so asking for 10 bytes
        // yields only the 4 window bytes.
        CHECK_INT(quor_stream_read_data(s, text, 10), 4);
        CHECK_TEXT(text, "2345");
        quor_stream_set_data_mode(s, 1);
        CHECK_INT(quor_stream_data_mode(s), 1);
        CHECK(quor_stream_seek_to_data(s, 1));
        memset(text, 0, sizeof text);
        // Starting one byte in, mode 1 wraps at offset 6 back to 2: "345", then "2345", then "234"
        // fill all ten bytes.
        CHECK_INT(quor_stream_read_data(s, text, 10), 10);
        CHECK_TEXT(text, "3452345234");
        /* The virtual start moves where seek_to_data counts from. */
        CHECK(quor_stream_set_virtual_start(s, 2));
        CHECK_INT(quor_stream_virtual_start(s), 2);
        // Offset 5 lies past the four-byte window, so it is refused and the virtual start stays 2.
        CHECK(!quor_stream_set_virtual_start(s, 5));
        CHECK(quor_stream_seek_to_data(s, 0));
        memset(text, 0, sizeof text);
        CHECK_INT(quor_stream_read_data(s, text, 4), 4);
        // With the virtual start at 2, data offset 0 is file position 4: "45", then the wrap gives
        // "23".
        CHECK_TEXT(text, "4523");
        /* Writing inside the window, then at its end, moving it. */
        CHECK(quor_stream_seek_to_data(s, 0));
        CHECK_INT(quor_stream_write_data(s, "ab", 2, 0), 2);
        // "ab" filled positions 4 and 5, the window's last bytes. "XY" goes to 6 and 7, past the
        // end, and with 1 as the last argument the window's end is expected to move from 6 to 8.
        CHECK_INT(quor_stream_write_data(s, "XY", 2, 1), 2);
        CHECK_INT(quor_stream_data_end(s), 8);
        CHECK_TEXT(content(s, text), "0123abXY89");
        quor_stream_set_write_mode(s, 0);
        CHECK_INT(quor_stream_write_data(s, "zz", 2, 0), -1);
        quor_stream_release(&s);
    }
}

static void lines(const char* dir) {
    static const struct {
        const char* text;
        int32_t max_length;
        const char* lines[4];
    } cases[] = {
        {"one\r\ntwo\nthree", 80, {"one", "two", "three", NULL}},
        {"abcdefg\r\n", 3, {"abc", "def", "g", NULL}},
        {"", 80, {NULL}},
    };
    size_t c;
    int k;
    for (k = 0; k < KIND_COUNT; ++k) {
        for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
            // 81 bytes hold the 80-character limit plus a terminator; the second case shows that
            // the limit counts characters, since a limit of 3 returns "abc".
            char line[81];
            int n;
            quor_stream* s = kinds[k].make(dir);
            if (!CHECK(s != NULL)) continue;
            quor_stream_write(s, cases[c].text, (int32_t)strlen(cases[c].text));
            quor_stream_seek(s, 0, QUOR_SEEK_SET);
            for (n = 0; cases[c].lines[n] != NULL; ++n) {
                // Each call returns the line's length without its CR LF or LF; a line longer than
                // the limit comes back in pieces, so "abcdefg" yields "abc", "def", "g".
                CHECK_INT(quor_stream_read_line(s, line, cases[c].max_length), strlen(cases[c].lines[n]));
                CHECK_TEXT(line, cases[c].lines[n]);
            }
            // After the last line, and at once for the empty text, one more read returns 0.
            CHECK_INT(quor_stream_read_line(s, line, cases[c].max_length), 0);
            quor_stream_release(&s);
        }
    }
}

static void copies_and_references(const char* dir) {
    int k;
    for (k = 0; k < KIND_COUNT; ++k) {
        char text[32];
        quor_stream* s = digits(&kinds[k], dir);
        quor_stream* copy;
        quor_stream* second;
        if (s == NULL) continue;
        copy = quor_stream_copy(s);
        if (CHECK(copy != NULL)) {
            CHECK_INT(quor_stream_type(copy), kinds[k].type);
            CHECK_INT(quor_stream_references(copy), 1);
            CHECK_TEXT(content(copy, text), "0123456789");
            if (kinds[k].copy_has_own_bytes) {
                quor_stream_seek(s, 0, QUOR_SEEK_SET);
                CHECK_INT(quor_stream_write(s, "AB", 2), 2);
                CHECK_TEXT(content(copy, text), "0123456789");
            } else {
                // A file copy reopens the same file read-only, so writing through it returns 0;
                // the write through s then changes the file that both share.
                CHECK_INT(quor_stream_write(copy, "AB", 2), 0); /* read-only */
                quor_stream_seek(s, 0, QUOR_SEEK_SET);
                CHECK_INT(quor_stream_write(s, "AB", 2), 2);
            }
            quor_stream_release(&copy);
        }
        /* A second holder keeps the stream while the first lets go. */
        second = s;
        CHECK(quor_stream_add_reference(second));
        CHECK_INT(quor_stream_references(s), 2);
        // Release drops one reference and nulls the caller's pointer; the stream lives on through
        // second, and both branches above left it reading "AB23456789".
        quor_stream_release(&s);
        CHECK(s == NULL);
        CHECK_INT(quor_stream_references(second), 1);
        CHECK_TEXT(content(second, text), "AB23456789");
        quor_stream_release(&second);
    }
}

static void memory_holds_its_own_copy(const char* dir) {
    unsigned char bytes[5] = {1, 2, 3, 4, 5};
    unsigned char back[5] = {0};
    quor_stream* s = quor_memory_open(bytes, sizeof bytes);
    (void)dir;
    if (!CHECK(s != NULL)) return;
    // Changing the caller's array after opening must not reach the stream, which still reads 1 to
    // 5.
    bytes[0] = 99;
    CHECK_INT(quor_stream_type(s), QUOR_STREAM_MEMORY);
    CHECK_INT(quor_stream_size(s), 5);
    CHECK_INT(quor_stream_read(s, back, 5), 5);
    CHECK_INT(back[0], 1);
    CHECK_INT(back[4], 5);
    quor_stream_release(&s);
}

static void file_with_base_offset(const char* dir) {
    char path[512], text[16] = {0};
    quor_stream* s;
    join_path(path, sizeof path, dir, "based.bin");
    CHECK(write_file(path, "HEADERpayload", 13));
    // The base offset 6 hides "HEADER", so positions count from "payload" and the size is 13 - 6 =
    // 7.
    s = quor_file_open(path, 6, 0);
    if (!CHECK(s != NULL)) return;
    CHECK_INT(quor_stream_size(s), 7);
    CHECK_INT(quor_stream_read(s, text, 16), 7);
    CHECK_TEXT(text, "payload");
    CHECK_INT(quor_stream_write(s, "x", 1), 0); /* opened read-only */
    CHECK(quor_stream_set_data_offsets(s, 0, 3));
    // Data offsets are given relative to the base but reported as file positions: 0 + 6 = 6.
    CHECK_INT(quor_stream_data_start(s), 6);          /* file positions */
    CHECK(quor_file_path(s, text, sizeof text) == 0); /* the path does not fit 16 bytes */
    CHECK_ERROR(QUOR_ERROR_INSUFFICIENT_BUFFER);
    CHECK_TEXT(text, "");
    {
        char whole[512];
        size_t length = strlen(path);
        CHECK(!quor_file_path(s, whole, length)); /* no room for the terminator */
        // The path's length plus one byte for the terminator is the smallest buffer that succeeds.
        CHECK(quor_file_path(s, whole, length + 1));
        CHECK_TEXT(whole, path);
    }
    quor_stream_release(&s);
    // Reopened with base 0 and 1 as the last argument, the write goes to file position 0 and
    // overwrites 'H' in place, so the file keeps its 13 bytes.
    s = quor_file_open(path, 0, 1);
    if (!CHECK(s != NULL)) return;
    CHECK_INT(quor_stream_write(s, "h", 1), 1);
    quor_stream_release(&s);
    CHECK_INT(read_file(path, text, sizeof text), 13);
    CHECK(memcmp(text, "hEADERpayload", 13) == 0);
}

static void memory_from_resource(const char* dir) {
    static const char wave[] = "RIFF-like bytes of a resource";
    char path[512], back[sizeof wave] = {0};
    const char* names[2];
    void* module;
    size_t n;
    join_path(path, sizeof path, dir, "sounds.dll");
    // The loop below expects the resource written here to open both by its name "TONE" and by its
    // number 7 through QUOR_RESOURCE_ID.
    if (!CHECK(fixture_write_wave_module(path, "TONE", 7, wave, sizeof wave))) return;
    module = quor_memory_load_module(path);
    if (!CHECK(module != NULL)) return;
    names[0] = "TONE";
    names[1] = QUOR_RESOURCE_ID(7);
    for (n = 0; n < 2; ++n) {
        quor_stream* s = quor_memory_open_resource(module, names[n]);
        if (!CHECK(s != NULL)) continue;
        CHECK_INT(quor_stream_type(s), QUOR_STREAM_RESOURCE);
        // sizeof wave counts the string's terminator, so the resource's size includes it.
        CHECK_INT(quor_stream_size(s), sizeof wave);
        CHECK_INT(quor_stream_read(s, back, sizeof back), sizeof wave);
        CHECK_BYTES(back, wave, sizeof wave);
        quor_stream_release(&s);
    }
    // The last error is cleared first so that the check below sees only what the failed open sets.
    quor_set_last_error(0);
    CHECK(quor_memory_open_resource(module, "MISSING") == NULL);
    CHECK_ERROR(QUOR_ERROR_OPEN_FAILED);
    CHECK(quor_memory_free_module(module));
}

const test_case stream_cases[] = {
    {"stream_positions", positions},
    {"stream_data_window", data_window},
    {"stream_lines", lines},
    {"stream_copies_and_references", copies_and_references},
    {"memory_holds_its_own_copy", memory_holds_its_own_copy},
    {"file_with_base_offset", file_with_base_offset},
    {"memory_from_resource", memory_from_resource},
};
const size_t stream_case_count = sizeof stream_cases / sizeof stream_cases[0];

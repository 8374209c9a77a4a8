// SPDX-License-Identifier: MIT
/* RIFF files through the C interface: nested lists written and walked, and
   what a RIFF object holds of its stream. */
#include <string.h>

#include <quor_c.h>

#include "check.h"
#include "tests.h"

/* RIFF AVI { avih(5 bytes), LIST hdrl { strh(3 bytes) }, idx1(4 bytes) }
   into a new memory stream. */
static quor_stream* nested_file(void) {
    quor_stream* s = quor_memory_create();
    quor_riff* riff = quor_riff_create(s, quor_riff_fourcc("AVI "));
    int ok = riff != NULL;
    ok = ok && quor_riff_write_chunk(riff, quor_riff_fourcc("avih"), "12345", 5);
    ok = ok && quor_riff_write_list(riff, quor_riff_fourcc("hdrl"));
    ok = ok && quor_riff_descend(riff) && quor_riff_level(riff) == 1;
    ok = ok && quor_riff_write_chunk(riff, quor_riff_fourcc("strh"), "abc", 3);
    ok = ok && quor_riff_ascend(riff) && quor_riff_level(riff) == 0;
    ok = ok && quor_riff_write_chunk(riff, quor_riff_fourcc("idx1"), "0000", 4);
    CHECK(ok);
    quor_riff_close(&riff);
    return s;
}

static void nested_lists(const char* dir) {
    quor_chunk_info info, level;
    quor_sub_chunk sub;
    char id[5], data[8] = {0};
    quor_stream* s = nested_file();
    quor_riff* riff;
    (void)dir;
    /* 12 + (8 + 5) + (12 + 8 + 3) + (8 + 4): no pad bytes after odd sizes. */
    CHECK_INT(quor_stream_size(s), 60);
    CHECK(quor_stream_seek(s, 0, QUOR_SEEK_SET));
    riff = quor_riff_open(s, &info);
    if (!CHECK(riff != NULL)) {
        quor_stream_release(&s);
        return;
    }
    CHECK_INT(info.size, 52);
    CHECK_INT(quor_riff_read_sub_chunk(riff, data, 5), 5);
    CHECK_TEXT(data, "12345");
    CHECK(quor_riff_next(riff));
    CHECK(quor_riff_current(riff, NULL, &sub));
    CHECK_TEXT(quor_riff_fourcc_text(sub.id, id), "LIST");
    CHECK_INT(sub.size, 4 + 8 + 3);
    CHECK(quor_riff_descend(riff));
    CHECK_INT(quor_riff_level(riff), 1);
    CHECK(quor_riff_current(riff, &level, &sub));
    CHECK_TEXT(quor_riff_fourcc_text(level.form_type, id), "hdrl");
    CHECK_TEXT(quor_riff_fourcc_text(sub.id, id), "strh");
    memset(data, 0, sizeof data);
    CHECK_INT(quor_riff_read(riff, data, 3), 3); /* the stream is at the chunk's data */
    CHECK_TEXT(data, "abc");
    CHECK(!quor_riff_next(riff)); /* the list's exact end */
    CHECK(quor_riff_ascend(riff));
    CHECK(quor_riff_current(riff, NULL, &sub));
    CHECK_TEXT(quor_riff_fourcc_text(sub.id, id), "LIST");
    CHECK(quor_riff_next(riff));
    CHECK(quor_riff_current(riff, NULL, &sub));
    CHECK_TEXT(quor_riff_fourcc_text(sub.id, id), "idx1");
    CHECK_INT(sub.size, 4);
    CHECK(!quor_riff_next(riff)); /* the RIFF's exact end */
    /* Back to a header by its offset, and to the level's beginning. */
    CHECK(quor_riff_seek_to_offset(riff, 25));
    CHECK(quor_riff_current(riff, NULL, &sub));
    CHECK_TEXT(quor_riff_fourcc_text(sub.id, id), "LIST");
    CHECK(!quor_riff_seek_to_offset(riff, 500));
    CHECK_ERROR(QUOR_ERR_RIFF_OUT_OF_BOUNDS);
    CHECK(quor_riff_first(riff));
    CHECK(quor_riff_current(riff, NULL, &sub));
    CHECK_TEXT(quor_riff_fourcc_text(sub.id, id), "avih");
    CHECK(!quor_riff_previous(riff));
    CHECK_ERROR(QUOR_ERR_RIFF_OUT_OF_BOUNDS);
    /* A search that fails leaves the cursor where it was. */
    CHECK(!quor_riff_seek_to_chunk(riff, quor_riff_fourcc("none"), 1, 1));
    CHECK_ERROR(QUOR_ERR_RIFF_CHUNK_READ);
    CHECK(quor_riff_current(riff, NULL, &sub));
    CHECK_TEXT(quor_riff_fourcc_text(sub.id, id), "avih");
    quor_riff_close(&riff);
    quor_stream_release(&s);
}

/* A RIFF object holds one reference on its stream until it is closed, so the
   stream outlives its creator's release. */
static void riff_holds_its_stream(const char* dir) {
    quor_stream* s = nested_file();
    quor_riff* riff;
    (void)dir;
    quor_stream_seek(s, 0, QUOR_SEEK_SET);
    riff = quor_riff_open(s, NULL);
    if (!CHECK(riff != NULL)) {
        quor_stream_release(&s);
        return;
    }
    CHECK(quor_riff_stream(riff) == s);
    CHECK_INT(quor_stream_references(s), 2);
    quor_stream_release(&s);
    CHECK_INT(quor_stream_references(quor_riff_stream(riff)), 1);
    CHECK(quor_riff_seek_to_chunk(riff, quor_riff_fourcc("idx1"), 0, 1));
    quor_riff_close(&riff); /* the stream goes with it; a leak would show */
    CHECK(riff == NULL);
}

static void fourcc_codes(const char* dir) {
    static const struct {
        const char* text;
        uint32_t code;
        const char* back;
    } cases[] = {
        {"RIFF", 0x46464952u, "RIFF"}, {"fmt", 0x20746D66u, "fmt "},      {"", 0x20202020u, "    "},
        {NULL, 0x20202020u, "    "},   {"datafile", 0x61746164u, "data"},
    };
    size_t c;
    char text[5];
    (void)dir;
    for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        CHECK_INT(quor_riff_fourcc(cases[c].text), cases[c].code);
        CHECK_TEXT(quor_riff_fourcc_text(cases[c].code, text), cases[c].back);
    }
    CHECK(quor_riff_fourcc_text(1, NULL) == NULL);
}

const test_case riff_cases[] = {
    {"riff_nested_lists", nested_lists},
    {"riff_holds_its_stream", riff_holds_its_stream},
    {"riff_fourcc_codes", fourcc_codes},
};
const size_t riff_case_count = sizeof riff_cases / sizeof riff_cases[0];

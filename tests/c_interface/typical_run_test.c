// SPDX-License-Identifier: MIT
/* The host's typical run through the C interface: a WAV file written into a
   memory stream, served from a loopback server and downloaded into a file
   stream, opened as RIFF and read with a looping window, then the log, the
   registry, the paths and the probe. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <quor_c.h>

#include "check.h"
#include "fixtures.h"
#include "tests.h"
#include "wave.h"

/* The whole WAV file, written into a memory stream and read back out. */
static unsigned char* wave_file_bytes(void) {
    unsigned char* bytes = (unsigned char*)malloc(WAVE_FILE_BYTES);
    quor_stream* memory = quor_memory_create();
    if (!CHECK(bytes != NULL && memory != NULL) || !CHECK(write_wave(memory))) {
        quor_stream_release(&memory);
        free(bytes);
        return NULL;
    }
    CHECK_INT(quor_stream_type(memory), QUOR_STREAM_MEMORY);
    CHECK_INT(quor_stream_size(memory), WAVE_FILE_BYTES);
    CHECK(quor_stream_seek(memory, 0, QUOR_SEEK_SET));
    CHECK_INT(quor_stream_read(memory, bytes, WAVE_FILE_BYTES), WAVE_FILE_BYTES);
    quor_stream_release(&memory);
    CHECK(memory == NULL);
    return bytes;
}

/* Downloads `url` into `local` through `session`, polling as a host does;
   the file stream with the ended download still attached, or NULL. */
static quor_stream* download(quor_session* session, const char* url, const char* local) {
    uint32_t start = quor_log_ticks();
    uint32_t got = 0, total = 0;
    quor_stream* file = quor_file_new();
    quor_download_failure failure;
    if (!CHECK(file != NULL) || !CHECK(quor_download_start_with(file, session, url, local, QUOR_DOWNLOAD_FULL_SPEED))) {
        quor_stream_release(&file);
        return NULL;
    }
    CHECK_INT(quor_stream_references(file), 2); /* the caller's and the download's */
    while (quor_download_is_running(file)) {
        if (quor_download_amounts(file, &got, &total)) {
            CHECK(got <= WAVE_FILE_BYTES);
            CHECK(total == 0 || total == WAVE_FILE_BYTES);
        }
        if (!CHECK(quor_log_ticks() - start < 60000u)) break;
        pause_ms(5);
    }
    if (CHECK(quor_download_get_failure(file, &failure))) {
        CHECK_INT(failure.kind, QUOR_DOWNLOAD_OK);
        CHECK_INT(failure.received, WAVE_FILE_BYTES);
    }
    return file;
}

static void wave_is_read_back(quor_stream* file) {
    quor_chunk_info info, level;
    quor_sub_chunk sub;
    unsigned char format[16], expected_format[16];
    char id[5];
    unsigned char* looped;
    long i, mismatches = 0;
    const int32_t loop_bytes = 3 * WAVE_DATA_BYTES + 17;
    quor_riff* riff = quor_riff_open(file, &info);
    if (!CHECK(riff != NULL)) return;
    CHECK_INT(quor_stream_references(file), 3); /* and now the RIFF's */
    CHECK_TEXT(quor_riff_fourcc_text(info.id, id), "RIFF");
    CHECK_TEXT(quor_riff_fourcc_text(info.form_type, id), "WAVE");
    CHECK_INT(info.size, WAVE_FILE_BYTES - 8);
    CHECK_INT(quor_riff_level(riff), 0);

    /* The chunks in file order, then the level's end. */
    CHECK(quor_riff_current(riff, &level, &sub));
    CHECK_TEXT(quor_riff_fourcc_text(sub.id, id), "fmt ");
    CHECK_INT(sub.size, 16);
    CHECK(quor_riff_next(riff));
    CHECK(quor_riff_current(riff, NULL, &sub));
    CHECK_TEXT(quor_riff_fourcc_text(sub.id, id), "data");
    CHECK_INT(sub.size, WAVE_DATA_BYTES);
    CHECK(!quor_riff_next(riff));
    CHECK(quor_riff_previous(riff));
    CHECK(quor_riff_current(riff, NULL, &sub));
    CHECK_TEXT(quor_riff_fourcc_text(sub.id, id), "fmt ");

    /* The format chunk by search, read whole. */
    wave_format(expected_format);
    CHECK(quor_riff_seek_to_chunk(riff, quor_riff_fourcc("fmt"), 0, 1));
    CHECK_INT(quor_riff_read_sub_chunk(riff, format, sizeof format), 16);
    CHECK_BYTES(format, expected_format, 16);

    /* The samples: the search leaves the stream at them; a looping window
       over them reads them round and round. */
    CHECK(quor_riff_seek_to_chunk(riff, quor_riff_fourcc("data"), 1, 1));
    CHECK_INT(quor_stream_tell(file), WAVE_DATA_OFFSET);
    CHECK(quor_stream_set_data_offsets(file, WAVE_DATA_OFFSET, WAVE_FILE_BYTES));
    CHECK_INT(quor_stream_data_size(file), WAVE_DATA_BYTES);
    quor_stream_set_data_mode(file, 1);
    CHECK(quor_stream_seek_to_data(file, 0));
    looped = (unsigned char*)malloc((size_t)loop_bytes);
    if (CHECK(looped != NULL)) {
        CHECK_INT(quor_stream_read_data(file, looped, loop_bytes), loop_bytes);
        for (i = 0; i < loop_bytes; ++i) mismatches += looped[i] != wave_byte(i % WAVE_DATA_BYTES);
        CHECK_INT(mismatches, 0);
        free(looped);
    }
    quor_riff_close(&riff);
    CHECK(riff == NULL);
    CHECK_INT(quor_stream_references(file), 2);
}

static void log_is_written(const char* dir, uint32_t start, uint32_t end) {
    char path[512], text[4096];
    long length;
    int lines = 0;
    const char* at;
    join_path(path, sizeof path, dir, "host.log");
    quor_log_init(path);
    quor_log_line("typical run");
    quor_log_format("%d bytes from %s", WAVE_FILE_BYTES, "the server");
    quor_log_time("download", start, end);
    quor_log_memory();
    quor_log_deinit();
    quor_log_line("after the end"); /* dropped */
    length = read_file(path, text, sizeof text - 1);
    if (!CHECK(length > 0)) return;
    text[length] = '\0';
    for (at = text; (at = strstr(at, "\r\n")) != NULL; at += 2) ++lines;
    CHECK_INT(lines, 7); /* three lines and the memory report's four */
    CHECK(strstr(text, " : typical run\r\n") != NULL);
    CHECK(strstr(text, " : 8046 bytes from the server\r\n") != NULL);
    CHECK(strstr(text, " : time for download: ") != NULL);
    CHECK(strstr(text, "after the end") == NULL);
}

/* The run's figures kept under a key of the test's own, and read back. */
static void registry_keeps_figures(void) {
    char name[64];
    quor_regkey* root = quor_regkey_root(QUOR_HKEY_CURRENT_USER);
    quor_regkey* key;
    quor_regkey* parent;
    snprintf(name, sizeof name, "Software\\quor-c-tests\\run-%lx", run_number());
    key = quor_regkey_create(root, name);
    if (CHECK(key != NULL)) {
        CHECK(quor_regkey_set_number(key, "bytes", WAVE_FILE_BYTES));
        CHECK(quor_regkey_set_string(key, "file", "tone.wav"));
        CHECK_INT(quor_regkey_get_number(key, "bytes"), WAVE_FILE_BYTES);
        CHECK_TEXT(quor_regkey_get_string(key, "file"), "tone.wav");
        quor_regkey_release(&key);
    }
    parent = quor_regkey_open(root, "Software\\quor-c-tests");
    if (CHECK(parent != NULL)) {
        CHECK(quor_regkey_delete_sub_key(parent, name + strlen("Software\\quor-c-tests\\")));
        quor_regkey_release(&parent);
    }
    quor_regkey_release(&root);
}

static void typical_run(const char* dir) {
    char url[256], local[512];
    unsigned char* served = wave_file_bytes();
    unsigned char* kept;
    quor_session* session;
    quor_stream* file;
    char relative[64], absolute[64];
    uint32_t start, end;
    if (served == NULL) return;
    if (!CHECK(fixture_serve("/tone.wav", served, WAVE_FILE_BYTES, url, sizeof url))) {
        free(served);
        return;
    }
    session = quor_session_open("quor-c-tests/1.0", QUOR_INTERNET_DIRECT, NULL, NULL);
    CHECK(session != NULL && quor_session_is_open(session));
    CHECK(quor_session_client_version(session) >= QUOR_CLIENT_VERSION_10);
    CHECK(quor_session_client_version(session) <= QUOR_CLIENT_VERSION_OTHER);
    join_path(local, sizeof local, dir, "tone.wav");
    start = quor_log_ticks();
    file = download(session, url, local);
    end = quor_log_ticks();
    if (file != NULL) {
        char path[512];
        CHECK(quor_download_succeeded(file));
        CHECK(quor_download_complete(file, 0)); /* kept, reopened read-only */
        CHECK(quor_stream_is_open(file));
        CHECK_INT(quor_stream_write_mode(file), 0);
        CHECK_INT(quor_stream_size(file), WAVE_FILE_BYTES);
        CHECK(quor_file_path(file, path, sizeof path));
        CHECK_TEXT(path, local);
        wave_is_read_back(file);
        /* Only the download's reference would be left: the stream ends,
           closing its file. */
        CHECK(fixture_file_is_open(local));
        quor_stream_release(&file);
        CHECK(file == NULL);
        CHECK(!fixture_file_is_open(local));
    }
    /* The host's own hold on the session's lock, which closing takes too. */
    quor_session_lock(session);
    quor_session_lock(session);
    quor_session_unlock(session);
    quor_session_unlock(session);
    quor_session_close(&session);
    CHECK(session == NULL);
    fixture_stop_serving();
    kept = (unsigned char*)malloc(WAVE_FILE_BYTES + 1);
    if (CHECK(kept != NULL)) {
        CHECK_INT(read_file(local, kept, WAVE_FILE_BYTES + 1), WAVE_FILE_BYTES);
        CHECK_BYTES(kept, served, WAVE_FILE_BYTES);
        free(kept);
    }
    free(served);

    log_is_written(dir, start, end);
    registry_keeps_figures();
    CHECK(quor_path_to_relative("C:\\quor\\logs\\host.log", "C:\\quor\\media\\tone.wav", relative, sizeof relative));
    CHECK_TEXT(relative, "\\..\\media\\tone.wav");
    CHECK(quor_path_to_absolute("C:\\quor\\logs\\host.log", relative, absolute, sizeof absolute));
    CHECK_TEXT(absolute, "C:\\quor\\media\\tone.wav");
    CHECK(quor_probe_supports_wma() == 0 || quor_probe_supports_wma() == 1);
}

const test_case typical_run_cases[] = {{"typical_run", typical_run}};
const size_t typical_run_case_count = sizeof typical_run_cases / sizeof typical_run_cases[0];

// SPDX-License-Identifier: MIT
/* What the C interface refuses, and how: NULL handles, bad sizes and
   values, missing files, damaged RIFF files and failed downloads. Each is a
   failure result with its reason, never a crash. */
#include <stdio.h>
#include <string.h>

#include <quor_c.h>

#include "check.h"
#include "fixtures.h"
#include "tests.h"

/* One call with a NULL handle, its failure result and its reason. */
typedef struct null_call {
    // The text that names the call in a failure message.
    const char* name;
    // Makes the call with a NULL handle. A call that returns a pointer is turned into 1 for
    // non-NULL and 0 for NULL.
    long long (*call)(void);
    // The expected result: -1 for calls that answer with a count, size, level or version, and 0
    // for the others, including every pointer-returning call.
    long long result;
} null_call;

// The buffer handed to calls that need one, so that only the handle is missing.
static char g_buffer[16];
// The target for both outputs of quor_download_amounts.
static uint32_t g_number;

static long long read_null(void) { return quor_stream_read(NULL, g_buffer, 4); }
static long long write_null(void) { return quor_stream_write(NULL, g_buffer, 4); }
static long long seek_null(void) { return quor_stream_seek(NULL, 0, QUOR_SEEK_SET); }
static long long tell_null(void) { return quor_stream_tell(NULL); }
static long long size_null(void) { return quor_stream_size(NULL); }
static long long type_null(void) { return quor_stream_type(NULL); }
static long long is_open_null(void) { return quor_stream_is_open(NULL); }
static long long offsets_null(void) { return quor_stream_set_data_offsets(NULL, 0, 4); }
static long long data_start_null(void) { return quor_stream_data_start(NULL); }
static long long seek_data_null(void) { return quor_stream_seek_to_data(NULL, 0); }
static long long read_data_null(void) { return quor_stream_read_data(NULL, g_buffer, 4); }
static long long write_data_null(void) { return quor_stream_write_data(NULL, g_buffer, 4, 1); }
static long long line_null(void) { return quor_stream_read_line(NULL, g_buffer, 4); }
// Comparing with NULL turns the returned pointer into 0 or 1 for the table.
static long long copy_null(void) { return quor_stream_copy(NULL) != NULL; }
static long long references_null(void) { return quor_stream_references(NULL); }
static long long add_reference_null(void) { return quor_stream_add_reference(NULL); }
static long long file_path_null(void) { return quor_file_path(NULL, g_buffer, sizeof g_buffer); }
static long long resource_null(void) { return quor_memory_open_resource(NULL, "TONE") != NULL; }
static long long riff_open_null(void) { return quor_riff_open(NULL, NULL) != NULL; }
static long long riff_create_null(void) { return quor_riff_create(NULL, 0) != NULL; }
static long long riff_current_null(void) { return quor_riff_current(NULL, NULL, NULL); }
static long long riff_level_null(void) { return quor_riff_level(NULL); }
static long long riff_stream_null(void) { return quor_riff_stream(NULL) != NULL; }
static long long riff_next_null(void) { return quor_riff_next(NULL); }
static long long riff_read_null(void) { return quor_riff_read_sub_chunk(NULL, g_buffer, 4); }
static long long riff_seek_null(void) { return quor_riff_seek_to_chunk(NULL, 0, 0, 0); }
static long long riff_descend_null(void) { return quor_riff_descend(NULL); }
static long long riff_write_null(void) { return quor_riff_write_chunk(NULL, 0, g_buffer, 4); }
static long long riff_count_null(void) { return quor_riff_stream_data_count(NULL); }
static long long session_open_null(void) { return quor_session_is_open(NULL); }
static long long client_version_null(void) { return quor_session_client_version(NULL); }
static long long download_null_file(void) { return quor_download_is_running(NULL); }
static long long amounts_null(void) { return quor_download_amounts(NULL, &g_number, &g_number); }
static long long succeeded_null(void) { return quor_download_succeeded(NULL); }
static long long complete_null(void) { return quor_download_complete(NULL, 1); }
static long long regkey_open_null(void) { return quor_regkey_open(NULL, "Software") != NULL; }
static long long regkey_string_null(void) { return quor_regkey_get_string(NULL, "x") != NULL; }
static long long regkey_number_null(void) { return quor_regkey_get_number(NULL, "x"); }
static long long regkey_set_null(void) { return quor_regkey_set_number(NULL, "x", 1); }
static long long regkey_enum_null(void) { return quor_regkey_enum_values(NULL, 0, g_buffer, sizeof g_buffer); }
static long long regkey_tree_null(void) { return quor_regkey_delete_tree(NULL); }
static long long free_module_null(void) { return quor_memory_free_module(NULL); }

// Each entry pairs a call with its expected failure result. null_handles also expects
// QUOR_ERROR_INVALID_HANDLE as the reason for every entry.
static const null_call null_calls[] = {
    {"stream_read", read_null, 0},
    {"stream_write", write_null, 0},
    {"stream_seek", seek_null, 0},
    {"stream_tell", tell_null, -1},
    {"stream_size", size_null, -1},
    {"stream_type", type_null, -1},
    {"stream_is_open", is_open_null, 0},
    {"stream_set_data_offsets", offsets_null, 0},
    {"stream_data_start", data_start_null, -1},
    {"stream_seek_to_data", seek_data_null, 0},
    {"stream_read_data", read_data_null, 0},
    {"stream_write_data", write_data_null, -1},
    {"stream_read_line", line_null, 0},
    {"stream_copy", copy_null, 0},
    {"stream_references", references_null, -1},
    {"stream_add_reference", add_reference_null, 0},
    {"file_path", file_path_null, 0},
    {"memory_open_resource", resource_null, 0},
    {"riff_open", riff_open_null, 0},
    {"riff_create", riff_create_null, 0},
    {"riff_current", riff_current_null, 0},
    {"riff_level", riff_level_null, -1},
    {"riff_stream", riff_stream_null, 0},
    {"riff_next", riff_next_null, 0},
    {"riff_read_sub_chunk", riff_read_null, -1},
    {"riff_seek_to_chunk", riff_seek_null, 0},
    {"riff_descend", riff_descend_null, 0},
    {"riff_write_chunk", riff_write_null, 0},
    {"riff_stream_data_count", riff_count_null, -1},
    {"session_is_open", session_open_null, 0},
    {"session_client_version", client_version_null, -1},
    {"download_is_running", download_null_file, 0},
    {"download_amounts", amounts_null, 0},
    {"download_succeeded", succeeded_null, 0},
    {"download_complete", complete_null, 0},
    {"regkey_open", regkey_open_null, 0},
    {"regkey_get_string", regkey_string_null, 0},
    {"regkey_get_number", regkey_number_null, 0},
    {"regkey_set_number", regkey_set_null, 0},
    {"regkey_enum_values", regkey_enum_null, 0},
    {"regkey_delete_tree", regkey_tree_null, 0},
    {"memory_free_module", free_module_null, 0},
};

static void null_handles(const char* dir) {
    size_t c;
    quor_stream* none = NULL;
    quor_riff* no_riff = NULL;
    quor_session* no_session = NULL;
    quor_regkey* no_key = NULL;
    (void)dir;
    for (c = 0; c < sizeof null_calls / sizeof null_calls[0]; ++c) {
        // Clearing the value first means a matching reason can only have come from this call.
        quor_set_last_error(0);
        // The reason is checked only when the result matched, so a wrong result gives one report,
        // not two.
        if (!check_int(null_calls[c].call(), null_calls[c].result, null_calls[c].name, __FILE__, __LINE__)) continue;
        check_int(quor_last_error(), QUOR_ERROR_INVALID_HANDLE, null_calls[c].name, __FILE__, __LINE__);
    }
    /* The releases take NULL pointers and NULL handles alike. */
    quor_stream_release(NULL);
    // This passes a pointer to a NULL handle, where the call above passed NULL itself. These lines
    // pass simply by returning.
    quor_stream_release(&none);
    quor_riff_close(NULL);
    quor_riff_close(&no_riff);
    quor_session_close(NULL);
    quor_session_close(&no_session);
    quor_regkey_release(NULL);
    quor_regkey_release(&no_key);
    quor_stream_close(NULL);
    // These calls return nothing, so the test asks only that a NULL handle is taken without a
    // crash.
    quor_stream_set_data_mode(NULL, 1);
    quor_stream_set_write_mode(NULL, 1);
}

static void bad_sizes_and_values(const char* dir) {
    char text[8];
    char tiny[4];
    quor_stream* s = quor_memory_create();
    (void)dir;
    if (!CHECK(s != NULL)) return;
    // Ten bytes give the stream a known size, which must still be 10 after every refused call
    // below.
    CHECK_INT(quor_stream_write(s, "0123456789", 10), 10);
    /* Counts below 0, and buffers missing for a count. */
    CHECK_INT(quor_stream_read(s, text, -1), 0);
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    CHECK_INT(quor_stream_read(s, NULL, 4), 0);
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    CHECK_INT(quor_stream_write(s, NULL, 4), 0);
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    // Unlike the plain read and write, write_data fails with -1 instead of 0.
    CHECK_INT(quor_stream_write_data(s, NULL, 4, 1), -1);
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    CHECK_INT(quor_stream_read_data(s, text, -5), 0);
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    CHECK_INT(quor_stream_read_line(s, text, 0), 0);
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    // An origin of 7 is expected to be refused with 0 and a parameter reason.
    CHECK_INT(quor_stream_seek(s, 0, 7), 0);
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    CHECK_INT(quor_stream_size(s), 10); /* nothing changed */
    /* Memory streams over no bytes, or more than a stream can address. */
    CHECK(quor_memory_open(NULL, 4) == NULL);
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    // A zero length is refused just as NULL bytes are.
    CHECK(quor_memory_open(text, 0) == NULL);
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    CHECK(quor_memory_open(text, 0x80000000u) == NULL);
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    /* Answers that do not fit the caller's buffer: refused, the buffer
       emptied and nothing written past it. */
    memset(text, 'x', sizeof text);
    // The file name needs more than the four bytes of tiny, so the call fails and leaves tiny as
    // an empty string.
    CHECK(!quor_path_file_name("C:\\dir\\a-long-name.txt", tiny, sizeof tiny));
    CHECK_ERROR(QUOR_ERROR_INSUFFICIENT_BUFFER);
    CHECK_TEXT(tiny, "");
    CHECK(!quor_path_directory("C:\\dir\\f.txt", text, 0));
    CHECK_ERROR(QUOR_ERROR_INSUFFICIENT_BUFFER);
    // With a size of 0 not even a terminator fits, so text keeps the 'x' put there above.
    CHECK_INT(text[0], 'x');
    CHECK(!quor_path_file_name(NULL, tiny, sizeof tiny));
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    // A NULL output buffer with a non-zero size counts as a bad parameter, not as a buffer that is
    // too small.
    CHECK(!quor_path_to_relative("C:\\a\\b.txt", "C:\\a\\c.txt", NULL, 10));
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    /* Unknown registry roots. */
    CHECK(quor_regkey_root(0) == NULL);
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    CHECK(quor_regkey_root(0x80000004u) == NULL);
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    /* A RIFF chunk of NULL data with a length. */
    {
        quor_stream* out = quor_memory_create();
        // Creating the riff writes the 12-byte header with form type WAVE, which is the size
        // checked below.
        quor_riff* riff = quor_riff_create(out, quor_riff_fourcc("WAVE"));
        if (CHECK(riff != NULL)) {
            CHECK(!quor_riff_write_chunk(riff, quor_riff_fourcc("data"), NULL, 4));
            CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
            // A negative length is refused too. For this call only the size of out is checked, not
            // the reason.
            CHECK(!quor_riff_write_chunk(riff, quor_riff_fourcc("data"), text, -1));
            CHECK_INT(quor_stream_size(out), 12); /* nothing appended */
        }
        // The riff is closed before its stream is released. Both calls take pointers to NULL
        // handles, so the same cleanup works when creation failed.
        quor_riff_close(&riff);
        quor_stream_release(&out);
    }
    quor_stream_release(&s);
}

/* A file that cannot be opened: NULL with a reason (the system's, where the
   runtime gives one, as on Windows). */
static void missing_files(const char* dir) {
    char path[512], folder[512];
    join_path(path, sizeof path, dir, "missing.wav");
    // Cleared so that a non-zero value afterwards must come from the failed open. That value is
    // the system's own, so it is not compared with a fixed one.
    quor_set_last_error(0);
    CHECK(quor_file_open(path, 0, 0) == NULL);
    CHECK(quor_last_error() != 0);
    quor_set_last_error(0);
    // The case's own directory exists but is not a file, so opening it fails too.
    CHECK(quor_file_open(dir, 0, 0) == NULL); /* a directory */
    CHECK(quor_last_error() != 0);
    CHECK(quor_file_open(NULL, 0, 0) == NULL);
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    // A second argument of -1 is refused with a parameter reason, on the same missing path.
    CHECK(quor_file_open(path, -1, 0) == NULL);
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    // The inner call writes dir/no-such-folder into folder and returns it, and that becomes the
    // directory for new.wav. no-such-folder is never created.
    join_path(path, sizeof path, join_path(folder, sizeof folder, dir, "no-such-folder"), "new.wav");
    quor_set_last_error(0);
    // Creating the file fails because its parent directory does not exist.
    CHECK(quor_file_create(path) == NULL);
    CHECK(quor_last_error() != 0);
    CHECK(!quor_path_exists(path));
    CHECK(quor_path_exists(dir));
    quor_set_last_error(0);
    // The same nonexistent path is given to quor_memory_load_module.
    CHECK(quor_memory_load_module(path) == NULL);
    CHECK(quor_last_error() != 0);
}

/* RIFF files that cannot be opened, each with its reason. */
static void damaged_riff_files(const char* dir) {
    // The first case starts with RIFX rather than RIFF. The second stops after 6 bytes, short of a
    // 12-byte header. The third has a full header but no chunk after it.
    static const struct {
        const char* name;
        const char* bytes;
        uint32_t length;
        uint32_t reason;
    } cases[] = {
        {"not a RIFF", "RIFX\x04\x00\x00\x00WAVE", 12, QUOR_ERR_RIFF_NOT_RIFF},
        {"shorter than a header", "RIFF\x04\x00", 6, QUOR_ERROR_OPEN_FAILED},
        {"no first chunk", "RIFF\x04\x00\x00\x00WAVE", 12, QUOR_ERR_RIFF_CHUNK_READ},
    };
    size_t c;
    quor_stream* closed;
    quor_stream* read_only;
    (void)dir;
    for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        // The new stream starts with one reference, held here, which the reference check below
        // counts.
        quor_stream* s = quor_memory_open(cases[c].bytes, cases[c].length);
        if (!CHECK(s != NULL)) continue;
        quor_set_last_error(0);
        CHECK(quor_riff_open(s, NULL) == NULL);
        check_int(quor_last_error(), cases[c].reason, cases[c].name, __FILE__, __LINE__);
        /* A failed open holds no reference. */
        check_int(quor_stream_references(s), 1, cases[c].name, __FILE__, __LINE__);
        quor_stream_release(&s);
    }
    // A file stream that has never been opened, so there is nothing to read from it.
    closed = quor_file_new();
    CHECK(quor_riff_open(closed, NULL) == NULL);
    CHECK_ERROR(QUOR_ERR_STREAM_NOT_READY);
    // A four-byte memory stream that must refuse having a RIFF header created on it. The count
    // after shows the failed create kept no reference.
    read_only = quor_memory_open("RIFF", 4);
    CHECK(quor_riff_create(read_only, quor_riff_fourcc("WAVE")) == NULL);
    CHECK_ERROR(QUOR_ERR_STREAM_NOT_READY);
    CHECK_INT(quor_stream_references(read_only), 1);
    quor_stream_release(&closed);
    quor_stream_release(&read_only);
}

/* Downloads that cannot start or do not succeed. */
static void failed_downloads(const char* dir) {
    char url[256], missing_url[300], local[512], path[16];
    quor_session* session = quor_session_open("quor-c-tests/1.0", QUOR_INTERNET_DIRECT, NULL, NULL);
    quor_stream* file = quor_file_new();
    quor_stream* memory = quor_memory_create();
    uint32_t start;
    // The checks run in order and stop at the first failure, so the server starts only once a
    // session and a file stream exist.
    if (!CHECK(session != NULL) || !CHECK(file != NULL) ||
        !CHECK(fixture_serve("/tone.wav", "RIFF", 4, url, sizeof url))) {
        // Cleanup releases all three handles whichever check failed, since the releases accept
        // handles that are NULL.
        quor_stream_release(&file);
        quor_stream_release(&memory);
        quor_session_close(&session);
        return;
    }
    // Nothing is ever written at this path; it only serves as the target of the failing download.
    join_path(local, sizeof local, dir, "missing.wav");
    /* Without a download, the download calls say so. */
    CHECK(!quor_download_succeeded(file));
    CHECK_ERROR(QUOR_ERR_NO_DOWNLOAD);
    CHECK(!quor_download_complete(file, 0));
    CHECK_ERROR(QUOR_ERR_NO_DOWNLOAD);
    // Asked with no outputs and no download, the call answers 0. Its reason is not checked here.
    CHECK(!quor_download_amounts(file, NULL, NULL));
    /* Only a file stream downloads, only into a path, only on a session. */
    CHECK(!quor_download_start(memory, session, url, local));
    CHECK_ERROR(QUOR_ERROR_INVALID_HANDLE);
    CHECK(!quor_download_start(file, session, NULL, local));
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    CHECK(!quor_download_start(file, NULL, url, local));
    CHECK_ERROR(QUOR_ERROR_INVALID_HANDLE);
    // A fourth argument of 0x4u is refused as a parameter, even though everything else is valid.
    CHECK(!quor_download_start_with(file, session, url, local, 0x4u));
    CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
    // A memory stream has no file path, so asking for one is a wrong-handle error.
    CHECK(!quor_file_path(memory, path, sizeof path));
    CHECK_ERROR(QUOR_ERROR_INVALID_HANDLE);
    /* A URL the server does not have: the download starts, fails, and the
       partial file is deleted. */
    snprintf(missing_url, sizeof missing_url, "%s-missing", url);
    CHECK(quor_download_start(file, session, missing_url, local));
    start = quor_log_ticks();
    while (quor_download_is_running(file) && quor_log_ticks() - start < 60000u) pause_ms(5);
    CHECK(!quor_download_is_running(file));
    CHECK(!quor_download_succeeded(file));
    /* The download says why: the server's status, in words too. */
    {
        quor_download_failure failure;
        char words[128];
        // Zeroed so that any fields the call does not fill hold no leftover values.
        memset(&failure, 0, sizeof failure);
        CHECK(!quor_download_get_failure(file, NULL));
        CHECK_ERROR(QUOR_ERROR_INVALID_PARAMETER);
        if (CHECK(quor_download_get_failure(file, &failure))) {
            CHECK_INT(failure.kind, QUOR_DOWNLOAD_HTTP_STATUS);
            CHECK_INT(failure.http_status, 404);
            // The returned length must equal the length of the text written, so the text ends
            // where the count says.
            CHECK(quor_download_describe(&failure, words, sizeof words) == strlen(words));
            CHECK(strstr(words, "404") != NULL);
        }
        // With no failure to describe, nothing is written and 0 is returned.
        CHECK(quor_download_describe(NULL, words, sizeof words) == 0);
    }
    // Ending the failed download removes the partial file, which the next line confirms.
    CHECK(quor_download_complete(file, 1));
    CHECK(!quor_path_exists(local));
    CHECK(quor_file_path(file, path, sizeof path));
    CHECK_TEXT(path, ""); /* forgotten with the file */
    /* An open stream cannot take a download. */
    {
        quor_stream* open_file;
        // A file that is actually created and left open, at a new path in the case's directory.
        join_path(local, sizeof local, dir, "open.bin");
        open_file = quor_file_create(local);
        if (CHECK(open_file != NULL)) {
            CHECK(!quor_download_start(open_file, session, url, local));
            CHECK_ERROR(QUOR_ERR_STREAM_ALREADY_OPEN);
        }
        quor_stream_release(&open_file);
    }
    // Releasing a stream with an ended download must still free it and set file to NULL.
    quor_stream_release(&file); /* its ended download still attached */
    CHECK(file == NULL);
    quor_stream_release(&memory);
    quor_session_close(&session);
    // The server is stopped last, after every download has ended.
    fixture_stop_serving();
}

// main gathers this table with the other files' tables, and each name can be picked with the
// runner's filter argument.
const test_case failure_cases[] = {
    {"null_handles", null_handles},         {"bad_sizes_and_values", bad_sizes_and_values},
    {"missing_files", missing_files},       {"damaged_riff_files", damaged_riff_files},
    {"failed_downloads", failed_downloads},
};
// The count is computed from the array, so adding a case needs no other change.
const size_t failure_case_count = sizeof failure_cases / sizeof failure_cases[0];

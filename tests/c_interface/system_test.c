// SPDX-License-Identifier: MIT
/* The log, the registry, the path functions and the probe through the C
   interface. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <quor_c.h>
#include <quor_version.h>

#include "check.h"
#include "fixtures.h"
#include "tests.h"

/* The log file's text, or "" when there is none. */
static const char* log_text(const char* path, char* out, size_t size) {
    // Tests the log, registry, path, probe and version functions through the C interface, one case
    // each. log_text reads a file back into a buffer, leaving room for a terminator and giving an
    // empty text when the file is missing. The registry case first calls use_registry_in, so POSIX
    // runs keep their keys in the test directory, and at the end it deletes the test's tree. The
    // path case drives six functions from one table of inputs and answers. Off Windows, the probe
    // case builds a prefix under WINEPREFIX and changes its files between calls.
    long length = read_file(path, out, size - 1);
    out[length > 0 ? length : 0] = '\0';
    return out;
}

static void log_switch_and_texts(const char* dir) {
    char path[512], text[8192], long_text[3000];
    const char* line;
    join_path(path, sizeof path, dir, "switch.log");
    quor_log_init(path);
    CHECK_INT(quor_log_is_on(), 1);
    quor_log_on(0);
    CHECK_INT(quor_log_is_on(), 0);
    // This line is written while the log is off, so the search after deinit must not find it.
    quor_log_line("while off");
    quor_log_on(1);
    // These calls with NULL or empty text only have to return; the lines written after them are
    // still checked in the file.
    quor_log_line(NULL);
    quor_log_line("");
    quor_log_format(NULL);
    // End 5 minus start 10 wraps in 32-bit arithmetic to 4294967291, which is 2^32 - 5; the NULL
    // name leaves nothing between "time for" and the colon.
    quor_log_time(NULL, 10, 5); /* wraps round 2^32 */
    memset(long_text, 'a', sizeof long_text - 1);
    long_text[sizeof long_text - 1] = '\0';
    quor_log_format("%s", long_text);
    quor_log_deinit();
    log_text(path, text, sizeof text);
    CHECK(strstr(text, "while off") == NULL);
    CHECK(strstr(text, " : time for : 4294967291 ms\r\n") != NULL);
    line = strstr(text, " : aaa");
    /* A formatted line is cut to 2047 characters. */
    if (CHECK(line != NULL)) CHECK_INT(strcspn(line + 3, "\r"), 2047);
    /* Without a log nothing is written anywhere, and a bad path sets none up. */
    quor_log_line("no log");
    quor_log_init(NULL);
    quor_log_line("still no log");
    CHECK(strstr(log_text(path, text, sizeof text), "no log") == NULL);
}

static void registry_values(const char* dir) {
    static const unsigned char bytes[5] = {0, 1, 2, 0xFE, 0xFF};
    char name[64];
    uint32_t size = 0;
    const unsigned char* data;
    quor_regkey* root;
    quor_regkey* key;
    quor_regkey* child;
    quor_regkey* reopened;
    // On POSIX this points the registry at a file in dir; the key name carries run_number in hex,
    // so different run numbers write different keys.
    use_registry_in(dir);
    root = quor_regkey_root(QUOR_HKEY_CURRENT_USER);
    snprintf(name, sizeof name, "Software\\quor-c-tests\\values-%lx", run_number());
    key = quor_regkey_create(root, name);
    if (!CHECK(key != NULL)) {
        quor_regkey_release(&root);
        return;
    }
    CHECK(quor_regkey_set_string(key, "text", "hello"));
    CHECK(quor_regkey_set_number(key, "number", 0xDEADBEEFu));
    CHECK(quor_regkey_set_data(key, "bytes", bytes, sizeof bytes));
    CHECK(quor_regkey_value_exists(key, "text"));
    CHECK(!quor_regkey_value_exists(key, "absent"));
    CHECK_TEXT(quor_regkey_get_string(key, "text"), "hello");
    CHECK_INT(quor_regkey_get_number(key, "number"), 0xDEADBEEFu);
    CHECK_INT(quor_regkey_get_number(key, "text"), 0); /* longer than 4 bytes */
    data = (const unsigned char*)quor_regkey_get_data(key, "bytes", &size);
    CHECK_INT(size, sizeof bytes);
    CHECK_BYTES(data, bytes, sizeof bytes);
    CHECK(quor_regkey_get_string(key, "absent") == NULL);
    /* Every value once (Windows lists them in the order they were made,
       Wine by name), and sub-keys in name order. */
    {
        uint32_t index;
        int seen = 0;
        // Each known name sets its own bit and any other name sets 8, so seen == 7 together with
        // index == 3 means each of the three values came exactly once.
        for (index = 0; quor_regkey_enum_values(key, index, name, sizeof name); ++index) {
            seen |= strcmp(name, "text") == 0     ? 1
                    : strcmp(name, "number") == 0 ? 2
                    : strcmp(name, "bytes") == 0  ? 4
                                                  : 8;
        }
        CHECK_INT(index, 3);
        CHECK_INT(seen, 7);
        // The shortest name, "text", needs 5 bytes with its terminator, so a 3-byte buffer fails.
        CHECK(!quor_regkey_enum_values(key, 0, name, 3)); /* no name fits 3 bytes */
        // name is set to "kept" so the zero-size calls can be shown to leave the buffer untouched.
        strcpy(name, "kept");
        CHECK(!quor_regkey_enum_values(key, 0, name, 0));
        CHECK_ERROR(QUOR_ERROR_INSUFFICIENT_BUFFER);
        CHECK(!quor_regkey_enum_sub_keys(key, 0, name, 0));
        CHECK_TEXT(name, "kept"); /* no room: nothing written */
    }
    // Creating "b\\deeper" makes b with a sub-key, which is what makes quor_regkey_delete_sub_key
    // on b fail below.
    child = quor_regkey_create(key, "b\\deeper");
    quor_regkey_release(&child);
    child = quor_regkey_create(key, "a");
    CHECK(child != NULL);
    quor_regkey_release(&child);
    CHECK(child == NULL);
    // Sub-keys come back in name order: "a" at index 0 and "b" at index 1, although b was made
    // first.
    CHECK(quor_regkey_enum_sub_keys(key, 0, name, sizeof name));
    CHECK_TEXT(name, "a");
    CHECK(quor_regkey_enum_sub_keys(key, 1, name, sizeof name));
    CHECK_TEXT(name, "b");
    CHECK(!quor_regkey_delete_sub_key(key, "b")); /* it has a sub-key */
    CHECK(quor_regkey_delete_value(key, "text"));
    CHECK(!quor_regkey_value_exists(key, "text"));
    // delete_tree removes the sub-keys a and b, but key itself stays open and keeps its remaining
    // value "number".
    CHECK(quor_regkey_delete_tree(key));
    CHECK(!quor_regkey_enum_sub_keys(key, 0, name, sizeof name));
    CHECK(quor_regkey_value_exists(key, "number")); /* the key's values stay */
    reopened = quor_regkey_open(key, "a");
    CHECK(reopened == NULL);
    CHECK_ERROR(QUOR_ERROR_OPEN_FAILED);
    quor_regkey_release(&key);
    // The test's tree is deleted through the parent of the run's key.
    reopened = quor_regkey_open(root, "Software\\quor-c-tests");
    if (CHECK(reopened != NULL)) {
        CHECK(quor_regkey_delete_tree(reopened));
        quor_regkey_release(&reopened);
    }
    quor_regkey_release(&root);
}

/* Each path function over a table of inputs and answers. */
static void path_functions(const char* dir) {
    enum { ADD, STRIP, NAME, DIRECTORY, RELATIVE, ABSOLUTE };
    // RELATIVE answers start with a backslash and climb with one "\\.." per directory, two from
    // "C:\\a\\b" to "C:". ABSOLUTE resolves the second path against the first path's directory, so
    // "\\..\\c\\g.txt" from "C:\\a\\b" gives "C:\\a\\c\\g.txt". Different drives fail, as does a
    // path with no drive where one is needed.
    static const struct {
        int function;
        const char* first;
        const char* second;
        int result;
        const char* answer;
    } cases[] = {
        {ADD, "C:\\a\\f.txt", "\\x\\y.txt", 1, "C:\\x\\y.txt"},
        {ADD, "nodrive", "\\x", 0, ""},
        {STRIP, "C:\\a\\f.txt", NULL, 1, "\\a\\f.txt"},
        {STRIP, "f.txt", NULL, 0, ""},
        {NAME, "C:\\a\\f.txt", NULL, 1, "f.txt"},
        {NAME, "C:\\a\\", NULL, 1, ""},
        {NAME, "\\f.txt", NULL, 0, ""},
        {DIRECTORY, "C:\\a\\f.txt", NULL, 1, "C:\\a\\"},
        {DIRECTORY, "f.txt", NULL, 0, ""},
        {RELATIVE, "C:\\a\\b\\f.txt", "C:\\a\\b\\g.txt", 1, "\\g.txt"},
        {RELATIVE, "C:\\a\\b\\f.txt", "C:\\g.txt", 1, "\\..\\..\\g.txt"},
        {RELATIVE, "C:\\a\\b\\f.txt", "D:\\a\\g.txt", 0, ""},
        {ABSOLUTE, "C:\\a\\b\\f.txt", "\\..\\c\\g.txt", 1, "C:\\a\\c\\g.txt"},
        {ABSOLUTE, "C:\\a\\b\\f.txt", "\\", 0, ""},
    };
    size_t c;
    char out[64], edited[32];
    (void)dir;
    for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        int result = -1;
        const char* a = cases[c].first;
        const char* b = cases[c].second;
        // out starts as "unchanged"; each failing row expects "", so a failed call must empty out
        // rather than leave it as it was.
        strcpy(out, "unchanged");
        switch (cases[c].function) {
            case ADD:
                result = quor_path_add_drive(a, b, out, sizeof out);
                break;
            case STRIP:
                result = quor_path_strip_drive(a, out, sizeof out);
                break;
            case NAME:
                result = quor_path_file_name(a, out, sizeof out);
                break;
            case DIRECTORY:
                result = quor_path_directory(a, out, sizeof out);
                break;
            case RELATIVE:
                result = quor_path_to_relative(a, b, out, sizeof out);
                break;
            case ABSOLUTE:
                result = quor_path_to_absolute(a, b, out, sizeof out);
                break;
        }
        // The row's first input is passed as the check's label.
        check_int(result, cases[c].result, a, __FILE__, __LINE__);
        check_text(out, cases[c].answer, a, __FILE__, __LINE__);
    }
    CHECK(quor_path_is_relative("\\x\\y"));
    CHECK(!quor_path_is_relative("C:\\x"));
    CHECK(quor_path_same_drive("C:\\x", "C:\\y"));
    // The drive comparison is case-sensitive, while the extension check just below is not.
    CHECK(!quor_path_same_drive("C:\\x", "c:\\y"));
    CHECK(quor_path_has_extension("a.TXT", "txt"));
    CHECK(!quor_path_has_extension("a.txt", "wav"));
    strcpy(edited, "C:\\dir\\name.txt");
    CHECK(quor_path_remove_extension(edited));
    CHECK_TEXT(edited, "C:\\dir\\name.");
    strcpy(edited, ".hidden");
    // A name that is only a dot and an extension counts as having none and is left as it was.
    CHECK(!quor_path_remove_extension(edited));
    CHECK_TEXT(edited, ".hidden");
    /* An answer exactly as long as the buffer allows. */
    CHECK(quor_path_file_name("C:\\a\\f.txt", out, 6));
    CHECK_TEXT(out, "f.txt");
    CHECK(!quor_path_file_name("C:\\a\\f.txt", out, 5));
}

/* The probe's answer follows the files of the runtime. On POSIX the system
   and Windows directories are those of the prefix in WINEPREFIX, so the
   test lays them out itself; on Windows it can only ask. */
static void probe(const char* dir) {
#if defined(_WIN32)
    // On Windows the answer depends on the machine, so only its range is checked.
    int answer = quor_probe_supports_wma();
    (void)dir;
    CHECK(answer == 0 || answer == 1);
#else
    char prefix[512], drive[512], windows[512], system32[512], path[512];
    static const struct {
        unsigned version[4];
        int proxy;
        int answer;
    } cases[] = {
        {{9, 0, 0, 0}, 1, 1},
        {{7, 1, 0, 3055}, 1, 1},
        {{7, 1, 0, 3054}, 1, 0},
        {{9, 0, 0, 0}, 0, 0},
    };
    size_t c;
    join_path(prefix, sizeof prefix, dir, "prefix");
    set_environment("WINEPREFIX", prefix);
    CHECK_INT(quor_probe_supports_wma(), 0); /* no prefix at all */
    join_path(drive, sizeof drive, prefix, "drive_c");
    CHECK(fixture_make_directory(prefix) && fixture_make_directory(drive));
    join_path(windows, sizeof windows, drive, "windows");
    join_path(system32, sizeof system32, windows, "system32");
    CHECK(fixture_make_directory(windows) && fixture_make_directory(system32));
    for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        CHECK(fixture_write_versioned_module(join_path(path, sizeof path, system32, "wmvcore.dll"), cases[c].version[0],
                                             cases[c].version[1], cases[c].version[2], cases[c].version[3]));
        join_path(path, sizeof path, windows, "wmsysprx.prx");
        if (cases[c].proxy) {
            CHECK(write_file(path, "proxy", 5));
        } else {
            // Each row rewrites the module and then adds or removes the proxy, so no file state
            // carries over from the row before.
            remove(path);
        }
        check_int(quor_probe_supports_wma(), cases[c].answer, "the probe", __FILE__, __LINE__);
    }
#endif
}

/* The library reports the version of the headers it was built with. */
static void version(const char* dir) {
    (void)dir;
    CHECK(strcmp(quor_version(), QUOR_VERSION_STRING) == 0);
}

// Case names paired with their functions; tests.h declares this table and its count.
const test_case system_cases[] = {
    {"version", version},
    {"log_switch_and_texts", log_switch_and_texts},
    {"registry_values", registry_values},
    {"path_functions", path_functions},
    {"probe", probe},
};
const size_t system_case_count = sizeof system_cases / sizeof system_cases[0];

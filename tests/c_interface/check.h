// SPDX-License-Identifier: MIT
/* A small test runner for the C interface's tests, in C: checks that report
   the failing expression with its file and line, and a temporary directory
   for each test case, removed after it. */
#ifndef QUOR_TESTS_C_CHECK_H
#define QUOR_TESTS_C_CHECK_H

#include <stddef.h>

/* One test case: it gets a new, empty directory of its own. */
typedef struct test_case {
    const char* name;
    void (*run)(const char* dir);
} test_case;

/* Runs the cases whose names contain argv[1] (all without it) and reports
   each; the exit status of the program. */
int run_cases(const test_case* cases, size_t count, int argc, char** argv);

/* Records a failure of the running case when `ok` is 0; returns `ok`. */
int check_true(int ok, const char* expression, const char* file, int line);
int check_int(long long actual, long long expected, const char* expression, const char* file, int line);
int check_text(const char* actual, const char* expected, const char* expression, const char* file, int line);
int check_bytes(const void* actual, const void* expected, size_t count, const char* expression, const char* file,
                int line);

#define CHECK(expression) check_true((expression) != 0, #expression, __FILE__, __LINE__)
#define CHECK_INT(actual, expected) check_int((long long)(actual), (long long)(expected), #actual, __FILE__, __LINE__)
#define CHECK_TEXT(actual, expected) check_text((actual), (expected), #actual, __FILE__, __LINE__)
#define CHECK_BYTES(actual, expected, count) check_bytes((actual), (expected), (count), #actual, __FILE__, __LINE__)
/* The last-error value after a call. */
#define CHECK_ERROR(expected) \
    check_int((long long)quor_last_error(), (long long)(expected), "last error", __FILE__, __LINE__)

/* `dir` joined with `name` by the platform's separator, into `out` of
   `size` bytes (the program stops when it does not fit). */
const char* join_path(char* out, size_t size, const char* dir, const char* name);

/* Writes `count` bytes to a new file; 1 on success. */
int write_file(const char* path, const void* bytes, size_t count);

/* Reads up to `size` bytes of a file into `out`; the bytes read, -1 when it
   cannot be opened. */
long read_file(const char* path, void* out, size_t size);

/* Sets an environment variable for the rest of the process. */
void set_environment(const char* name, const char* value);

/* Waits about `ms` milliseconds, between two looks at a condition. */
void pause_ms(unsigned ms);

/* A number that differs between runs and processes, for names of the test's
   own. */
unsigned long run_number(void);

#endif

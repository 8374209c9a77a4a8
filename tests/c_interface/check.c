// SPDX-License-Identifier: MIT
/* The test runner: cases, checks, temporary directories and small file
   helpers, on POSIX and on Windows. */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#endif

#include "check.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#define SEPARATOR "\\"
#else
#include <unistd.h>
#define SEPARATOR "/"
#endif

// Set by run_cases before each case so that every check's message can name the case. The check
// functions read it but never change it.
static const char* g_case; /* the running case */
// Reset to 0 by run_cases before each case and read after the case returns. A case passes only
// when this stays 0.
static int g_failures;     /* failed checks of the running case */

int check_true(int ok, const char* expression, const char* file, int line) {
    if (!ok) {
        ++g_failures;
        fprintf(stderr, "%s:%d: [%s] failed: %s\n", file, line, g_case, expression);
    }
    return ok;
}

int check_int(long long actual, long long expected, const char* expression, const char* file, int line) {
    if (actual != expected) {
        ++g_failures;
        // Each value is also shown in hex through an unsigned cast, so -1 reads as
        // 0xffffffffffffffff.
        fprintf(stderr, "%s:%d: [%s] %s is %lld (0x%llx), expected %lld (0x%llx)\n", file, line, g_case, expression,
                actual, (unsigned long long)actual, expected, (unsigned long long)expected);
    }
    return actual == expected;
}

int check_text(const char* actual, const char* expected, const char* expression, const char* file, int line) {
    // Two NULLs count as equal, and one NULL against text counts as different. The characters are
    // compared only when both are present.
    int same = actual != NULL && expected != NULL ? strcmp(actual, expected) == 0 : actual == expected;
    if (!same) {
        ++g_failures;
        fprintf(stderr, "%s:%d: [%s] %s is \"%s\", expected \"%s\"\n", file, line, g_case, expression,
                actual ? actual : "(null)", expected ? expected : "(null)");
    }
    return same;
}

int check_bytes(const void* actual, const void* expected, size_t count, const char* expression, const char* file,
                int line) {
    // A NULL actual always fails without comparing. Otherwise count bytes from each side are
    // compared.
    int same = actual != NULL && memcmp(actual, expected, count) == 0;
    if (!same) {
        ++g_failures;
        fprintf(stderr, "%s:%d: [%s] the %lu bytes of %s differ\n", file, line, g_case, (unsigned long)count,
                expression);
    }
    return same;
}

const char* join_path(char* out, size_t size, const char* dir, const char* name) {
    int length = snprintf(out, size, "%s%s%s", dir, SEPARATOR, name);
    // snprintf returns the length it wanted, so a result of size or more means the path was cut.
    // With size 8, "/tmp" and "abc" give a length of 8, and the program stops with status 2.
    if (length < 0 || (size_t)length >= size) {
        fprintf(stderr, "path too long: %s %s\n", dir, name);
        exit(2);
    }
    return out;
}

int write_file(const char* path, const void* bytes, size_t count) {
    FILE* file = fopen(path, "wb");
    int ok;
    if (file == NULL) return 0;
    ok = fwrite(bytes, 1, count, file) == count;
    // fclose runs even when the write came up short. The result needs both to succeed, since
    // buffered bytes may fail only at the close.
    return fclose(file) == 0 && ok;
}

long read_file(const char* path, void* out, size_t size) {
    FILE* file = fopen(path, "rb");
    size_t got;
    if (file == NULL) return -1;
    got = fread(out, 1, size, file);
    fclose(file);
    // A file longer than size gives size, the same as a file of exactly size bytes. A read error
    // gives the count of bytes read before it.
    return (long)got;
}

unsigned long run_number(void) {
    static unsigned long counter;
#if defined(_WIN32)
    unsigned long process = (unsigned long)GetCurrentProcessId();
#else
    unsigned long process = (unsigned long)getpid();
#endif
    // The counter makes two calls in one process within the same second differ. XOR with the same
    // process and time terms keeps distinct counter values distinct.
    return process * 1000003ul ^ (unsigned long)time(NULL) * 31ul ^ ++counter;
}

void pause_ms(unsigned ms) {
#if defined(_WIN32)
    Sleep(ms);
#else
    struct timespec wait;
    wait.tv_sec = (time_t)(ms / 1000);
    // The remainder goes to nanoseconds: 1500 ms gives 1 s and 500000000 ns.
    wait.tv_nsec = (long)(ms % 1000) * 1000000L;
    nanosleep(&wait, NULL);
#endif
}

void set_environment(const char* name, const char* value) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name, value);
    // Both copies of the environment are set: the Win32 process environment and the C runtime's
    // copy, which getenv reads.
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

/* A new, empty directory for one case, into `out`; 1 on success. */
static int make_temp_dir(char* out, size_t size) {
#if defined(_WIN32)
    char base[MAX_PATH];
    int attempt;
    DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length >= sizeof base) return 0;
    // A name that is already taken makes CreateDirectoryA fail, so a new run_number is tried, up
    // to 100 times.
    for (attempt = 0; attempt < 100; ++attempt) {
        snprintf(out, size, "%squor-c-%lx", base, run_number());
        if (CreateDirectoryA(out, NULL)) return 1;
    }
    return 0;
#else
    const char* base = getenv("TMPDIR");
    // A relative or unset TMPDIR falls back to /tmp. mkdtemp then replaces the six X's and creates
    // the directory.
    if (base == NULL || base[0] != '/') base = "/tmp";
    snprintf(out, size, "%s/quor-c-XXXXXX", base);
    return mkdtemp(out) != NULL;
#endif
}

/* Removes a directory with everything in it. */
static void remove_tree(const char* path) {
    DIR* dir = opendir(path);
    struct dirent* entry;
    char child[1024];
    struct stat status;
    if (dir != NULL) {
        while ((entry = readdir(dir)) != NULL) {
            // Skipping these two entries keeps the walk from recursing into the directory itself
            // or its parent.
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            join_path(child, sizeof child, path, entry->d_name);
            if (stat(child, &status) == 0 && S_ISDIR(status.st_mode)) {
                remove_tree(child);
            } else {
                remove(child);
            }
        }
        closedir(dir);
    }
#if defined(_WIN32)
    _rmdir(path);
#else
    // The directory is removed last, once its entries are gone, because rmdir of a non-empty
    // directory fails.
    rmdir(path);
#endif
}

int run_cases(const test_case* cases, size_t count, int argc, char** argv) {
    size_t i;
    int failed = 0, ran = 0;
    for (i = 0; i < count; ++i) {
        char dir[512];
        // With an argument, only cases whose name contains it as a substring run, so "riff" picks
        // every case with "riff" anywhere in its name.
        if (argc > 1 && strstr(cases[i].name, argv[1]) == NULL) continue;
        if (!make_temp_dir(dir, sizeof dir)) {
            fprintf(stderr, "no temporary directory for %s\n", cases[i].name);
            // Status 2 stops the whole run at once, so later cases never start.
            return 2;
        }
        g_case = cases[i].name;
        g_failures = 0;
        cases[i].run(dir);
        remove_tree(dir);
        ++ran;
        printf("%s %s\n", g_failures == 0 ? "ok    " : "FAILED", cases[i].name);
        // Flushing keeps each result line in order with the failure messages written to stderr.
        fflush(stdout);
        if (g_failures != 0) ++failed;
    }
    printf("%d of %d cases failed\n", failed, ran);
    // A run where nothing ran, such as a filter that matches no name, also returns 1.
    return failed == 0 && ran > 0 ? 0 : 1;
}

// SPDX-License-Identifier: MIT
/* The C interface's tests: every table of cases, run by one program. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "tests.h"

#if !defined(_WIN32)
void use_registry_in(const char* dir) {
    char file[512];
    // Names a registry.db file inside the given directory through QUOR_REGISTRY_FILE, for the rest
    // of the process. run_cases removes that directory after the case.
    set_environment("QUOR_REGISTRY_FILE", join_path(file, sizeof file, dir, "registry.db"));
}
#else
// There is nothing to set on Windows, so the directory is ignored.
void use_registry_in(const char* dir) { (void)dir; }
#endif

int main(int argc, char** argv) {
    // tables and counts must stay in the same order, since counts[t] is the size of tables[t].
    const test_case* tables[] = {typical_run_cases, stream_cases, riff_cases, failure_cases, system_cases};
    const size_t counts[] = {typical_run_case_count, stream_case_count, riff_case_count, failure_case_count,
                             system_case_count};
    test_case all[64];
    size_t total = 0, t, i;
    for (t = 0; t < sizeof counts / sizeof counts[0]; ++t) {
        for (i = 0; i < counts[t]; ++i) {
            // The table holds 64 cases; one more stops the program with status 2 before any case
            // runs.
            if (total == sizeof all / sizeof all[0]) {
                fprintf(stderr, "more cases than the runner's table holds\n");
                return 2;
            }
            all[total++] = tables[t][i];
        }
    }
    return run_cases(all, total, argc, argv);
}

// SPDX-License-Identifier: MIT
/* The C tests' cases, one table per file. */
#ifndef QUOR_TESTS_C_TESTS_H
#define QUOR_TESTS_C_TESTS_H

#include <stddef.h>

#include "check.h"

extern const test_case typical_run_cases[];
extern const size_t typical_run_case_count;
extern const test_case stream_cases[];
extern const size_t stream_case_count;
extern const test_case riff_cases[];
extern const size_t riff_case_count;
extern const test_case failure_cases[];
extern const size_t failure_case_count;
extern const test_case system_cases[];
extern const size_t system_case_count;

/* On POSIX, points the library's registry at a file in `dir` (Windows keeps
   the system's, under Wine the prefix's). */
void use_registry_in(const char* dir);

#endif

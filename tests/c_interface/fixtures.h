// SPDX-License-Identifier: MIT
/* What the C tests need from outside the library, made by the tests' C++
   support: a web server on a loopback port, and a module file holding WAVE
   resources. */
#ifndef QUOR_TESTS_C_FIXTURES_H
#define QUOR_TESTS_C_FIXTURES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Serves `length` bytes at `path` (which starts with '/') over HTTP from a
   thread of this process, on 127.0.0.1 at a port the system chooses, until
   fixture_stop_serving; other paths get the tests' HTTP server's own answers
   (tests/support/http_server.h: 404 for a path it does not know). Writes the
   URL into `url`.
   1 on success. */
int fixture_serve(const char* path, const void* body, size_t length, char* url, size_t url_size);
void fixture_stop_serving(void);

/* Writes a PE file holding the resources of type "WAVE" called `name` and
   numbered `id`, both with `bytes`. 1 on success. */
int fixture_write_wave_module(const char* path, const char* name, unsigned id, const void* bytes, size_t length);

/* Writes a PE file carrying the file version a.b.c.d and nothing else. 1 on
   success. */
int fixture_write_versioned_module(const char* path, unsigned a, unsigned b, unsigned c, unsigned d);

/* 1 while this process holds the file at `path` open, else 0: on Linux
   from /proc/self/fd, on Windows by asking for the file unshared. */
int fixture_file_is_open(const char* path);

/* Makes a directory (its parent must exist); 1 when it exists afterwards. */
int fixture_make_directory(const char* path);

#ifdef __cplusplus
}
#endif

#endif

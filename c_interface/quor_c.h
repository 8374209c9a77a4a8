// SPDX-License-Identifier: MIT
/*
 * quor_c.h: the C interface of the quor library.
 *
 * One flat layer of C functions over the library's classes, with a stable
 * binary interface that every compiler and every language can call: C and
 * C++ hosts of any compiler (MSVC and clang-cl on Windows included), and any
 * language with a C foreign-function interface. C++ hosts of the library's
 * own compiler family may use the classes of <quor.h> instead, or both.
 *
 * Conventions
 *   Names    Every name begins with quor_ (functions, types) or QUOR_ (macros),
 *            then the family: quor_stream_, quor_file_, quor_memory_,
 *            quor_riff_, quor_session_, quor_download_, quor_log_,
 *            quor_regkey_, quor_path_, quor_probe_.
 *   Handles  Opaque pointers. A quor_stream is the stream object itself and
 *            carries its reference count: every function that returns a new
 *            stream gives the caller one reference, which the caller gives
 *            back with quor_stream_release. A quor_riff, quor_session and
 *            quor_regkey belong to the caller alone and end with
 *            quor_riff_close, quor_session_close and quor_regkey_release.
 *            Each of those takes the caller's pointer by address and sets it
 *            to NULL. A NULL handle is refused with the function's failure
 *            result and QUOR_ERROR_INVALID_HANDLE.
 *   Errors   Each function returns what its operation returns: 1 or 0, a
 *            byte count, a handle or NULL, and -1 for the refusals named in
 *            its comment. The reason for a failure is the calling thread's
 *            last-error value, read with quor_last_error(): one of the
 *            library's codes QUOR_ERR_*, a code of the system (the internet
 *            client's, say), or one of the QUOR_ERROR_* codes below for an
 *            argument that this layer refuses. Each comment names the codes a
 *            function sets; "No code" means it leaves the value as it was.
 *            A function that returns a new handle always gives a reason with
 *            NULL. Nothing here raises an exception or aborts: running out of
 *            memory is a failure with QUOR_ERROR_NOT_ENOUGH_MEMORY.
 *   Threads  Any thread may call any function. A stream, RIFF object and
 *            registry key is used by one thread at a time; the log, the path
 *            functions and the probe may be called from any number of threads
 *            at once. The last-error value is per thread.
 *   Strings  8-bit, zero-terminated, in the process's code page. Paths hold
 *            at most QUOR_PATH_CAPACITY - 1 characters. A function that fills
 *            a caller's buffer takes its size in bytes and never writes past
 *            it.
 *   Numbers  Positions, sizes and byte counts of streams are signed 32-bit,
 *            four-character codes and registry numbers unsigned 32-bit, on
 *            every platform.
 */
#ifndef QUOR_C_H
#define QUOR_C_H

#include <stddef.h>
#include <stdint.h>

/* QUOR_C_API marks the exported functions; QUOR_C_CALL is their calling
   convention, __cdecl on Windows for every compiler and width. */
#if defined(_WIN32)
#define QUOR_C_CALL __cdecl
#if defined(QUOR_STATIC) /* the library's own tests, linked with its objects */
#define QUOR_C_API
#elif defined(QUOR_BUILDING)
#define QUOR_C_API __declspec(dllexport)
#else
#define QUOR_C_API __declspec(dllimport)
#endif
#else
#define QUOR_C_CALL
#define QUOR_C_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- handles and plain types ------------------------------------------ */

typedef struct quor_stream quor_stream;   /* any stream: file or memory */
typedef struct quor_riff quor_riff;       /* a RIFF reader and writer on a stream */
typedef struct quor_session quor_session; /* an internet session */
typedef struct quor_regkey quor_regkey;   /* one open registry key */

/* A RIFF or LIST level header. Four-character codes are 32-bit words whose
   little-endian bytes are the code's characters in file order. */
typedef struct quor_chunk_info {
    uint32_t id;        /* "RIFF" or "LIST" */
    int32_t size;       /* the header's size field */
    uint32_t form_type; /* the RIFF's form type or the LIST's list type */
} quor_chunk_info;

/* A chunk header inside a level. */
typedef struct quor_sub_chunk {
    uint32_t id;
    int32_t size;
} quor_sub_chunk;

/* ---- constants ---------------------------------------------------------- */

#define QUOR_PATH_CAPACITY 260 /* a path's characters and its terminator */

#define QUOR_SEEK_SET 0 /* seek origins */
#define QUOR_SEEK_CUR 1
#define QUOR_SEEK_END 2

#define QUOR_STREAM_NONE 0     /* quor_stream_type: a memory stream never opened */
#define QUOR_STREAM_FILE 1     /* a file stream */
#define QUOR_STREAM_MEMORY 2   /* memory from a buffer, or created for writing */
#define QUOR_STREAM_RESOURCE 3 /* memory from a module's WAVE resource */

/* The library's codes: bit 29 marks them as the application's own. */
#define QUOR_ERR_STREAM_SEEK 0x20000080u         /* a file-stream seek was refused or failed */
#define QUOR_ERR_RIFF_HEADER_READ 0x20000081u    /* a level header could not be read whole */
#define QUOR_ERR_STREAM_NOT_READY 0x20000083u    /* stream not open, or not writable for writing */
#define QUOR_ERR_STREAM_ALREADY_OPEN 0x20000084u /* a download was asked for on an open stream */
#define QUOR_ERR_COPY_OPEN_FAILED 0x200000BFu    /* a file-stream copy could not open the file */
#define QUOR_ERR_RIFF_CHUNK_READ 0x20000100u     /* a chunk could not be reached or read */
#define QUOR_ERR_RIFF_OUT_OF_BOUNDS 0x20000101u  /* navigation would leave the level */
#define QUOR_ERR_RIFF_NOT_RIFF 0x20000102u       /* the stream has no RIFF header */
#define QUOR_ERR_RIFF_TOO_DEEP 0x20000103u       /* the nesting limit is reached */
#define QUOR_ERR_INTERNET_NOT_OPEN 0x20001000u   /* the internet session is not open */
#define QUOR_ERR_NO_DOWNLOAD 0x20001001u         /* no download is attached */

/* The system's codes that this layer sets itself (the same values as the
   system's ERROR_* codes). */
#define QUOR_ERROR_INVALID_HANDLE 6u        /* a NULL handle, or one of another kind */
#define QUOR_ERROR_NOT_ENOUGH_MEMORY 8u     /* memory ran out */
#define QUOR_ERROR_INVALID_PARAMETER 87u    /* a NULL pointer, negative count or unknown value */
#define QUOR_ERROR_OPEN_FAILED 110u         /* the object could not be made, and no other reason is known */
#define QUOR_ERROR_INSUFFICIENT_BUFFER 122u /* the result does not fit the caller's buffer */

/* How an internet session reaches the network. */
#define QUOR_INTERNET_PRECONFIG 0 /* the system's proxy settings */
#define QUOR_INTERNET_DIRECT 1    /* no proxy */
#define QUOR_INTERNET_PROXY 3     /* the proxies and bypass list given */

/* The internet client's version, from quor_session_client_version. */
#define QUOR_CLIENT_VERSION_10 0
#define QUOR_CLIENT_VERSION_11 1
#define QUOR_CLIENT_VERSION_12 2
#define QUOR_CLIENT_VERSION_OTHER 3

/* The registry's predefined roots, for quor_regkey_root. */
#define QUOR_HKEY_CLASSES_ROOT 0x80000000u
#define QUOR_HKEY_CURRENT_USER 0x80000001u
#define QUOR_HKEY_LOCAL_MACHINE 0x80000002u
#define QUOR_HKEY_USERS 0x80000003u
#define QUOR_HKEY_CURRENT_CONFIG 0x80000005u

/* A resource named by an integer identifier, for quor_memory_open_resource. */
#define QUOR_RESOURCE_ID(id) ((const char*)(uintptr_t)(uint16_t)(id))

/* ---- errors ------------------------------------------------------------- */

/* The calling thread's last-error value: the reason of the last failure that
   set one (on Windows the thread's own last error, which the system's calls
   set too). Never fails. */
QUOR_C_API uint32_t QUOR_C_CALL quor_last_error(void);

/* Sets the calling thread's last-error value, to 0 say before a call whose
   failure may leave it as it was. Never fails. */
QUOR_C_API void QUOR_C_CALL quor_set_last_error(uint32_t code);

/* The library's version, "MAJOR.MINOR.PATCH" ("1.0.0"), as the build that
   made it knows it: a host may compare it with the QUOR_VERSION_* macros of
   <quor/quor_version.h> it was built with. Never fails; sets no last-error
   value. */
QUOR_C_API const char* QUOR_C_CALL quor_version(void);

/* ---- quor_stream_: every stream --------------------------------------- */

/* Reads up to `count` bytes at the position and moves past them. The bytes
   read; 0 at the end, when the stream is closed, for `count` 0, and on
   failure. QUOR_ERROR_INVALID_HANDLE for a NULL stream,
   QUOR_ERROR_INVALID_PARAMETER for a negative count or a NULL buffer with a
   count; the stream itself sets no code. */
QUOR_C_API int32_t QUOR_C_CALL quor_stream_read(quor_stream* s, void* buffer, int32_t count);

/* Writes `count` bytes at the position and moves past them (a file stream
   flushes at once). The bytes written; 0 when closed, read-only (a file
   stream) or on failure; fewer when memory runs out (a memory stream).
   Refusals as quor_stream_read; the stream itself sets no code. */
QUOR_C_API int32_t QUOR_C_CALL quor_stream_write(quor_stream* s, const void* buffer, int32_t count);

/* Moves the position: `whence` is QUOR_SEEK_SET, QUOR_SEEK_CUR or
   QUOR_SEEK_END. 1 on success, 0 on failure. A file stream sets 0 on success
   and QUOR_ERR_STREAM_SEEK when the target lies outside the file; a memory
   stream sets no code. QUOR_ERROR_INVALID_PARAMETER for another `whence`. */
QUOR_C_API int QUOR_C_CALL quor_stream_seek(quor_stream* s, int32_t offset, int whence);

/* The position; -1 for a NULL stream (QUOR_ERROR_INVALID_HANDLE). No code. */
QUOR_C_API int32_t QUOR_C_CALL quor_stream_tell(quor_stream* s);

/* The bytes the stream holds (a file stream's from its base offset on); -1
   for a NULL stream (QUOR_ERROR_INVALID_HANDLE). No code. */
QUOR_C_API int32_t QUOR_C_CALL quor_stream_size(quor_stream* s);

/* QUOR_STREAM_FILE, QUOR_STREAM_MEMORY, QUOR_STREAM_RESOURCE or
   QUOR_STREAM_NONE; -1 for a NULL stream (QUOR_ERROR_INVALID_HANDLE). */
QUOR_C_API int QUOR_C_CALL quor_stream_type(quor_stream* s);

/* 1 while the stream is open, else 0 (QUOR_ERROR_INVALID_HANDLE for NULL). */
QUOR_C_API int QUOR_C_CALL quor_stream_is_open(quor_stream* s);

/* Lets go of the storage: a file stream closes its file, a memory stream
   frees its bytes. The handle stays valid until released. No code. */
QUOR_C_API void QUOR_C_CALL quor_stream_close(quor_stream* s);

/* 1 when the stream may be written, else 0 (QUOR_ERROR_INVALID_HANDLE for
   NULL). quor_stream_write_data refuses without write mode. */
QUOR_C_API int QUOR_C_CALL quor_stream_write_mode(quor_stream* s);

/* Sets the write-mode flag (it opens no file for writing). No code. */
QUOR_C_API void QUOR_C_CALL quor_stream_set_write_mode(quor_stream* s, int mode);

/* Sets the data window to [start, end), its virtual start to 0. 1 on
   success, 0 when the stream refuses the bounds. A file stream counts them
   from its base offset and sets 0 on success; a memory stream sets no code. */
QUOR_C_API int QUOR_C_CALL quor_stream_set_data_offsets(quor_stream* s, uint32_t start, uint32_t end);

/* The window's first position, or -1 while none is set (and for a NULL
   stream, with QUOR_ERROR_INVALID_HANDLE). A file stream gives file
   positions, its base offset included. */
QUOR_C_API int32_t QUOR_C_CALL quor_stream_data_start(quor_stream* s);

/* The position just past the window, or -1 as quor_stream_data_start. */
QUOR_C_API int32_t QUOR_C_CALL quor_stream_data_end(quor_stream* s);

/* The window's size (end - start); -1 before a window is set and for NULL. */
QUOR_C_API int32_t QUOR_C_CALL quor_stream_data_size(quor_stream* s);

/* Where quor_stream_seek_to_data counts from inside the window; -1 for NULL
   (QUOR_ERROR_INVALID_HANDLE). */
QUOR_C_API int32_t QUOR_C_CALL quor_stream_virtual_start(quor_stream* s);

/* Sets the virtual start: 1 when 0 <= start <= the window's size, else 0 and
   nothing changes. No code. */
QUOR_C_API int QUOR_C_CALL quor_stream_set_virtual_start(quor_stream* s, int32_t start);

/* The data mode: 1 makes quor_stream_read_data loop round the window, 0
   stops it at the window's end. No code. */
QUOR_C_API void QUOR_C_CALL quor_stream_set_data_mode(quor_stream* s, int mode);

/* The data mode; -1 for NULL (QUOR_ERROR_INVALID_HANDLE). */
QUOR_C_API int QUOR_C_CALL quor_stream_data_mode(quor_stream* s);

/* Moves to window start + (virtual start + offset) modulo the window's size.
   1 on success, 0 without a window or on a failed seek (a file stream:
   QUOR_ERR_STREAM_SEEK). */
QUOR_C_API int QUOR_C_CALL quor_stream_seek_to_data(quor_stream* s, int32_t offset);

/* Reads up to `count` bytes of the window from the position: up to its end,
   or, in data mode 1, round and round until `count` bytes are read. The bytes
   read; 0 on failure. Refusals as quor_stream_read. */
QUOR_C_API int32_t QUOR_C_CALL quor_stream_read_data(quor_stream* s, void* buffer, int32_t count);

/* Writes inside the window (`append` 0, up to its end) or at its end, moving
   the end (`append` 1). The bytes written; -1 without write mode or when the
   window's end cannot be reached (a file stream: QUOR_ERR_STREAM_SEEK), and
   -1 for the refusals of quor_stream_read. */
QUOR_C_API int32_t QUOR_C_CALL quor_stream_write_data(quor_stream* s, const void* buffer, int32_t count, int append);

/* Reads the next text line into `buffer`, which holds `max_length`
   characters and a terminator: the line's text without its CR/LF run, a
   longer line in pieces over several calls. The characters stored; 0 when
   nothing is left. QUOR_ERROR_INVALID_PARAMETER for a NULL buffer or a
   `max_length` below 1; the stream sets no code. */
QUOR_C_API int32_t QUOR_C_CALL quor_stream_read_line(quor_stream* s, char* buffer, int32_t max_length);

/* A new, independent copy of the stream, with one reference for the caller
   (a file stream's copy is read-only, at the same position). NULL on failure:
   QUOR_ERR_COPY_OPEN_FAILED when a file cannot be opened again, else
   QUOR_ERROR_NOT_ENOUGH_MEMORY. */
QUOR_C_API quor_stream* QUOR_C_CALL quor_stream_copy(quor_stream* s);

/* Takes one more reference on the stream, for a second holder; each is given
   back with quor_stream_release. 1, or 0 for NULL. No code. */
QUOR_C_API int QUOR_C_CALL quor_stream_add_reference(quor_stream* s);

/* The stream's count of references (a RIFF object and a running download
   hold one each); -1 for NULL (QUOR_ERROR_INVALID_HANDLE). */
QUOR_C_API int32_t QUOR_C_CALL quor_stream_references(quor_stream* s);

/* Gives back the caller's reference and sets *s to NULL. The stream is
   destroyed when no holder is left; a file stream whose download is still
   attached is destroyed when only the download's own reference would remain
   (stopping the download). Nothing for a NULL pointer or handle. No code. */
QUOR_C_API void QUOR_C_CALL quor_stream_release(quor_stream** s);

/* ---- quor_file_: streams over files ----------------------------------- */

/* Opens the file at `path` read-only, or for reading and writing when
   `writable` is 1, with position 0 at byte `base_offset` of the file. A new
   stream, or NULL: QUOR_ERROR_INVALID_PARAMETER for a NULL path or a negative
   base, QUOR_ERROR_NOT_ENOUGH_MEMORY, and when the file cannot be opened
   (missing, a directory, 2 GiB or more, a path of QUOR_PATH_CAPACITY
   characters or more) the system's reason where the runtime gives one (on
   Windows: 2 not found, 3 no such folder, 5 access denied), else
   QUOR_ERROR_OPEN_FAILED (which a failed allocation inside the open gives
   too). */
QUOR_C_API quor_stream* QUOR_C_CALL quor_file_open(const char* path, int32_t base_offset, int writable);

/* Creates or empties the file at `path` for reading and writing. A new
   stream, or NULL with the reasons of quor_file_open. */
QUOR_C_API quor_stream* QUOR_C_CALL quor_file_create(const char* path);

/* A closed file stream, for quor_download_start. NULL only when memory runs
   out (QUOR_ERROR_NOT_ENOUGH_MEMORY). */
QUOR_C_API quor_stream* QUOR_C_CALL quor_file_new(void);

/* Copies the path of the stream's last successful open or create (empty
   before, and after a discarded download) into `out` of `size` bytes. 1, or
   0 with `out` emptied: QUOR_ERROR_INVALID_HANDLE for a NULL stream or one
   that is no file stream, QUOR_ERROR_INVALID_PARAMETER for a NULL `out`,
   QUOR_ERROR_INSUFFICIENT_BUFFER when the path does not fit. */
QUOR_C_API int QUOR_C_CALL quor_file_path(quor_stream* s, char* out, size_t size);

/* ---- quor_memory_: streams over memory -------------------------------- */

/* An empty memory stream for writing (write mode 1); NULL on failure
   (QUOR_ERROR_NOT_ENOUGH_MEMORY). */
QUOR_C_API quor_stream* QUOR_C_CALL quor_memory_create(void);

/* A memory stream holding a copy of `length` bytes at `data`; the caller
   keeps its buffer and may free it at once. NULL on failure:
   QUOR_ERROR_INVALID_PARAMETER for NULL data, a length of 0 or one above
   2^31 - 1, QUOR_ERROR_NOT_ENOUGH_MEMORY. */
QUOR_C_API quor_stream* QUOR_C_CALL quor_memory_open(const void* data, uint32_t length);

/* A memory stream holding a copy of the resource of type "WAVE" called
   `name` (a string, or QUOR_RESOURCE_ID(n)) of a loaded module. NULL on
   failure: QUOR_ERROR_INVALID_HANDLE for a NULL module,
   QUOR_ERROR_INVALID_PARAMETER for a NULL name, QUOR_ERROR_OPEN_FAILED when
   the module has no such resource or it is empty. */
QUOR_C_API quor_stream* QUOR_C_CALL quor_memory_open_resource(void* module, const char* name);

/* Loads the module (a DLL or other PE file) at `path` as a data file, for
   its resources: its handle, or NULL with the system's reason. On Windows
   any module handle the host has will do as well. */
QUOR_C_API void* QUOR_C_CALL quor_memory_load_module(const char* path);

/* Frees a module of quor_memory_load_module: 1, or 0 with the system's
   reason. */
QUOR_C_API int QUOR_C_CALL quor_memory_free_module(void* module);

/* ---- quor_riff_: RIFF files on streams -------------------------------- */

/* The code of the first four characters of `text`, a shorter text padded
   with spaces ("fmt" is "fmt "); a NULL text is four spaces. No code. */
QUOR_C_API uint32_t QUOR_C_CALL quor_riff_fourcc(const char* text);

/* Writes the code's four characters and a terminator into `text` (5 bytes)
   and returns `text`; NULL for a NULL `text`. No code. */
QUOR_C_API char* QUOR_C_CALL quor_riff_fourcc_text(uint32_t code, char* text);

/* Opens the stream as a RIFF file at its position: checks the 12-byte RIFF
   header, copies it into `info` (when not NULL) and makes the first
   sub-chunk current. The RIFF object holds a reference on the stream until it
   is closed. NULL on failure: QUOR_ERR_STREAM_NOT_READY for a closed stream,
   QUOR_ERR_RIFF_NOT_RIFF, QUOR_ERR_RIFF_CHUNK_READ without a first
   sub-chunk, QUOR_ERROR_OPEN_FAILED for fewer than 12 bytes,
   QUOR_ERROR_INVALID_HANDLE, QUOR_ERROR_NOT_ENOUGH_MEMORY. */
QUOR_C_API quor_riff* QUOR_C_CALL quor_riff_open(quor_stream* stream, quor_chunk_info* info);

/* Starts a new RIFF file of `form_type` at offset 0 of an open, writable
   stream, and holds a reference on it until closed. NULL on failure:
   QUOR_ERR_STREAM_NOT_READY for a closed or read-only stream,
   QUOR_ERROR_OPEN_FAILED when the header cannot be written (memory
   included),
   QUOR_ERROR_INVALID_HANDLE, QUOR_ERROR_NOT_ENOUGH_MEMORY. */
QUOR_C_API quor_riff* QUOR_C_CALL quor_riff_create(quor_stream* stream, uint32_t form_type);

/* Gives the stream's reference back, destroys the RIFF object and sets *riff
   to NULL; nothing for a NULL pointer or handle. No code. */
QUOR_C_API void QUOR_C_CALL quor_riff_close(quor_riff** riff);

/* Copies the current level's header and the current sub-chunk's id and size
   into the arguments that are not NULL: 1, or 0 for a NULL riff
   (QUOR_ERROR_INVALID_HANDLE). */
QUOR_C_API int QUOR_C_CALL quor_riff_current(quor_riff* riff, quor_chunk_info* level, quor_sub_chunk* sub);

/* The depth: 0 at the RIFF level, one more per LIST entered; -1 for NULL
   (QUOR_ERROR_INVALID_HANDLE). */
QUOR_C_API int QUOR_C_CALL quor_riff_level(quor_riff* riff);

/* The stream, without a reference for the caller (valid while the RIFF
   object is); NULL for NULL (QUOR_ERROR_INVALID_HANDLE). */
QUOR_C_API quor_stream* QUOR_C_CALL quor_riff_stream(quor_riff* riff);

/* Reads at the stream's position: the bytes read, with
   QUOR_ERR_RIFF_CHUNK_READ when fewer than `count`. Refusals as
   quor_stream_read (0). */
QUOR_C_API int32_t QUOR_C_CALL quor_riff_read(quor_riff* riff, void* buffer, int32_t count);

/* Reads up to `count` bytes from the start of the current sub-chunk's data:
   the bytes read, with QUOR_ERR_RIFF_CHUNK_READ unless they are the chunk's
   whole size. -1 when the data cannot be reached (no code), and -1 for the
   refusals of quor_stream_read. */
QUOR_C_API int32_t QUOR_C_CALL quor_riff_read_sub_chunk(quor_riff* riff, void* buffer, int32_t count);

/* Finds the next chunk `id` from the end of the current sub-chunk and makes
   it current, the stream at its data; with `skip_current` 0 a matching
   current sub-chunk is taken. 1 with last-error 0; 0 with
   QUOR_ERR_RIFF_CHUNK_READ when the headers run out, or
   QUOR_ERR_RIFF_OUT_OF_BOUNDS. With `restore_on_failure` a failed search
   leaves the cursor and position as they were. */
QUOR_C_API int QUOR_C_CALL quor_riff_seek_to_chunk(quor_riff* riff, uint32_t id, int skip_current,
                                                   int restore_on_failure);

/* Makes the level's first sub-chunk current: 1 with last-error 0; 0 with
   QUOR_ERR_RIFF_HEADER_READ, or no code when it cannot be reached. */
QUOR_C_API int QUOR_C_CALL quor_riff_first(quor_riff* riff);

/* Makes the level's next sub-chunk current: 1 with last-error 0; 0 with no
   code at the level's exact end, QUOR_ERR_RIFF_OUT_OF_BOUNDS with 8 bytes of
   the level or fewer left, QUOR_ERR_RIFF_CHUNK_READ for a corrupt chunk. */
QUOR_C_API int QUOR_C_CALL quor_riff_next(quor_riff* riff);

/* Makes the sub-chunk before the current one current: 1 with last-error 0;
   0 with QUOR_ERR_RIFF_OUT_OF_BOUNDS at the first, QUOR_ERR_RIFF_CHUNK_READ
   when the level cannot be walked. */
QUOR_C_API int QUOR_C_CALL quor_riff_previous(quor_riff* riff);

/* Makes the chunk header at stream offset `offset` of the level current:
   1 (no code); 0 with QUOR_ERR_RIFF_OUT_OF_BOUNDS for an offset outside the
   level or an unreadable header. */
QUOR_C_API int QUOR_C_CALL quor_riff_seek_to_offset(quor_riff* riff, int32_t offset);

/* Enters the current sub-chunk when it is a LIST: 1 with last-error 0; 0
   with no code for another chunk, QUOR_ERR_RIFF_TOO_DEEP at depth 49,
   QUOR_ERR_RIFF_HEADER_READ or QUOR_ERR_RIFF_CHUNK_READ for a damaged
   list. */
QUOR_C_API int QUOR_C_CALL quor_riff_descend(quor_riff* riff);

/* Goes back to the enclosing level, where the list just left is current:
   1 with last-error 0; 0 with no code at depth 0, QUOR_ERR_RIFF_HEADER_READ
   for an unreadable enclosing header. */
QUOR_C_API int QUOR_C_CALL quor_riff_ascend(quor_riff* riff);

/* Appends a chunk `id` of `length` bytes (no pad byte after an odd length)
   and brings the sizes of the RIFF and every entered LIST up to date. 1, or 0
   (no code) for a negative length, a RIFF that would pass 2^31 - 1 bytes or
   a failed write; QUOR_ERROR_INVALID_PARAMETER for NULL data with a length. */
QUOR_C_API int QUOR_C_CALL quor_riff_write_chunk(quor_riff* riff, uint32_t id, const void* data, int32_t length);

/* Appends an empty LIST of `list_type`, current for quor_riff_descend to
   enter; 1, or 0 as quor_riff_write_chunk. */
QUOR_C_API int QUOR_C_CALL quor_riff_write_list(quor_riff* riff, uint32_t list_type);

/* Writes raw bytes at the stream's position, which must be the RIFF's end,
   and counts them in every open level: the bytes written, 0 past 2^31 - 1
   bytes. Refusals as quor_stream_read. */
QUOR_C_API int32_t QUOR_C_CALL quor_riff_write(quor_riff* riff, const void* data, int32_t length);

/* Appends a chunk header `id` whose size is set by quor_riff_end_stream, for
   data written in pieces with quor_riff_write_stream_data. 1, or 0 (no
   code). */
QUOR_C_API int QUOR_C_CALL quor_riff_start_stream(quor_riff* riff, uint32_t id);

/* Writes one piece of the streamed chunk: the bytes written. Refusals as
   quor_stream_read. */
QUOR_C_API int32_t QUOR_C_CALL quor_riff_write_stream_data(quor_riff* riff, const void* data, int32_t length);

/* The bytes written since quor_riff_start_stream; -1 for NULL. */
QUOR_C_API int32_t QUOR_C_CALL quor_riff_stream_data_count(quor_riff* riff);

/* Sets the streamed chunk's size and counts it in every open level: 1, or 0
   (no code) when a size cannot be written. */
QUOR_C_API int QUOR_C_CALL quor_riff_end_stream(quor_riff* riff);

/* ---- quor_session_: internet sessions --------------------------------- */

/* Opens an internet session with the `agent` name and an access type
   QUOR_INTERNET_*, with the proxy list and bypass list (both may be NULL).
   Every call on it blocks, so downloads run on workers of their own. The
   session constructed last receives the notifications that concern no
   download. NULL on failure with the internet client's code,
   QUOR_ERROR_INVALID_PARAMETER for a NULL agent,
   QUOR_ERROR_NOT_ENOUGH_MEMORY. */
QUOR_C_API quor_session* QUOR_C_CALL quor_session_open(const char* agent, uint32_t access_type, const char* proxy,
                                                       const char* bypass);

/* 1 while the session is open, else 0 (the client may close it on its own
   when its connection ends). No code. */
QUOR_C_API int QUOR_C_CALL quor_session_is_open(quor_session* session);

/* The installed internet client's version, QUOR_CLIENT_VERSION_*; -1 for
   NULL (QUOR_ERROR_INVALID_HANDLE). */
QUOR_C_API int QUOR_C_CALL quor_session_client_version(quor_session* session);

/* The session's recursive lock, which closing takes too; each lock needs its
   unlock on the same thread. No code. */
QUOR_C_API void QUOR_C_CALL quor_session_lock(quor_session* session);
QUOR_C_API void QUOR_C_CALL quor_session_unlock(quor_session* session);

/* Closes the session, destroys the object and sets *session to NULL. Every
   download started on it must have ended first. Nothing for NULL. No code. */
QUOR_C_API void QUOR_C_CALL quor_session_close(quor_session** session);

/* ---- quor_download_: a URL into a file stream ------------------------- */

/* Creates the file `local_path` on a closed file stream (quor_file_new) and
   starts a download of `url` into it on a worker thread; the download holds
   a reference on the stream. 1 when the file was created (the worker's own
   failures show in quor_download_succeeded); 0 with
   QUOR_ERR_STREAM_ALREADY_OPEN on an open stream, QUOR_ERR_INTERNET_NOT_OPEN
   for a closed session, the reason of quor_file_create when the file
   cannot be created, QUOR_ERROR_INVALID_HANDLE for a NULL session or a
   stream that is no file stream, QUOR_ERROR_INVALID_PARAMETER for a NULL url
   or path. The session must stay open until the download has
   ended. */
QUOR_C_API int QUOR_C_CALL quor_download_start(quor_stream* file, quor_session* session, const char* url,
                                               const char* local_path);

/* 1 while the download is running, else 0. No code. */
QUOR_C_API int QUOR_C_CALL quor_download_is_running(quor_stream* file);

/* The bytes written so far and the announced total (0: none announced), into
   the pointers that are not NULL: 1; 0 with nothing written without a
   download or once it has ended. No code. */
QUOR_C_API int QUOR_C_CALL quor_download_amounts(quor_stream* file, uint32_t* downloaded, uint32_t* total);

/* 1 when the whole body arrived, else 0; QUOR_ERR_NO_DOWNLOAD without a
   download. */
QUOR_C_API int QUOR_C_CALL quor_download_succeeded(quor_stream* file);

/* Stops the download (waiting for its worker), then reopens the file
   read-only (`discard` 0: the open's result) or deletes it (`discard` 1:
   1). 0 with QUOR_ERR_NO_DOWNLOAD without a download. */
QUOR_C_API int QUOR_C_CALL quor_download_complete(quor_stream* file, int discard);

/* Flags of quor_download_start_with; they combine. Without any, a download
   moves at most 256000 bytes every 500 ms. */
#define QUOR_DOWNLOAD_FULL_SPEED 0x1u /* no pause between passes of up to 1 MiB */
/* Continue the local file as it stands: the rest is asked for with a Range
   request and appended on 206; a 200 starts the file over; a 416 whose total
   is the file's size is a whole file at once; any other answer fails with
   the file untouched. */
#define QUOR_DOWNLOAD_CONTINUE 0x2u

/* quor_download_start with flags (QUOR_DOWNLOAD_*); other bits are refused
   with QUOR_ERROR_INVALID_PARAMETER. Codes as quor_download_start. */
QUOR_C_API int QUOR_C_CALL quor_download_start_with(quor_stream* file, quor_session* session, const char* url,
                                                    const char* local_path, uint32_t flags);

/* Why a download ended without the whole file: the kind, then what goes
   with it. */
enum {
    QUOR_DOWNLOAD_OK = 0,                    /* still running, or the whole file arrived */
    QUOR_DOWNLOAD_STOPPED = 1,               /* stopped by the host */
    QUOR_DOWNLOAD_HTTP_STATUS = 2,           /* the server answered http_status */
    QUOR_DOWNLOAD_CANNOT_CONNECT = 3,        /* connection refused or unreachable */
    QUOR_DOWNLOAD_NAME_NOT_RESOLVED = 4,     /* the server's name does not resolve */
    QUOR_DOWNLOAD_TIMEOUT = 5,               /* the server stopped answering */
    QUOR_DOWNLOAD_CERTIFICATE_UNTRUSTED = 6, /* no trusted authority signed it */
    QUOR_DOWNLOAD_CERTIFICATE_EXPIRED = 7,   /* out of its dates */
    QUOR_DOWNLOAD_CERTIFICATE_NAME = 8,      /* it names another server */
    QUOR_DOWNLOAD_PROXY_UNREACHABLE = 9,     /* the proxy could not be reached */
    QUOR_DOWNLOAD_SHORT_BODY = 10,           /* ended before the announced length */
    QUOR_DOWNLOAD_WRITE_FAILED = 11,         /* the local file refused the data (error) */
    QUOR_DOWNLOAD_TOO_MANY_REDIRECTS = 12,   /* more than 20 redirects */
    QUOR_DOWNLOAD_RANGE_REFUSED = 13,        /* the answer does not continue the file */
    QUOR_DOWNLOAD_CONNECTION_BROKEN = 14,    /* the connection broke (no length announced) */
    QUOR_DOWNLOAD_OTHER = 15                 /* another failure of the internet client (error) */
};

typedef struct quor_download_failure {
    uint32_t kind;        /* QUOR_DOWNLOAD_* above */
    uint32_t error;       /* the system's code of the failed call, 0 when none */
    uint32_t http_status; /* the response's HTTP status, 0 when none came */
    char status_text[64]; /* its reason phrase, zero-terminated, empty when none */
    uint32_t received;    /* bytes in the local file when it ended */
    uint32_t announced;   /* the whole file's announced size, 0 when none */
} quor_download_failure;

/* Fills *failure once the download has ended: 1. 0 with *failure unchanged
   and no code while it runs; 0 with QUOR_ERR_NO_DOWNLOAD without a download,
   QUOR_ERROR_INVALID_PARAMETER for a NULL failure. */
QUOR_C_API int QUOR_C_CALL quor_download_get_failure(quor_stream* file, quor_download_failure* failure);

/* One line of plain words for *failure into `out` (`size` bytes, always
   zero-terminated when size > 0): the length of the whole text, cut short
   when it is `size` or more. 0 for a NULL failure. No code. */
QUOR_C_API size_t QUOR_C_CALL quor_download_describe(const quor_download_failure* failure, char* out, size_t size);

/* ---- quor_log_: the process-wide diagnostic log ----------------------- */
/* Lines are "hh:mm:ss [mmm mils] : ", the text and CR LF. No function of the
   log reports a failure or sets a code: a line that cannot be written is
   dropped. */

/* Ends any log already set up and prepares one for the file at `path`; the
   first line written creates or empties the file. A NULL or empty path, or
   one of QUOR_PATH_CAPACITY characters or more, leaves no log. */
QUOR_C_API void QUOR_C_CALL quor_log_init(const char* path);

/* Closes the log; lines after it are dropped. */
QUOR_C_API void QUOR_C_CALL quor_log_deinit(void);

/* The logging switch, 1 at load: 0 stops writing, another value resumes. */
QUOR_C_API void QUOR_C_CALL quor_log_on(int value);

/* The value last given to quor_log_on (1 before any). */
QUOR_C_API int QUOR_C_CALL quor_log_is_on(void);

/* Writes one line holding `text`; nothing for NULL or an empty text. */
QUOR_C_API void QUOR_C_CALL quor_log_line(const char* text);

/* Writes one line of printf-formatted text, cut to 2047 characters; nothing
   for a NULL format. */
QUOR_C_API void QUOR_C_CALL quor_log_format(const char* format, ...);

/* Writes four lines on the machine's memory: load, physical memory, paging
   file and virtual address space. */
QUOR_C_API void QUOR_C_CALL quor_log_memory(void);

/* Writes "time for <name>: <end - start> ms", the difference taken modulo
   2^32; times from quor_log_ticks. A NULL name counts as empty. */
QUOR_C_API void QUOR_C_CALL quor_log_time(const char* name, uint32_t start, uint32_t end);

/* Milliseconds since the system started, modulo 2^32: the clock of
   quor_log_time. */
QUOR_C_API uint32_t QUOR_C_CALL quor_log_ticks(void);

/* ---- quor_regkey_: registry keys ------------------------------------- */
/* The registry functions set no code of their own: a 0 or NULL result is
   their whole answer, apart from this layer's QUOR_ERROR_* refusals. Names of
   NULL or "" mean a key's default value. */

/* An object over a predefined root QUOR_HKEY_*, to open sub-keys from. NULL
   with QUOR_ERROR_INVALID_PARAMETER for another value, or
   QUOR_ERROR_NOT_ENOUGH_MEMORY. */
QUOR_C_API quor_regkey* QUOR_C_CALL quor_regkey_root(uint32_t root);

/* Opens the sub-key path `name` (backslash-separated) of `parent` as a new
   object with a handle of its own. NULL with QUOR_ERROR_OPEN_FAILED when the
   registry refuses (a missing key, say), QUOR_ERROR_INVALID_HANDLE,
   QUOR_ERROR_INVALID_PARAMETER for a NULL name, QUOR_ERROR_NOT_ENOUGH_MEMORY. */
QUOR_C_API quor_regkey* QUOR_C_CALL quor_regkey_open(quor_regkey* parent, const char* name);

/* Opens the sub-key path, creating what is missing; NULL as
   quor_regkey_open. */
QUOR_C_API quor_regkey* QUOR_C_CALL quor_regkey_create(quor_regkey* parent, const char* name);

/* Closes the key, destroys the object and sets *key to NULL; nothing for
   NULL. */
QUOR_C_API void QUOR_C_CALL quor_regkey_release(quor_regkey** key);

/* 1 when the key has a value called `name`, else 0. */
QUOR_C_API int QUOR_C_CALL quor_regkey_value_exists(quor_regkey* key, const char* name);

/* The value's bytes as the key object keeps them, always followed by a zero
   byte, with their count in *size (when not NULL). NULL for a missing, empty
   or unreadable value. The bytes belong to the key object: valid until its
   next read, its next quor_regkey_set_string, or its release. */
QUOR_C_API const void* QUOR_C_CALL quor_regkey_get_data(quor_regkey* key, const char* name, uint32_t* size);

/* The value as a terminated string, kept as quor_regkey_get_data keeps it;
   NULL in the same cases. */
QUOR_C_API const char* QUOR_C_CALL quor_regkey_get_string(quor_regkey* key, const char* name);

/* Up to 4 bytes of the value as a number; 0 when it is missing or longer
   than 4 bytes (and for NULL, with QUOR_ERROR_INVALID_HANDLE). */
QUOR_C_API uint32_t QUOR_C_CALL quor_regkey_get_number(quor_regkey* key, const char* name);

/* Writes a string value (REG_SZ): 1, or 0 when the registry refuses;
   QUOR_ERROR_INVALID_PARAMETER for a NULL text. */
QUOR_C_API int QUOR_C_CALL quor_regkey_set_string(quor_regkey* key, const char* name, const char* text);

/* Writes a 32-bit number value (REG_DWORD): 1, or 0 when the registry
   refuses. */
QUOR_C_API int QUOR_C_CALL quor_regkey_set_number(quor_regkey* key, const char* name, uint32_t number);

/* Writes `size` bytes as a binary value (REG_BINARY): 1, or 0 when the
   registry refuses; QUOR_ERROR_INVALID_PARAMETER for NULL data with a
   size. */
QUOR_C_API int QUOR_C_CALL quor_regkey_set_data(quor_regkey* key, const char* name, const void* data, uint32_t size);

/* Copies the name of the sub-key at `index` (in name order) into `name` of
   `size` bytes: 1 when it fits with its terminator; 0 past the last one,
   when it does not fit, or on failure (QUOR_ERROR_INSUFFICIENT_BUFFER for a
   `size` of 0, QUOR_ERROR_INVALID_PARAMETER for a NULL `name`; else no
   code). */
QUOR_C_API int QUOR_C_CALL quor_regkey_enum_sub_keys(quor_regkey* key, uint32_t index, char* name, uint32_t size);

/* The same for the values, in the order they were created. */
QUOR_C_API int QUOR_C_CALL quor_regkey_enum_values(quor_regkey* key, uint32_t index, char* name, uint32_t size);

/* Deletes the sub-key `name`, which must have no sub-keys of its own: 1, or
   0 when it cannot be deleted; QUOR_ERROR_INVALID_PARAMETER for NULL. */
QUOR_C_API int QUOR_C_CALL quor_regkey_delete_sub_key(quor_regkey* key, const char* name);

/* Deletes every sub-key below this key, depth first, keeping the key and
   its values: 1, or 0 at the first one that cannot be deleted (those before
   stay deleted). */
QUOR_C_API int QUOR_C_CALL quor_regkey_delete_tree(quor_regkey* key);

/* Deletes the value `name`: 1 when the key was valid (the registry's own
   outcome is not reported), 0 for NULL. */
QUOR_C_API int QUOR_C_CALL quor_regkey_delete_value(quor_regkey* key, const char* name);

/* ---- quor_path_: path strings ---------------------------------------- */
/* Windows paths as text: the backslash is the separator, a path's drive
   part is everything before its first backslash, comparisons are
   case-sensitive except the extension test. Only quor_path_exists asks the
   file system. Functions that write take `out` and its size in bytes: on
   failure `out` holds "" (when `size` is not 0), with
   QUOR_ERROR_INSUFFICIENT_BUFFER when the answer did not fit and
   QUOR_ERROR_INVALID_PARAMETER for a NULL argument; an answer of 0 of the
   function itself sets no code. */

/* 1 when the path names an existing file or directory, else 0. */
QUOR_C_API int QUOR_C_CALL quor_path_exists(const char* path);

/* 1 when the path holds no colon (\x, \\server\x and "" are relative). */
QUOR_C_API int QUOR_C_CALL quor_path_is_relative(const char* path);

/* 1 when `first` is not empty and both begin with the same character. */
QUOR_C_API int QUOR_C_CALL quor_path_same_drive(const char* first, const char* second);

/* `out` = the drive part of `drive_path` followed by `path` (C:\a\f.txt and
   \x\y.txt give C:\x\y.txt): 1; 0 when `drive_path` has no backslash. */
QUOR_C_API int QUOR_C_CALL quor_path_add_drive(const char* drive_path, const char* path, char* out, size_t size);

/* `out` = `path` from its first backslash on: 1; 0 without a backslash. */
QUOR_C_API int QUOR_C_CALL quor_path_strip_drive(const char* path, char* out, size_t size);

/* `out` = the text after the last backslash: 1; 0 when no backslash follows
   the first character. */
QUOR_C_API int QUOR_C_CALL quor_path_file_name(const char* path, char* out, size_t size);

/* `out` = the directory part, up to and including the last backslash: 1; 0
   when the path has none. */
QUOR_C_API int QUOR_C_CALL quor_path_directory(const char* path, char* out, size_t size);

/* Ends `path` in place right after its last dot (name.txt becomes name.):
   1; 0, unchanged, without a dot or with only a leading one. */
QUOR_C_API int QUOR_C_CALL quor_path_remove_extension(char* path);

/* 1 when the text after the last dot equals `extension` (no dot), case
   ignored. */
QUOR_C_API int QUOR_C_CALL quor_path_has_extension(const char* path, const char* extension);

/* `out` = `path` in the library's relative form against the directory of
   the file `base` (C:\a\b\f.txt and C:\a\c\g.txt give \..\c\g.txt): 1; 0
   for another drive or a base without a directory. */
QUOR_C_API int QUOR_C_CALL quor_path_to_relative(const char* base, const char* path, char* out, size_t size);

/* `out` = the absolute path that the relative form `relative` names against
   the directory of the file `base`: 1; 0 when it names nothing or the base
   has no directory. */
QUOR_C_API int QUOR_C_CALL quor_path_to_absolute(const char* base, const char* relative, char* out, size_t size);

/* ---- quor_probe_: the media runtime probe ------------------------------ */

/* 1 when the Windows Media runtime that plays WMA is installed: its core
   library wmvcore.dll in the system directory carries a file version above
   7.1, or 7.1 with a fourth part of 3055 or more, and wmsysprx.prx exists in
   the Windows directory; else 0, whatever the reason. Keeps no state. No
   code. */
QUOR_C_API int QUOR_C_CALL quor_probe_supports_wma(void);

#ifdef __cplusplus
}
#endif

#endif /* QUOR_C_H */

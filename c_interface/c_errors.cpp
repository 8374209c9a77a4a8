// SPDX-License-Identifier: MIT
// The last-error value, and the C names of the library's codes.
#include "c_interface/boundary.h"
#include "c_interface/quor_c.h"
#include "internet/internet_access.h"
#include "module/quor_version.h"
#include "streams/error_codes.h"

// The C header spells out the codes of the classes; they must never drift.
static_assert(QUOR_ERR_STREAM_SEEK == ERR_STREAM_SEEK);
static_assert(QUOR_ERR_RIFF_HEADER_READ == ERR_RIFF_HEADER_READ);
static_assert(QUOR_ERR_STREAM_NOT_READY == ERR_STREAM_NOT_READY);
static_assert(QUOR_ERR_STREAM_ALREADY_OPEN == ERR_STREAM_ALREADY_OPEN);
static_assert(QUOR_ERR_COPY_OPEN_FAILED == ERR_COPY_OPEN_FAILED);
static_assert(QUOR_ERR_RIFF_CHUNK_READ == ERR_RIFF_CHUNK_READ);
static_assert(QUOR_ERR_RIFF_OUT_OF_BOUNDS == ERR_RIFF_OUT_OF_BOUNDS);
static_assert(QUOR_ERR_RIFF_NOT_RIFF == ERR_RIFF_NOT_RIFF);
static_assert(QUOR_ERR_RIFF_TOO_DEEP == ERR_RIFF_TOO_DEEP);
static_assert(QUOR_ERR_INTERNET_NOT_OPEN == ERR_INTERNET_NOT_OPEN);
static_assert(QUOR_ERR_NO_DOWNLOAD == ERR_NO_DOWNLOAD);
// ... and the system's values that it names, and the seek origins.
static_assert(QUOR_ERROR_INVALID_HANDLE == ERROR_INVALID_HANDLE);
static_assert(QUOR_ERROR_NOT_ENOUGH_MEMORY == ERROR_NOT_ENOUGH_MEMORY);
static_assert(QUOR_ERROR_INVALID_PARAMETER == ERROR_INVALID_PARAMETER);
static_assert(QUOR_SEEK_SET == SEEK_SET && QUOR_SEEK_CUR == SEEK_CUR && QUOR_SEEK_END == SEEK_END);
static_assert(QUOR_INTERNET_PRECONFIG == INTERNET_OPEN_TYPE_PRECONFIG);
static_assert(QUOR_INTERNET_DIRECT == INTERNET_OPEN_TYPE_DIRECT);
static_assert(QUOR_INTERNET_PROXY == INTERNET_OPEN_TYPE_PROXY);
static_assert(QUOR_PATH_CAPACITY == quor::kPathCapacity);
static_assert(QUOR_CLIENT_VERSION_10 == ieVersion10 && QUOR_CLIENT_VERSION_11 == ieVersion11 &&
              QUOR_CLIENT_VERSION_12 == ieVersion12 && QUOR_CLIENT_VERSION_OTHER == ieVersionOther);
// A chunk header of the C interface is laid out as the class's own.
static_assert(sizeof(quor_chunk_info) == sizeof(_chunkInfo) && sizeof(quor_sub_chunk) == sizeof(_subChunk));

extern "C" {

uint32_t quor_last_error(void) { return GetLastError(); }

void quor_set_last_error(uint32_t code) { SetLastError(code); }

const char* quor_version(void) { return QUOR_VERSION_STRING; }

}  // extern "C"

// SPDX-License-Identifier: MIT
// The runtime's buffered files as the streams use them, through the runtime's
// public calls only. Every file is unbuffered in the runtime, so that each
// write reaches the operating system as one call and a flush has nothing left
// to do; reads go through a read-ahead buffer of this layer's own. Positions
// are 64-bit on every platform. The seam for injected failures is here too.
#pragma once

#include <cstdint>
#include <cstdio>

namespace quor::rt {

// fopen in binary mode; a directory is refused on every platform. A file
// whose record cannot be allocated is closed again and refused with ENOMEM.
FILE* Open(const char* path, const char* mode) noexcept;
int Close(FILE* file) noexcept;

// Served from the read-ahead buffer where it holds the bytes; a read of the
// buffer's size or more goes straight into `buffer`. A short count means the
// end of the file (or an error), and the runtime's marks of it are cleared,
// so that a file that grows later is read again.
size_t Read(void* buffer, size_t count, FILE* file) noexcept;

// Hands the bytes to the operating system in one call, from the stream's
// position (after a read the runtime is first moved there, as an update-mode
// file requires between input and output). An injected failure of the write
// or of the flush that follows it delivers nothing and returns 0 with errno
// ENOSPC, as a full disk does.
size_t Write(const void* buffer, size_t count, FILE* file) noexcept;

// True when every byte written reached the operating system; nothing is ever
// left buffered, so this only marks the switch from output to input.
bool Flush(FILE* file) noexcept;

// 0 on success, as fseek. A seek that lands inside the read-ahead bytes or
// just past them makes no call; a failed seek leaves position and buffered
// bytes as they were.
int Seek(FILE* file, int64_t offset, int origin) noexcept;
int64_t Tell(FILE* file) noexcept;

// Whether the file was opened with a mode that allows writing.
bool IsWritable(FILE* file) noexcept;

}  // namespace quor::rt

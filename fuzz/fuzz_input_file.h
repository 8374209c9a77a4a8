// SPDX-License-Identifier: MIT
// The temporary file through which a fuzz target hands each input to calls
// that take a path.
#pragma once

#include <cstddef>
#include <string>

namespace quor::fuzz {

// The input file's path. The first call creates the file, empty, as
// $TMPDIR/STEM-XXXXXX (/tmp when TMPDIR is unset or empty) and arranges for its
// removal at exit; it aborts when the file cannot be made. Later calls return
// the same path, whatever their stem.
const std::string& InputFile(const char* stem);

// Replaces the input file's contents with the `size` bytes at `data`; false
// when they were not all written. InputFile must have been called first.
bool WriteInputFile(const void* data, size_t size);

}  // namespace quor::fuzz

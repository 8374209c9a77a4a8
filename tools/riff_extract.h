// SPDX-License-Identifier: MIT
// quor riff --extract: the data of one chunk, and nothing else, on standard
// output.
#pragma once

#include <string>

#include <quor.h>

#include "tools/riff_walk.h"

namespace quor::tool {

// Writes the data of the chunk that `walk` stopped at (searched for as
// `target`) from `stream` to standard output: 0. When the walk did not find it,
// or its data cannot be read whole, says why (naming `path`, the input) and
// returns 1 with nothing written: the data is read whole before any of it
// goes out.
int ExtractChunk(CRefObj& stream, const RiffWalk& walk, ULONG target, const std::string& path);

}  // namespace quor::tool

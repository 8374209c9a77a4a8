// SPDX-License-Identifier: MIT
// The two forms quor riff prints a walked tree in: one line per chunk, or one
// JSON object that nests the same fields.
#pragma once

#include <string>

#include "tools/riff_walk.h"

namespace quor::tool {

// One line per chunk, depth first: its offset (10 wide), its id indented by
// depth, its size, the type of a RIFF or LIST, and "+pad" after a chunk the
// walk stepped over a pad byte after. Empty when no RIFF header was read.
std::string TreeText(const RiffWalk& walk);

// The tree as one JSON object and a line break: "id", "offset", "size", "pad"
// (only when true), and for a level "type" and "chunks". A walk that stopped
// adds "error" {"offset", "id", "message"} to the root object, which holds
// only that when no RIFF header was read.
std::string TreeJson(const RiffWalk& walk);

}  // namespace quor::tool

// SPDX-License-Identifier: MIT
// The user's home folder as the POSIX layer finds it, in one place for every
// folder that the layer derives from it (the Wine-style prefix of paths.cpp,
// the registry's file).
#pragma once

#include <string>

namespace quor::posix {

// What a caller makes of a $HOME that is set but is no absolute path.
enum class RelativeHome {
    Refuse,  // there is no home
    Skip,    // the password database is asked instead, as for an unset $HOME
};

// The home folder of the user running the process: $HOME when it is set and
// not empty, else the home of the user's entry in the password database.
// Trailing '/' are dropped, the root staying "/". False when the folder found
// is no absolute path (a relative one would move with the working directory)
// or none is found. May throw std::bad_alloc.
bool HomeDirectory(RelativeHome relative, std::string& out);

// Drops the trailing '/' of a folder's path, so that "/f/" and "/f" join
// alike; the root stays "/".
void DropTrailingSlashes(std::string& folder) noexcept;

}  // namespace quor::posix

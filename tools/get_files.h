// SPDX-License-Identifier: MIT
// Where quor get keeps a download while it arrives: beside its target, under a
// temporary name, put in place only once it is whole, so that a download that
// fails never touches a file that is there already.
#pragma once

#include <string>

namespace quor::tool {

// FILE.part: the name a download takes first, which --keep-partial then keeps
// and --continue continues.
std::string PartName(const std::string& target);

// A name beside `target` that no file has: FILE.part, else FILE.part.1 ...
// FILE.part.99; empty when every one is taken.
std::string FreePartName(const std::string& target);

// The last of the names FreePartName tries, for a message when all are taken.
std::string LastPartName(const std::string& target);

// Copies the file `from` into the new file `to`, which must not exist; why
// not when it fails, after removing what it made of `to`.
std::string CopyToNewFile(const std::string& from, const std::string& to);

// Puts the whole download `part` in place of `target`, replacing a file that
// is there when `replace`; why not when it fails.
std::string PutInPlace(const std::string& part, const std::string& target, bool replace);

}  // namespace quor::tool

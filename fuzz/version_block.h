// SPDX-License-Identifier: MIT
// The version queries that the file fuzzers run on their input file.
#pragma once

namespace quor::fuzz {

// Reads the version block of the file at `path` into a buffer of exactly the
// size reported, then asks for every sub-block form and reads each answer
// whole, so that a read past the block shows. Traps when a buffer one byte
// short is filled, or when an answer lies outside the block.
void QueryVersionBlock(const char* path);

}  // namespace quor::fuzz

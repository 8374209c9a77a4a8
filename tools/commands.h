// SPDX-License-Identifier: MIT
// The quor tool's subcommands. Each adds itself to the application and runs
// when chosen; results are written to standard output, errors to standard error.
#pragma once

#include <CLI/CLI.hpp>

namespace quor::tool {

// FILE of cat, lines and riff may be "-", standard input, read as it comes.

// `quor cat FILE [--offset N] [--window START END] [--loop BYTES]`
void AddCatCommand(CLI::App& app, int& status);

// `quor lines FILE [--max N]`
void AddLinesCommand(CLI::App& app, int& status);

// `quor riff FILE [--json] [--pad auto|yes|no] [--extract ID]`
void AddRiffCommand(CLI::App& app, int& status);

// `quor tone OUT.wav [--seconds S] [--rate R] [--freq F]`
void AddToneCommand(CLI::App& app, int& status);

// `quor get URL FILE [-C] [--paced] [--agent NAME] [--proxy LIST [--bypass LIST] | --no-proxy] [--force]
//  [--keep-partial] [--quiet]`
void AddGetCommand(CLI::App& app, int& status);

// `quor path NAME ARGS...`: rel BASE PATH, abs BASE REL, exists, is-relative,
// same-drive, add-drive, strip-drive, file-name, directory, strip-extension, has-extension
void AddPathCommand(CLI::App& app, int& status);

// `quor probe`: the media runtime probe's answer (1 or 0) on the first line, then what it found
void AddProbeCommand(CLI::App& app, int& status);

// `quor reg get|set|list|delete KEY [NAME] [VALUE] [--dword N | --binary HEX]`
void AddRegCommand(CLI::App& app, int& status);

// `quor demo [--dir DIR]`: the library's typical run end to end, offline, in one folder
void AddDemoCommand(CLI::App& app, int& status);

}  // namespace quor::tool

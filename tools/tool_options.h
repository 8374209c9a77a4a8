// SPDX-License-Identifier: MIT
// Options of the tool's commands that carry numbers. A value is taken only
// when it is a number of the option's kind inside the option's range; anything
// else is a usage error (exit status 2) whose message names the option, its
// range and the value given, before the command runs:
// "quor cat: --offset must be a whole number from 0 to 2147483647, not 4294967296".
#pragma once

#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace quor::tool {

// The status of every command, as each command's help says.
inline const char* const kExitStatusHelp =
    "Exit status: 0 on success, 1 when the job fails (a file that cannot be used, a write\n"
    "that fails), 2 when the command line is wrong.";

// A usage error: the command line asks for what cannot be done.
[[noreturn]] inline void RefuseOption(const std::string& message) { throw CLI::ValidationError(message); }

// `text` as a whole decimal number in [min, max], else a usage error naming `option`.
inline int64_t WholeNumber(const std::string& option, const std::string& text, int64_t min, int64_t max) {
    int64_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last || value < min || value > max) {
        RefuseOption(option + " must be a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                     ", not " + text);
    }
    return value;
}

// `text` as a finite decimal number above 0, else a usage error naming `option`.
inline double PositiveNumber(const std::string& option, const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // strtod takes "nan", "inf" and hexadecimal; none of them is a length or a frequency.
    const bool plain = text.find_first_not_of("0123456789.eE+-") == std::string::npos;
    if (text.empty() || !plain || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value) ||
        value <= 0.0) {
        RefuseOption(option + " must be a number above 0, not " + text);
    }
    return value;
}

// An option taking one whole number in [min, max]; `target` keeps its value
// (shown in the help as the default) when the option is not given.
inline CLI::Option* AddWholeOption(CLI::App& command, const std::string& name, int64_t& target, int64_t min,
                                   int64_t max, const std::string& description) {
    CLI::Option* option = command.add_option(
        name,
        [&target, name, min, max](const CLI::results_t& values) {
            target = WholeNumber(name, values.at(0), min, max);
            return true;
        },
        description);
    return option->type_name("N")->expected(1)->default_str(std::to_string(target));
}

// An option taking one number above 0, with `target` as for AddWholeOption.
inline CLI::Option* AddPositiveOption(CLI::App& command, const std::string& name, double& target,
                                      const std::string& description) {
    CLI::Option* option = command.add_option(
        name,
        [&target, name](const CLI::results_t& values) {
            target = PositiveNumber(name, values.at(0));
            return true;
        },
        description);
    CLI::Option* shown = option->type_name("X")->expected(1);
    std::string text = std::to_string(target);  // 440.000000 shown as 440
    while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.')) text.pop_back();
    return shown->default_str(text);
}

}  // namespace quor::tool

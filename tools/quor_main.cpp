// SPDX-License-Identifier: MIT
// quor: a command-line tool over the library, for trying it on real files.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/tool_io.h"
#include "tools/tool_options.h"

namespace {

// The tool's build always gives its version (tools/CMakeLists.txt).
const char* const kVersion = "quor " QUOR_TOOL_VERSION;

// "quor" and the command chosen, as every message of a command starts.
std::string CommandName(const CLI::App& app) {
    std::string command = "quor";
    for (const CLI::App* chosen : app.get_subcommands()) command += " " + chosen->get_name();
    return command;
}

// A usage error names the command it concerns, as every other error of the
// tool does: "quor get: URL is required".
std::string UsageError(const CLI::App* app, const CLI::Error& error) {
    const std::string command = CommandName(*app);
    return command + ": " + error.what() + "\nRun '" + command + " --help' for more information.\n";
}

std::vector<CLI::App*> Commands(CLI::App& level) {
    return level.get_subcommands([](CLI::App*) { return true; });
}

// The commands of `level`, one a line with what each does.
std::string CommandList(CLI::App& level) {
    size_t width = 0;
    for (const CLI::App* command : Commands(level)) width = std::max(width, command->get_name().size());
    std::string list = "Commands:\n";
    for (const CLI::App* command : Commands(level)) {
        const std::string& name = command->get_name();
        list += "  " + name + std::string(width - name.size() + 2, ' ') + command->get_description() + "\n";
    }
    return list;
}

// Checks the words that choose a command (and a command's own command, as in
// "quor reg get") before the parser sees them: a word that names no command
// is reported as such, with the list, and so is a missing command. -1 when the
// parser is to go on; else the exit status. Options stop the check: the
// parser reports those.
int CheckCommandWords(CLI::App& app, int argc, char** argv) {
    CLI::App* level = &app;
    std::string name = "quor";
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!word.empty() && word[0] == '-') {
            // Where a command is expected, only --help (and --version) can stand.
            const std::string option = word.substr(0, word.find('='));
            if (word == "--" || level->get_option_no_throw(option) != nullptr) return -1;
            std::fprintf(stderr, "%s: unknown option %s\nRun '%s --help' for more information.\n", name.c_str(),
                         word.c_str(), name.c_str());
            return 2;
        }
        CLI::App* chosen = nullptr;
        for (CLI::App* command : Commands(*level)) {
            if (command->check_name(word)) chosen = command;
        }
        if (chosen == nullptr) {
            std::fprintf(stderr, "%s: unknown command %s\n%sRun '%s --help' for more information.\n", name.c_str(),
                         word.c_str(), CommandList(*level).c_str(), name.c_str());
            return 2;
        }
        level = chosen;
        name += " " + word;
        if (Commands(*level).empty()) return -1;
    }
    if (level->get_require_subcommand_min() == 0) return -1;
    std::fprintf(stderr, "%s: a command is required\n%sRun '%s --help' for more information.\n", name.c_str(),
                 CommandList(*level).c_str(), name.c_str());
    return 2;
}

}  // namespace

// Exit status of every command: 0 on success, 1 when its job failed, 2 when
// the command line is wrong (CLI11's own codes for those are folded into 2).
int main(int argc, char** argv) {
    CLI::App app{"quor: streams, RIFF chunks and the other parts of the quor library, tried on real files", "quor"};
    app.require_subcommand(1);
    app.failure_message(UsageError);
    // Paths start with '/' on POSIX (and under Wine): never read them as options.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", kVersion, "Print the tool's version and exit");
    // Every command takes this footer over; a command's own examples go in front of it.
    app.footer(quor::tool::kExitStatusHelp);
    app.footer([] {
        return "Run 'quor COMMAND --help' for a command's options, defaults and an example.\n"
               "Examples:\n"
               "  quor demo\n"
               "  quor tone a440.wav --seconds 2 && quor riff a440.wav\n"
               "  quor cat a440.wav --window 44 1044 --loop 3000 | od -c | head\n";
    });
    int status = 0;
    quor::tool::AddCatCommand(app, status);
    quor::tool::AddLinesCommand(app, status);
    quor::tool::AddRiffCommand(app, status);
    quor::tool::AddToneCommand(app, status);
    quor::tool::AddGetCommand(app, status);
    quor::tool::AddPathCommand(app, status);
    quor::tool::AddProbeCommand(app, status);
    quor::tool::AddRegCommand(app, status);
    quor::tool::AddDemoCommand(app, status);
    const int wrongWord = CheckCommandWords(app, argc, argv);
    if (wrongWord >= 0) return wrongWord;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // The help and version texts are gathered first and written in one go,
        // so that a failed write is seen, with its reason, by the final flush.
        std::ostringstream text;
        const int code = app.exit(error, text, std::cerr) == 0 ? 0 : 2;  // --help and --version exit 0
        std::fputs(text.str().c_str(), stdout);
        return quor::tool::FinishStandardOutput(CommandName(app), code);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", CommandName(app).c_str(), error.what());
        return 1;
    }
    return quor::tool::FinishStandardOutput(CommandName(app), status);
}

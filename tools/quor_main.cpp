// quor: a command-line tool over the library, for trying it on real files.
#include <CLI/CLI.hpp>

#include <string>

#include "tools/commands.h"

namespace {

// A usage error names the command it concerns, as every other error of the
// tool does: "quor get: URL is required".
std::string UsageError(const CLI::App* app, const CLI::Error& error) {
    std::string command = "quor";
    for (const CLI::App* chosen : app->get_subcommands()) command += " " + chosen->get_name();
    return command + ": " + error.what() + "\nRun with --help for more information.\n";
}

}  // namespace

// Exit status of every command: 0 on success, 1 when its job failed, 2 when
// the command line is wrong (CLI11's own codes for those are folded into 2).
int main(int argc, char** argv) {
    CLI::App app{"quor: streams, RIFF chunks and the other parts of the quor library"};
    app.require_subcommand(1);
    app.failure_message(UsageError);
    // Paths start with '/' on POSIX (and under Wine): never read them as options.
    app.allow_windows_style_options(false);
    int status = 0;
    quor::tool::AddCatCommand(app, status);
    quor::tool::AddLinesCommand(app, status);
    quor::tool::AddRiffCommand(app, status);
    quor::tool::AddToneCommand(app, status);
    quor::tool::AddGetCommand(app, status);
    quor::tool::AddPathCommand(app, status);
    quor::tool::AddProbeCommand(app, status);
    quor::tool::AddRegCommand(app, status);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : 2;  // --help exits 0
    }
    return status;
}

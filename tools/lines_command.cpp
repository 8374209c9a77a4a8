// SPDX-License-Identifier: MIT
// quor lines: prints the lines of a file as the line reader gives them, one per
// output line after its number, the text exactly as the file holds it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <quor.h>

#include "tools/commands.h"
#include "tools/tool_io.h"
#include "tools/tool_options.h"

namespace quor::tool {
namespace {

constexpr int64_t kLongestPiece = 1 << 20;  // the buffer is allocated whole, up front

struct LinesOptions {
    std::string path;
    int64_t maxLength = 4096;
};

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

int RunLines(const LinesOptions& options) {
    Input input;
    if (!input.Open(options.path, 0)) return Refuse("lines", options.path + ": " + input.Why());
    Output output("lines");
    std::vector<char> buffer(static_cast<size_t>(options.maxLength) + 1);
    uint64_t number = 0;
    for (;;) {
        const LONG length = input.Stream()->ReadNextString(buffer.data(), static_cast<LONG>(options.maxLength));
        if (length <= 0) break;
        // The reader hands back the breaks that stand where a read begins (at
        // the start of the file, say) in front of the text: they end no line of
        // their own, and a read of breaks alone is no line at all.
        LONG from = 0;
        while (from < length && IsBreak(buffer[static_cast<size_t>(from)])) ++from;
        if (from == length) continue;
        char numberText[32];
        std::snprintf(numberText, sizeof numberText, "%6llu  ", static_cast<unsigned long long>(++number));
        if (!output.Print(numberText) || !output.Write(buffer.data() + from, static_cast<size_t>(length - from)) ||
            !output.Print("\n")) {
            return 1;
        }
    }
    return output.Finish();
}

}  // namespace

void AddLinesCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<LinesOptions>();
    CLI::App* lines =
        app.add_subcommand("lines", "Print the lines of a text file, numbered, as the line reader reads them");
    lines->add_option("FILE", options->path, "Text file to read (a pipe or a file under /proc is read whole first)")
        ->required();
    AddWholeOption(*lines, "--max", options->maxLength, 1, kLongestPiece,
                   "Longest piece of a line read at once, 1 to 1048576 characters; a longer line\n"
                   "comes in pieces, each numbered as a line");
    lines->footer([] {
        return "A line is the text up to a line break. A run of breaks (CR, LF, CR LF or any mix)\n"
               "ends one line, so blank lines are not shown. The text is printed as it is, bytes\n"
               "unchanged, after the line's number and two spaces.\n"
               "Example:\n"
               "  quor lines notes.txt --max 80\n";
    });
    lines->callback([options, &status] { status = RunLines(*options); });
}

}  // namespace quor::tool

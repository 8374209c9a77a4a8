// SPDX-License-Identifier: MIT
// quor riff: the chunk tree of a RIFF file, as text or as one JSON object, or
// the data of the first chunk with a given id. The command opens its input,
// walks it (riff_walk), and then prints the tree (riff_print) or writes the
// chunk asked for (riff_extract).
#include <memory>
#include <string>

#include <quor.h>

#include "tools/commands.h"
#include "tools/riff_extract.h"
#include "tools/riff_print.h"
#include "tools/riff_walk.h"
#include "tools/tool_io.h"
#include "tools/tool_options.h"

namespace quor::tool {
namespace {

struct RiffOptions {
    std::string path;
    bool json = false;
    Pad pad = Pad::kAuto;
    std::string extract;  // empty: print the tree
};

// The walk seeks, so an input read as it comes (a pipe, a device) is held in
// memory: no further than the end its RIFF header gives, nothing past the
// header of one that is no RIFF (quor riff /dev/zero ends at its first 12
// bytes), and never more than this.
constexpr unsigned long long kMostHeld = 256ull << 20;

// The bytes of a RIFF read as it comes that the walk can use, from its first 12.
unsigned long long RiffExtent(const std::string& header) {
    if (header.compare(0, 4, "RIFF") != 0) return header.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(header.data());
    const unsigned long long size =
        bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<unsigned long long>(bytes[7]) << 24;
    // A size of 0 is a header its writer never completed: the RIFF ends with the input.
    return size == 0 ? kStreamLimit : 8 + size;
}

int RunRiff(const RiffOptions& options) {
    Holding holding;
    holding.most = kMostHeld;
    holding.headerSize = 12;
    holding.needed = RiffExtent;
    Input input;
    if (!input.Open(options.path, 0, holding)) return Refuse("riff", options.path + ": " + input.Why());
    CRefObj& stream = *input.Stream();
    const ULONG target = options.extract.empty() ? 0 : MakeFourCC(options.extract.c_str());
    RiffWalk walk;
    WalkRiff(stream, options.pad, target, walk);
    if (target != 0) return ExtractChunk(stream, walk, target, options.path);

    Output output("riff");
    output.Print(options.json ? TreeJson(walk) : TreeText(walk));
    if (output.Finish() != 0) return 1;
    return walk.Failed() ? Refuse("riff", options.path + ": " + walk.error.message) : 0;
}

// The --pad option: one of three words, else a usage error naming them.
void AddPadOption(CLI::App& command, Pad& target) {
    command
        .add_option(
            "--pad",
            [&target](const CLI::results_t& values) {
                const std::string& word = values.at(0);
                if (word == "auto") {
                    target = Pad::kAuto;
                } else if (word == "yes") {
                    target = Pad::kYes;
                } else if (word == "no") {
                    target = Pad::kNo;
                } else {
                    RefuseOption("--pad must be auto, yes or no, not " + word);
                }
                return true;
            },
            "Step over the pad byte after an odd-sized chunk: auto, yes or no")
        ->type_name("WHEN")
        ->expected(1)
        ->default_str("auto");
}

// The --extract option: 1 to 4 printable characters, a shorter id padded with
// spaces ("fmt" names the "fmt " chunk), as MakeFourCC pads it.
void AddExtractOption(CLI::App& command, std::string& target) {
    command
        .add_option(
            "--extract",
            [&target](const CLI::results_t& values) {
                const std::string& id = values.at(0);
                bool printable = !id.empty() && id.size() <= 4;
                for (unsigned char c : id) printable = printable && Printable(c);
                if (!printable) {
                    RefuseOption("--extract must be a chunk id of 1 to 4 printable characters, not \"" + id + "\"");
                }
                target = id;
                return true;
            },
            "Write the data of the first chunk with this id (1 to 4 characters, a shorter id padded with spaces) "
            "to standard output instead of the tree")
        ->type_name("ID")
        ->expected(1)
        ->default_str("none: print the tree");
}

}  // namespace

void AddRiffCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<RiffOptions>();
    CLI::App* riff = app.add_subcommand("riff", "Print the chunk tree of a RIFF file, or extract a chunk's data");
    riff->add_option("FILE", options->path,
                     "RIFF file to read; \"-\" (standard input), a pipe or a device is read into memory first,\n"
                     "up to the end its header gives and at most 256 MiB")
        ->required();
    riff->add_flag("--json", options->json, "Print the tree as one JSON object instead of text")->default_str("off");
    AddPadOption(*riff, options->pad);
    AddExtractOption(*riff, options->extract);
    riff->footer([] {
        return "Prints one line per chunk: its offset, its id (indented by depth), its size as an\n"
               "unsigned number, and for RIFF and LIST their type; \"+pad\" marks a chunk the walk\n"
               "stepped over a pad byte after. Every LIST is entered. The JSON object nests the same\n"
               "fields, with \"chunks\" for a level's chunks and \"pad\": true after a pad byte.\n"
               "\n"
               "Pad bytes: files written by quor have none; most RIFF files from elsewhere (AVI,\n"
               "WebP, animated cursors, many WAV files) add one zero byte after each odd-sized chunk.\n"
               "  --pad no    the next chunk starts right after an odd-sized chunk's data\n"
               "  --pad yes   the next chunk starts one byte further (except at its level's end)\n"
               "  --pad auto  (the default) steps over the byte after an odd-sized chunk when that\n"
               "              byte is 0 and the level ends right after it or an id of 4 printable\n"
               "              characters starts there (in a file without pad bytes that byte\n"
               "              begins the next id, and no printable id begins with 0). Use\n"
               "              --pad yes for a file whose pad bytes are not 0.\n"
               "\n"
               "An error names the offset and the chunk where the walk stopped; the tree walked up\n"
               "to there is printed first (in JSON, the object gets an \"error\" member). With\n"
               "--extract, standard output receives the chunk's data only, and nothing at all when\n"
               "the chunk is missing or cannot be read whole.\n"
               "\n"
               "Examples:\n"
               "  quor riff song.wav\n"
               "  quor riff --json --pad yes movie.avi\n"
               "  quor riff --extract fmt song.wav | od -An -tx1\n";
    });
    riff->callback([options, &status] { status = RunRiff(*options); });
}

}  // namespace quor::tool

// SPDX-License-Identifier: MIT
// quor riff: the chunk tree of a RIFF file, as text or as one JSON object, or
// the data of the first chunk with a given id. The walk moves from chunk to
// chunk with the engine's own SeekToChunkAtOffset, and steps over the pad byte
// after an odd-sized chunk as --pad says: the engine itself writes and walks
// chunks without pad bytes, while most files from elsewhere carry them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <quor.h>

#include "tools/commands.h"
#include "tools/tool_io.h"
#include "tools/tool_options.h"

namespace quor::tool {
namespace {

enum class Pad { kAuto, kYes, kNo };

struct RiffOptions {
    std::string path;
    bool json = false;
    Pad pad = Pad::kAuto;
    std::string extract;  // empty: print the tree
};

struct ChunkNode {
    ULONG id = 0;
    int64_t offset = 0;
    ULONG size = 0;       // the size field as the file holds it, unsigned
    bool level = false;   // RIFF or LIST whose type was read: carries it and children
    bool padded = false;  // the walk stepped over a pad byte after it
    std::string type;     // the type's 4 bytes as the file holds them
    std::vector<ChunkNode> children;
};

// Where and why a walk stopped.
struct WalkError {
    int64_t offset = 0;
    std::string id;       // the chunk at that offset, or the level it lies in
    std::string message;  // "at offset 36, chunk "data": ..." with both named
};

// The 4 bytes of a code, zero bytes included.
std::string CodeText(ULONG code) {
    char text[5];
    return std::string(FourCCText(code, text), 4);
}

bool Printable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// An id as text shows it: printable characters as they are, every other byte
// (and the backslash) as an escape, so that no two ids look alike.
std::string ShownId(const std::string& bytes) {
    std::string shown;
    for (unsigned char c : bytes) {
        if (Printable(c) && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    return shown;
}

std::string Quoted(const std::string& bytes) { return "\"" + ShownId(bytes) + "\""; }

std::string Number(int64_t value) { return std::to_string(value); }

std::string Bytes(int64_t count) { return Number(count) + (count == 1 ? " byte" : " bytes"); }

// The name of a level in messages: `RIFF "WAVE" at offset 0`.
std::string LevelName(const ChunkNode& level) {
    return CodeText(level.id) + " " + Quoted(level.type) + " at offset " + Number(level.offset);
}

// Walks a RIFF through the engine, keeping where each chunk starts. Offsets are
// 64-bit here: a size field near 4 GiB must not wrap the arithmetic, and the
// engine is only ever asked for offsets inside the file, which fit its LONG.
class Walker {
public:
    Walker(CRIFF& riff, CRefObj& stream, Pad pad, ULONG target)
        : m_riff(riff), m_stream(stream), m_pad(pad), m_target(target), m_fileSize(stream.Size()) {}

    // Fills `level` (whose header is the engine's current level) with its
    // chunks, up to `end`; false when the walk stopped, at an error or at the
    // target chunk.
    bool WalkLevel(ChunkNode& level, int64_t end) {
        int64_t at = level.offset + 12;
        while (at < end) {
            if (!HeaderFits(at, end, level)) return false;
            if (m_riff.SeekToChunkAtOffset(static_cast<LONG>(at)) == 0) {
                return StopIn(at, level, "the chunk header there cannot be read");
            }
            _chunkInfo master{};
            _subChunk sub{};
            m_riff.GetCurrentChunkInfo(&master, &sub);
            level.children.emplace_back();
            ChunkNode& node = level.children.back();
            node.id = sub.id;
            node.offset = at;
            node.size = static_cast<ULONG>(sub.size);
            const int64_t dataEnd = at + 8 + node.size;
            if (dataEnd > end) {
                return Stop(at, node.id,
                            "its size " + Number(node.size) + " runs past the end of " + LevelName(level) +
                                ", which ends at offset " + Number(end));
            }
            if (m_target != 0 && node.id == m_target) {
                m_found = &node;
                return false;
            }
            // A LIST cut short by the end of the file is walked as far as the
            // file goes: the error then names what is missing inside it.
            if (node.id == MakeFourCC("LIST") && !WalkList(node)) return false;
            if (dataEnd > m_fileSize) {
                return Stop(at, node.id,
                            "its size " + Number(node.size) + " runs past the end of the file (" + Number(m_fileSize) +
                                " bytes)");
            }
            node.padded = (node.size & 1) != 0 && dataEnd < end && StepOverPad(dataEnd, end);
            at = dataEnd + (node.padded ? 1 : 0);
        }
        return true;
    }

    bool Failed() const { return !m_error.message.empty(); }
    const WalkError& Error() const { return m_error; }
    // The target chunk, walked whole, once WalkLevel has stopped at it.
    const ChunkNode* Found() const { return m_found; }

    // False, with the error set, when no whole chunk header fits at `at`.
    bool HeaderFits(int64_t at, int64_t end, const ChunkNode& level) {
        if (at + 8 > end) {
            return StopIn(
                at, level,
                Bytes(end - at) + " before its end " + (end - at == 1 ? "holds" : "hold") + " no chunk header");
        }
        if (at >= m_fileSize) {
            return StopIn(at, level,
                          "the file ends here, " + Bytes(end - at) + " before the " + CodeText(level.id) +
                              "'s end at offset " + Number(end));
        }
        if (at + 8 > m_fileSize) {
            return StopIn(
                at, level,
                "the file ends at offset " + Number(m_fileSize) + ", inside the chunk header that starts here");
        }
        return true;
    }

    // Stops the walk at the chunk with `id` at `offset`.
    bool Stop(int64_t offset, ULONG id, const std::string& why) {
        return Record(offset, CodeText(id),
                      "at offset " + Number(offset) + ", chunk " + Quoted(CodeText(id)) + ": " + why);
    }

    // Stops the walk at `offset` inside `level`, where no chunk header was read.
    bool StopIn(int64_t offset, const ChunkNode& level, const std::string& why) {
        return Record(offset, CodeText(level.id),
                      "at offset " + Number(offset) + ", in " + LevelName(level) + ": " + why);
    }

    // Stops the walk at `offset` with a message that names what is there.
    bool Record(int64_t offset, const std::string& id, const std::string& message) {
        if (m_error.message.empty()) m_error = WalkError{offset, id, message};
        return false;
    }

private:
    // Reads the LIST's type and walks its chunks one level down.
    bool WalkList(ChunkNode& node) {
        if (node.size < 4) {
            return Stop(node.offset, node.id, "its size " + Number(node.size) + " cannot hold the 4 bytes of its type");
        }
        if (node.offset + 12 > m_fileSize) {
            return Stop(node.offset, node.id, "the file ends at offset " + Number(m_fileSize) + ", inside its type");
        }
        char type[4] = {};
        if (m_riff.ReadCurrentSubChunk(type, 4) != 4) return Stop(node.offset, node.id, "its type cannot be read");
        node.type.assign(type, 4);
        node.level = true;
        if (node.size == 4) return true;  // no chunks
        const int64_t end = node.offset + 8 + node.size;
        // Descend reads the first chunk header: make sure one is there first.
        if (!HeaderFits(node.offset + 12, end, node)) return false;
        if (m_riff.Descend() == 0) {
            if (GetLastError() == ERR_RIFF_TOO_DEEP) {
                return Stop(node.offset, node.id,
                            "LIST chunks nest deeper than the " + Number(quor::kRiffMaxDepth) + " levels a RIFF holds");
            }
            return Stop(node.offset, node.id, "its header cannot be read");
        }
        if (!WalkLevel(node, end)) return false;
        if (m_riff.Ascend() == 0) return Stop(node.offset, node.id, "the level around it cannot be read again");
        return true;
    }

    // Whether the byte at `dataEnd`, after an odd-sized chunk that ends there
    // inside its level, is a pad byte to step over. With --pad auto it is when
    // it is 0 and a chunk evidently starts right after it: the level ends
    // there, or an id of 4 printable characters starts there. In a file
    // without pad bytes that byte is the first of the next chunk's id, which is
    // never 0 in a printable id, so such files walk as they are.
    bool StepOverPad(int64_t dataEnd, int64_t end) {
        if (m_pad != Pad::kAuto) return m_pad == Pad::kYes;
        unsigned char pad = 1;
        if (!Peek(dataEnd, &pad, 1) || pad != 0) return false;
        const int64_t next = dataEnd + 1;
        if (next == end) return true;
        unsigned char id[4];
        if (!Peek(next, id, 4)) return false;
        for (unsigned char c : id) {
            if (!Printable(c)) return false;
        }
        return true;
    }

    bool Peek(int64_t at, unsigned char* bytes, LONG count) {
        if (at + count > m_fileSize || m_stream.Seek(static_cast<LONG>(at), SEEK_SET) == 0) return false;
        return m_stream.Read(reinterpret_cast<char*>(bytes), count) == count;
    }

    CRIFF& m_riff;
    CRefObj& m_stream;
    Pad m_pad;
    ULONG m_target;  // 0: walk the whole tree
    int64_t m_fileSize;
    WalkError m_error;
    const ChunkNode* m_found = nullptr;
};

void PrintText(std::string& out, const ChunkNode& node, int depth) {
    char offset[24];
    std::snprintf(offset, sizeof offset, "%10lld", static_cast<long long>(node.offset));
    out += offset;
    out += "  " + std::string(2 * depth, ' ') + ShownId(CodeText(node.id)) + "  " + Number(node.size);
    if (node.level) out += "  " + ShownId(node.type);
    if (node.padded) out += "  +pad";
    out += "\n";
    for (const ChunkNode& child : node.children) PrintText(out, child, depth + 1);
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (!Printable(c)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void PrintJson(std::string& out, const ChunkNode& node) {
    out += "{\"id\":" + JsonString(CodeText(node.id)) + ",\"offset\":" + Number(node.offset) +
           ",\"size\":" + Number(node.size);
    if (node.padded) out += ",\"pad\":true";
    if (node.level) {
        out += ",\"type\":" + JsonString(node.type) + ",\"chunks\":[";
        for (size_t i = 0; i < node.children.size(); ++i) {
            if (i > 0) out += ",";
            PrintJson(out, node.children[i]);
        }
        out += "]";
    }
    out += "}";
}

std::string JsonError(const WalkError& error) {
    return "\"error\":{\"offset\":" + Number(error.offset) + ",\"id\":" + JsonString(error.id) +
           ",\"message\":" + JsonString(error.message) + "}";
}

// Opens the RIFF at the start of the stream and walks it. `root` keeps what
// was walked, also when the walk stopped at an error.
void Walk(CRIFF& riff, Walker& walker, CRefObj& stream, ChunkNode& root) {
    const int64_t fileSize = stream.Size();
    if (stream.IsOpen() == 0 || fileSize == 0) {
        walker.Record(0, "", "at offset 0: the file is empty");
        return;
    }
    _chunkInfo info{};
    const int opened = riff.Open(&stream, &info);
    if (opened == 0 && fileSize < 12) {
        walker.Record(0, "", "at offset 0: the file holds " + Bytes(fileSize) + ", fewer than the 12 of a RIFF header");
        return;
    }
    if (opened == 0 && info.id != MakeFourCC("RIFF")) {
        char start[4] = {};
        stream.Seek(0, SEEK_SET);
        stream.Read(start, 4);
        walker.Record(0, std::string(start, 4),
                      "at offset 0: not a RIFF file: it starts with " + Quoted(std::string(start, 4)));
        return;
    }
    root.id = info.id;
    root.size = static_cast<ULONG>(info.size);
    root.level = true;
    root.type = CodeText(info.formType);
    // A size of 0 is a header its writer never completed: the engine then ends
    // the RIFF at the end of the file, and so does the walk.
    const int64_t end = info.size == 0 ? fileSize : 8 + int64_t(root.size);
    if (end < 12) {
        walker.Stop(0, root.id, "its size " + Number(root.size) + " cannot hold the 4 bytes of its form type");
        return;
    }
    if (end == 12) return;  // a RIFF without chunks
    if (end > int64_t(kStreamLimit)) {
        walker.Stop(0, root.id,
                    "its size " + Number(root.size) + " runs past the end of the file (" + Number(fileSize) +
                        " bytes) and past the 2 GiB a stream addresses");
        return;
    }
    if (!walker.HeaderFits(12, end, root)) return;
    if (opened == 0) {
        walker.StopIn(12, root, "the first chunk header cannot be read");
        return;
    }
    walker.WalkLevel(root, end);
}

// Writes the data of the chunk found, read whole first, so that a failure
// leaves standard output untouched.
int Extract(CRefObj& stream, const ChunkNode& chunk, const std::string& path) {
    std::vector<char> data;
    try {
        data.resize(chunk.size);
    } catch (const std::bad_alloc&) {
        return Refuse("riff", path + ": no memory for the " + Number(chunk.size) + " bytes of chunk " +
                                  Quoted(CodeText(chunk.id)));
    }
    int64_t have = 0;
    if (stream.Seek(static_cast<LONG>(chunk.offset + 8), SEEK_SET) != 0) {
        while (have < int64_t(chunk.size)) {
            const int64_t want = std::min<int64_t>(int64_t(chunk.size) - have, 1 << 20);
            const LONG got = stream.Read(data.data() + have, static_cast<LONG>(want));
            if (got <= 0) break;
            have += got;
        }
    }
    if (have != int64_t(chunk.size)) {
        return Refuse("riff", path + ": at offset " + Number(chunk.offset) + ", chunk " + Quoted(CodeText(chunk.id)) +
                                  ": only " + Number(have) + " of its " + Number(chunk.size) + " bytes can be read");
    }
    Output output("riff");
    output.Write(data.data(), data.size());
    return output.Finish();
}

int RunRiff(const RiffOptions& options) {
    Input input;
    if (!input.Open(options.path, 0)) return Refuse("riff", options.path + ": " + input.Why());
    CRefObj& stream = *input.Stream();
    CRIFF riff;  // after the input: gives its reference back first
    const ULONG target = options.extract.empty() ? 0 : MakeFourCC(options.extract.c_str());
    Walker walker(riff, stream, options.pad, target);
    ChunkNode root;
    Walk(riff, walker, stream, root);
    const WalkError& error = walker.Error();
    const std::string where = options.path + ": " + error.message;

    if (target != 0) {
        if (walker.Found() != nullptr) return Extract(stream, *walker.Found(), options.path);
        if (walker.Failed()) return Refuse("riff", where + "; no chunk " + Quoted(CodeText(target)) + " before that");
        return Refuse("riff", options.path + ": no chunk " + Quoted(CodeText(target)) + " in the file");
    }

    std::string out;
    if (options.json) {
        if (root.id != 0) {
            PrintJson(out, root);
            if (walker.Failed()) out.insert(out.size() - 1, "," + JsonError(error));
        } else {
            out = "{" + JsonError(error) + "}";
        }
        out += "\n";
    } else if (root.id != 0) {
        PrintText(out, root, 0);
    }
    Output output("riff");
    output.Print(out);
    if (output.Finish() != 0) return 1;
    return walker.Failed() ? Refuse("riff", where) : 0;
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
    riff->add_option("FILE", options->path, "RIFF file to read; a pipe or a file under /proc is read whole first")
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

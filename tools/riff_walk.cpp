// SPDX-License-Identifier: MIT
// The chunk walk of quor riff, with every fault it stops at in words.
#include "tools/riff_walk.h"

#include "tools/tool_io.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace quor::tool {
namespace {

std::string Number(int64_t value) { return std::to_string(value); }

std::string Bytes(int64_t count) { return Number(count) + (count == 1 ? " byte" : " bytes"); }

// The name of a level in messages: `RIFF "WAVE" at offset 0`.
std::string LevelName(const ChunkNode& level) {
    return CodeText(level.id) + " " + QuotedId(level.type) + " at offset " + Number(level.offset);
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
                      "at offset " + Number(offset) + ", chunk " + QuotedId(CodeText(id)) + ": " + why);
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

// Opens the RIFF at the start of the stream and walks it. `root` keeps what
// was walked, also when the walk stopped at an error.
void WalkFromHeader(CRIFF& riff, Walker& walker, CRefObj& stream, ChunkNode& root) {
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
                      "at offset 0: not a RIFF file: it starts with " + QuotedId(std::string(start, 4)));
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

}  // namespace

void WalkRiff(CRefObj& stream, Pad pad, ULONG target, RiffWalk& walk) {
    CRIFF riff;  // gives its reference on the stream back when the walk ends
    Walker walker(riff, stream, pad, target);
    WalkFromHeader(riff, walker, stream, walk.root);
    walk.error = walker.Error();
    walk.found = walker.Found();
}

std::string CodeText(ULONG code) {
    char text[5];
    return std::string(FourCCText(code, text), 4);
}

bool Printable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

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

std::string QuotedId(const std::string& bytes) {
    std::string quoted(1, '"');
    quoted += ShownId(bytes);
    quoted += '"';
    return quoted;
}

}  // namespace quor::tool

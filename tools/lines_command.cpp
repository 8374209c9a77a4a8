// SPDX-License-Identifier: MIT
// quor lines: prints the lines of a file as the line reader gives them, one per
// output line after its number, the text exactly as the file holds it. A
// regular file is read through a file stream; standard input, a pipe or a
// device is read as it comes, a window at a time, so that an endless input
// streams in bounded memory.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <quor.h>

#include "tools/commands.h"
#include "tools/tool_io.h"
#include "tools/tool_options.h"

namespace quor::tool {
namespace {

constexpr int64_t kLongestPiece = 1 << 20;  // the buffer is allocated whole, up front
constexpr size_t kReaderChunk = 1024;       // what one read of the line reader takes at most past a piece

struct LinesOptions {
    std::string path;
    int64_t maxLength = 4096;
};

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// An input read as it comes, held as a memory stream of the bytes from the
// line reader's position on. One call of the reader reads at most its longest
// piece and one chunk past its position and seeks back only within them, so
// while the window holds that many bytes ahead (or all up to the input's end)
// the reader finds in it what it would find in the whole input. A refill
// keeps the bytes not yet read and tops the window up to twice that, so that
// each byte is copied a bounded number of times.
class LineWindow {
public:
    LineWindow(std::FILE* file, size_t ahead) : m_file(file), m_ahead(ahead) {}
    LineWindow(const LineWindow&) = delete;
    LineWindow& operator=(const LineWindow&) = delete;
    ~LineWindow() {
        if (m_stream != nullptr) DeleteRefObject(&m_stream);
    }

    // The stream, holding enough bytes for the reader's next call; null when
    // memory runs out.
    CRefObj* Fill() {
        std::vector<char> bytes;
        if (m_stream != nullptr) {
            const LONG at = m_stream->Tell();
            const LONG rest = m_stream->Size() - at;
            if (m_ended || static_cast<size_t>(rest) >= m_ahead) return m_stream;
            bytes.resize(static_cast<size_t>(rest));
            if (rest > 0 && m_stream->Read(bytes.data(), rest) != rest) return nullptr;
            DeleteRefObject(&m_stream);
        }
        const size_t target = 2 * m_ahead + kPieceSize;
        while (!m_ended && bytes.size() < target) {
            const size_t have = bytes.size();
            bytes.resize(target);
            const size_t got = std::fread(bytes.data() + have, 1, target - have, m_file);
            bytes.resize(have + got);
            if (got == 0) {
                m_ended = true;
                if (std::ferror(m_file)) m_error = errno != 0 ? errno : EIO;
            }
        }
        auto* memory = new CMemObj;
        m_stream = memory;
        memory->Create();
        const auto size = static_cast<LONG>(bytes.size());
        if (size > 0 && memory->Write(bytes.data(), size) != size) return nullptr;
        memory->SetWriteMode(0);
        memory->Seek(0, SEEK_SET);
        return m_stream;
    }

    // The errno value of a failed read of the input, 0 when none failed.
    int Error() const { return m_error; }

private:
    std::FILE* m_file;
    size_t m_ahead;
    CRefObj* m_stream = nullptr;
    bool m_ended = false;  // the input gave its last byte
    int m_error = 0;
};

// Prints the lines of the stream that `next` gives before each read (null:
// no memory, which ends the lines with 1 after saying so).
template <typename NextStream>
int PrintLines(const LinesOptions& options, NextStream next) {
    Output output("lines");
    std::vector<char> buffer(static_cast<size_t>(options.maxLength) + 1);
    uint64_t number = 0;
    for (;;) {
        CRefObj* stream = next();
        if (stream == nullptr) {
            output.Finish();
            return Refuse("lines", options.path + ": does not fit in memory");
        }
        const LONG length = stream->ReadNextString(buffer.data(), static_cast<LONG>(options.maxLength));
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

int StreamLines(const LinesOptions& options) {
    std::string why;
    std::FILE* file = OpenStreamed(options.path, why);
    if (file == nullptr) return Refuse("lines", options.path + ": " + why);
    int status = 0;
    int error = 0;
    {
        LineWindow window(file, static_cast<size_t>(options.maxLength) + kReaderChunk);
        status = PrintLines(options, [&window] { return window.Fill(); });
        error = window.Error();
    }
    CloseStreamed(file);
    if (status == 0 && error != 0) return Refuse("lines", options.path + ": cannot be read: " + ErrnoText(error));
    return status;
}

int RunLines(const LinesOptions& options) {
    if (IsStreamedFile(options.path)) return StreamLines(options);
    Input input;
    if (!input.Open(options.path, 0)) return Refuse("lines", options.path + ": " + input.Why());
    return PrintLines(options, [&input] { return input.Stream(); });
}

}  // namespace

void AddLinesCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<LinesOptions>();
    CLI::App* lines =
        app.add_subcommand("lines", "Print the lines of a text file, numbered, as the line reader reads them");
    lines
        ->add_option("FILE", options->path,
                     "Text file to read; \"-\" (standard input), a pipe or a device is read as it comes,\n"
                     "in bounded memory")
        ->required();
    AddWholeOption(*lines, "--max", options->maxLength, 1, kLongestPiece,
                   "Longest piece of a line read at once, 1 to 1048576 characters; a longer line\n"
                   "comes in pieces, each numbered as a line");
    lines->footer([] {
        return "A line is the text up to a line break. A run of breaks (CR, LF, CR LF or any mix)\n"
               "ends one line, so blank lines are not shown. The text is printed as it is, bytes\n"
               "unchanged, after the line's number and two spaces.\n"
               "Examples:\n"
               "  quor lines notes.txt --max 80\n"
               "  dmesg | quor lines -\n";
    });
    lines->callback([options, &status] { status = RunLines(*options); });
}

}  // namespace quor::tool

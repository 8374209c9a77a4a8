// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/stream_kinds.h"

namespace {

using quor::test::StreamKind;
using quor::test::TempDir;

// Runs every test once per stream kind, file and memory, so both readers are held to the same line
// rules.
class LineReader : public ::testing::TestWithParam<StreamKind> {
protected:
    // Every line `ReadNextString` gives until it gives 0, with `maxLength`.
    std::vector<std::string> Lines(const std::string& text, LONG maxLength = 4096) {
        // Assigning the unique_ptr destroys any stream from an earlier call, so each call reads
        // its own text from the beginning.
        m_stream = GetParam().make(m_dir, text, false);
        std::vector<std::string> lines;
        // Filling the buffer with 0x7f, one byte longer than maxLength, lets the check below see
        // the terminator the reader writes at index n, even when n equals maxLength.
        std::string buffer(static_cast<size_t>(maxLength) + 1, '\x7f');
        // The guard caps the loop at 10000 calls, so a reader that never returns 0 fails the test
        // instead of hanging it.
        for (int guard = 0; guard < 10000; ++guard) {
            const LONG n = m_stream->ReadNextString(buffer.data(), maxLength);
            EXPECT_LE(n, maxLength);
            EXPECT_EQ(buffer[static_cast<size_t>(n)], '\0');
            // A return of 0 means the end. Because of this, blank lines can never come back as
            // entries of their own, which the cases below rely on.
            if (n == 0) return lines;
            lines.emplace_back(buffer.data(), static_cast<size_t>(n));
        }
        ADD_FAILURE() << "the reader never reached the end";
        return lines;
    }

    using L = std::vector<std::string>;
    TempDir m_dir;
    std::unique_ptr<CRefObj> m_stream;
};

struct LinesCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

TEST_P(LineReader, SplitsAtEveryKindOfBreak) {
    // As the cases expect, blank lines between texts are dropped, but leading breaks stay in front
    // of the first text. A lone CR and an LF-CR pair each end a line, and an input of only "\n"
    // comes back as itself.
    const std::vector<LinesCase> cases = {
        {"CrLfAndBlankLine", "line1\r\nline2\r\n\r\nline3\r\n", {"line1", "line2", "line3"}},
        {"LeadingBreaksComeWithTheFirstText", "\r\n\r\nabc\r\ndef", {"\r\n\r\nabc", "def"}},
        {"NoBreakAtAll", "abc", {"abc"}},
        {"CrAlone", "abc\rdef", {"abc", "def"}},
        {"LfCr", "abc\n\rdef", {"abc", "def"}},
        {"SingleLf", "\n", {"\n"}},
        {"Empty", "", {}},
    };
    for (const LinesCase& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << c.name;
}

TEST_P(LineReader, LeavesTheStreamAfterTheConsumedBreaks) {
    EXPECT_EQ(Lines("line1\r\nline2\r\n\r\nline3\r\n"), (L{"line1", "line2", "line3"}));
    // 23 is the full text length, 5+2+5+2+2+5+2, so every break, including the trailing one, has
    // been consumed.
    EXPECT_EQ(m_stream->Tell(), 23);
    char buffer[8];
    // At the end the reader is expected to return 0, store an empty string and leave the position
    // unchanged.
    EXPECT_EQ(m_stream->ReadNextString(buffer, 7), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(m_stream->Tell(), 23);
}

TEST_P(LineReader, ZeroLengthStoresOnlyTheTerminator) {
    m_stream = GetParam().make(m_dir, "abc\n", false);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // A maxLength of 0 writes only the terminator and does not move the stream. A negative
    // maxLength returns 0 and leaves the position at 0 as well.
    EXPECT_EQ(m_stream->ReadNextString(buffer, 0), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(m_stream->Tell(), 0);
    EXPECT_EQ(m_stream->ReadNextString(buffer, -3), 0);
    EXPECT_EQ(m_stream->Tell(), 0);
}

TEST_P(LineReader, LongLineSpansChunks) {
    const std::string longLine(1500, 'q');
    // The 1500-byte line crosses the 1024-byte chunk boundary the boundary tests below are built
    // around.
    EXPECT_EQ(Lines(longLine + "\r\nnext", 2000), (L{longLine, "next"}));
}

TEST_P(LineReader, LinesThatDoNotFitComeBackInPieces) {
    // With maxLength 6, the 15 letters come back as 6, 6 and 3. The break after "mno" is consumed
    // with the last piece, so "xy" follows directly.
    EXPECT_EQ(Lines("abcdefghijklmno\nxy\n", 6), (L{"abcdef", "ghijkl", "mno", "xy"}));
    // A line of exactly maxLength characters comes back whole.
    EXPECT_EQ(Lines("abcdef\nxy", 6), (L{"abcdef", "xy"}));
    // Across chunks, with the piece boundary inside the second chunk.
    const std::string longLine(1500, 'r');
    // 1500 bytes split at 1200 give a piece of 1200 and then the remaining 300.
    EXPECT_EQ(Lines(longLine + "\n", 1200), (L{longLine.substr(0, 1200), longLine.substr(1200)}));
    // The first piece fills maxLength exactly at 1024, and "tail" comes back as a separate line.
    EXPECT_EQ(Lines(std::string(1024, 's') + "tail\n", 1024), (L{std::string(1024, 's'), "tail"}));
}

TEST_P(LineReader, BreakOnAChunkBoundaryEndsTheLine) {
    // A break in the last byte of a full chunk, with more data after it.
    const std::string first(1023, 'a');
    // 1023 letters plus '\n' fill one 1024-byte chunk exactly, with the break as its last byte.
    EXPECT_EQ(Lines(first + "\nsecond"), (L{first, "second"}));
    // A break at the start of the second chunk of one line.
    const std::string whole(1024, 'b');
    // The 1024 letters fill the first chunk, so the "\r\n" begins the second one.
    EXPECT_EQ(Lines(whole + "\r\nafter"), (L{whole, "after"}));
    // A run of breaks that crosses the boundary: the rest comes in front of the next text.
    EXPECT_EQ(Lines(first + "\r\nnext"), (L{first, "\nnext"}));
}

// The name generator uses each kind's own name, so the test names show which stream failed.
INSTANTIATE_TEST_SUITE_P(BothKinds, LineReader, ::testing::Values(quor::test::kFileKind, quor::test::kMemoryKind),
                         [](const ::testing::TestParamInfo<StreamKind>& tested) { return tested.param.name; });

TEST(LineReaderOnAPlainStream, GivesAnEmptyLine) {
    CRefObj plain;
    char buffer[16] = "junk";
    // The plain base object is expected to store an empty string and return 0. With a null buffer
    // it still returns 0 and is not expected to write through it.
    EXPECT_EQ(plain.ReadNextString(buffer, 15), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(plain.ReadNextString(nullptr, 15), 0);
}

}  // namespace

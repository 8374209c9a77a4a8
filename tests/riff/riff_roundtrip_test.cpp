// SPDX-License-Identifier: MIT
// Random sequences of write operations, then a fresh Open and a full walk:
// every chunk must be found where it was written, with its size and its
// bytes, and every level's size must count exactly its content.
#include <random>

#include "tests/riff/riff_fixture.h"

namespace {

using namespace quor::test;

// The tree a written RIFF must hold: a chunk with its data, or a LIST with its type and children.
// `offset` is the stream position of the node's 8-byte header, as WriteRandomRiff tracks it in
// `end`.
struct Node {
    ULONG id;
    LONG offset;
    std::string data;  // for a chunk
    bool isList = false;
    ULONG listType = 0;
    std::vector<Node> children;  // for a list
    // The value the node's size field must hold, with no pad byte. A chunk counts its data. A list
    // counts 4 for its type, plus 8 header bytes and the size of each child. For example, a list
    // with chunks of 3 and 0 bytes has size 4 + 11 + 8 = 23.
    LONG Size() const {
        if (!isList) return static_cast<LONG>(data.size());
        LONG size = 4;
        for (const Node& child : children) size += 8 + child.Size();
        return size;
    }
};

// Writes a random RIFF with `riff` while building the tree it must hold.
Node WriteRandomRiff(CRIFF& riff, CRefObj* stream, std::mt19937& random) {
    // The root stands for the RIFF header itself. Its listType is the form type given to Create,
    // which ExpectLevel compares with the top-level master chunk's formType.
    Node root{Code("RAND"), 0, {}, true, Code("RAND"), {}};
    EXPECT_EQ(riff.Create(stream, Code("RAND")), 1);
    // The stack of levels entered through Descend, whose back receives the next chunk. A pointer
    // into a parent's children stays valid because pushes only go to open.back() until that entry
    // is popped.
    std::vector<Node*> open{&root};
    // The offset where the next header goes, starting just after the 12-byte RIFF header: "RIFF",
    // the size and the form type.
    LONG end = 12;
    const ULONG ids[] = {Code("aaaa"), Code("bbbb"), Code("data"), Code("odd ")};
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Between 5 and 44 operations.
    const int operations = 5 + pick(40);
    for (int i = 0; i < operations; ++i) {
        // Values 0 to 4 write a whole chunk and 5 to 6 open a list if fewer than six levels are
        // open. 7 ascends when inside a list. Everything else, including a refused list or ascend,
        // writes a streamed chunk.
        const int what = pick(10);
        Node& level = *open.back();
        if (what < 5) {  // a whole chunk, odd sizes included
            std::string data(static_cast<size_t>(pick(40)), '\0');
            for (char& c : data) c = static_cast<char>(pick(256));
            const ULONG id = ids[pick(4)];
            EXPECT_EQ(riff.WriteSubChunk(id, data.data(), static_cast<LONG>(data.size())), 1);
            // The offset is recorded before `end` advances by 8 plus the data length, with no
            // padding. A 3-byte chunk puts the next header 11 bytes on.
            level.children.push_back({id, end, data});
            end += 8 + static_cast<LONG>(data.size());
        } else if (what < 7 && open.size() < 6) {  // a list, entered
            const ULONG type = ids[pick(4)];
            EXPECT_EQ(riff.WriteListChunkHeader(type), 1);
            EXPECT_EQ(riff.Descend(), 1);
            // A list header takes 12 bytes ("LIST", the size, the type), so the entered level's
            // first child starts right after it.
            level.children.push_back({Code("LIST"), end, {}, true, type, {}});
            open.push_back(&level.children.back());
            end += 12;
        } else if (what < 8 && open.size() > 1) {
            // After Ascend the next writes go to the enclosing level; the popped node keeps the
            // children recorded for it.
            EXPECT_EQ(riff.Ascend(), 1);
            open.pop_back();
        } else {  // a streamed chunk in pieces
            // `pick(4)` can be 0, which gives a streamed chunk with no data and size 0.
            EXPECT_EQ(riff.StartWriteStream(Code("strm")), 1);
            std::string data;
            for (int piece = pick(4); piece > 0; --piece) {
                std::string bytes(static_cast<size_t>(pick(30)), static_cast<char>('a' + pick(26)));
                EXPECT_EQ(riff.WriteStreamData(bytes.data(), static_cast<LONG>(bytes.size())),
                          static_cast<LONG>(bytes.size()));
                data += bytes;
            }
            // The count is the data written since StartWriteStream, summed over all the pieces.
            EXPECT_EQ(riff.CurrentStreamDataCount(), static_cast<LONG>(data.size()));
            EXPECT_EQ(riff.EndWriteStream(), 1);
            level.children.push_back({Code("strm"), end, data});
            end += 8 + static_cast<LONG>(data.size());
        }
    }
    // Makes sure the root has at least one child, since a RIFF holding only its header cannot be
    // opened (see AHeaderAloneIsNoReadableRiff). If the root has no children, no list was ever
    // opened, so open.back() is the root.
    if (root.children.empty()) {
        EXPECT_EQ(riff.WriteSubChunk(Code("last"), const_cast<char*>("x"), 1), 1);
        open.back()->children.push_back({Code("last"), end, "x"});
    }
    return root;
}

// Walks the current level of `riff`, which must hold `level`'s children.
void ExpectLevel(CRIFF& riff, const Node& level, const std::string& path) {
    // The current master chunk is the level being walked: its size must count exactly its content,
    // and its formType must be the list or form type.
    ASSERT_EQ(riff.GetMasterChunk()->size, level.Size()) << path;
    ASSERT_EQ(riff.GetMasterChunk()->formType, level.listType) << path;
    for (size_t i = 0; i < level.children.size(); ++i) {
        const Node& child = level.children[i];
        const std::string where = path + "/" + std::to_string(i);
        // The first child is reached with SeekToLevelBeginning and every later one with
        // SeekToNextChunk, except the case below.
        if (i == 0) {
            ASSERT_EQ(riff.SeekToLevelBeginning(), 1) << where;
        } else if (i + 1 == level.children.size() && child.Size() == 0) {
            // A level's last chunk without data is never stepped onto.
            SetLastError(0);
            // This covers only chunks with no data: an empty list has size 4, not 0, so it is
            // stepped onto normally. The test expects an out-of-bounds failure here, and then
            // reaches the chunk by its recorded offset instead.
            ASSERT_EQ(riff.SeekToNextChunk(), 0) << where;
            ASSERT_EQ(GetLastError(), ERR_RIFF_OUT_OF_BOUNDS) << where;
            ASSERT_EQ(riff.SeekToChunkAtOffset(child.offset), 1) << where;
        } else {
            ASSERT_EQ(riff.SeekToNextChunk(), 1) << where;
        }
        _chunkInfo master{};
        _subChunk sub{};
        // Fills in the enclosing master header and the header of the chunk the reader now stands
        // on.
        riff.GetCurrentChunkInfo(&master, &sub);
        ASSERT_EQ(sub.id, child.isList ? Code("LIST") : child.id) << where;
        ASSERT_EQ(sub.size, child.Size()) << where;
        // Seeking to the recorded offset leaves the same chunk current, so the Descend or Read
        // below applies to it.
        ASSERT_EQ(riff.SeekToChunkAtOffset(child.offset), 1) << where;  // it lies where it was written
        if (child.isList) {
            // An empty list has no level to walk, so it is not descended into.
            if (child.children.empty()) continue;
            ASSERT_EQ(riff.Descend(), 1) << where;
            ExpectLevel(riff, child, where);
            ASSERT_EQ(riff.Ascend(), 1) << where;
        } else {
            std::string data(child.data.size(), '\0');
            ASSERT_EQ(riff.ReadCurrentSubChunk(data.data(), static_cast<LONG>(data.size())),
                      static_cast<LONG>(data.size()))
                << where;
            ASSERT_EQ(data, child.data) << where;
        }
    }
    // Each level, the root included, must end right after its last recorded child.
    ASSERT_EQ(riff.SeekToNextChunk(), 0) << path << ": the level ends after its last chunk";
}

class RiffRoundTrip : public RiffTest {};

TEST_P(RiffRoundTrip, RandomWritesReadBackWhereTheyWereWritten) {
    // Fixed seeds 1 to 40 make every failure reproducible; each message names its seed.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        CRefObj* stream = Stream("", true);
        Node root;
        {
            // The writer is destroyed before the stream is measured and reopened, so its final
            // state is what is read back.
            CRIFF writer;
            root = WriteRandomRiff(writer, stream, random);
        }
        // The whole stream is the root's size plus 8 bytes for "RIFF" and the size field.
        ASSERT_EQ(stream->Size(), root.Size() + 8) << "seed " << seed;
        ASSERT_EQ(stream->Seek(0, SEEK_SET), 1);
        {
            CRIFF reader;
            _chunkInfo info{};
            ASSERT_EQ(reader.Open(stream, &info), 1) << "seed " << seed;
            EXPECT_EQ(info.size, root.Size()) << "seed " << seed;
            ExpectLevel(reader, root, "seed " + std::to_string(seed));
        }
        // Drops the fixture's streams so each seed starts from a fresh empty stream.
        m_streams.clear();
    }
}

// Every case runs once against a file stream and once against a memory stream.
INSTANTIATE_TEST_SUITE_P(BothKinds, RiffRoundTrip, ::testing::Values(kFileKind, kMemoryKind), RiffKindName);

}  // namespace

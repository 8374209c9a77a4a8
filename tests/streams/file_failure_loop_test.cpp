// SPDX-License-Identifier: MIT
// Every runtime call that a file stream and a RIFF written to a file make can
// fail: each scenario runs with its 1st, 2nd, 3rd ... open, read or
// write failing until a run fails none. After each run the stream has
// reported the failure (a refused open, a short count, a failed RIFF step),
// the bytes it reported as read or written are the right ones, a file that
// existed before a failed open is unchanged, and every descriptor it opened
// is closed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "module/quor.h"
#include "platform/fault.h"
#include "platform/win32.h"
#include "tests/support/descriptors.h"
#include "tests/support/failure_loop.h"
#include "tests/support/files.h"
#include "tests/support/riff_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using quor::fault::Site;
using quor::test::FailureCase;
using quor::test::Pattern;
using quor::test::ReadFile;
using quor::test::TempDir;
using quor::test::WriteFile;

bool Exists(const std::string& path) {
    CFileObj probe;
    return probe.Open(path.c_str(), 0, 0) == 1;
}

// Every descriptor the scenario opened is closed again (where the system lists them).
std::function<void()> DescriptorsBalance() {
    const int before = quor::test::OpenDescriptors();
    return [before] {
        if (before >= 0 && quor::platform::kPosixLayer) {
            EXPECT_EQ(quor::test::OpenDescriptors(), before);
        }
    };
}

class FileFailureLoop : public ::testing::Test {
protected:
    TempDir m_dir;
    const std::string m_original = Pattern(5000);
};

// Opens: Create of a new file and over an existing one, Open for reading and
// for writing, and a copy. A refused open leaves the stream closed and the
// file as it was; one that succeeds gives the file's bytes.
TEST_F(FileFailureLoop, EveryOpenCanFail) {
    const std::string existing = m_dir.Path("existing.bin");
    const std::string fresh = m_dir.Path("fresh.bin");
    WriteFile(existing, m_original);
    auto scenario = [&](int) {
        std::remove(fresh.c_str());
        CFileObj created;
        const int made = created.Create(fresh.c_str());
        CFileObj over;
        const std::string other = m_dir.Path("other.bin");
        WriteFile(other, "keep");
        const int emptied = over.Create(other.c_str());
        CFileObj reading;
        const int opened = reading.Open(existing.c_str(), 0, 0);
        CFileObj writing;
        const int openedForWrite = writing.Open(existing.c_str(), 100, 1);
        SetLastError(0);
        CRefObj* copy = opened == 1 ? reading.Copy() : nullptr;
        const DWORD copyError = GetLastError();  // the calls below may set their own
        quor::fault::Disarm();

        EXPECT_EQ(created.IsOpen(), made);
        EXPECT_EQ(Exists(fresh), made == 1) << "a refused Create makes no file";
        EXPECT_EQ(over.IsOpen(), emptied);
        EXPECT_EQ(ReadFile(other), emptied == 1 ? "" : "keep") << "a refused Create leaves the file as it was";
        EXPECT_EQ(reading.IsOpen(), opened);
        if (opened == 1) {
            EXPECT_EQ(reading.Size(), LONG(m_original.size()));
            if (copy != nullptr) {
                std::string bytes(m_original.size(), '\0');
                EXPECT_EQ(copy->Read(bytes.data(), LONG(bytes.size())), LONG(bytes.size()));
                EXPECT_EQ(bytes, m_original);
                DeleteRefObject(&copy);
            } else {
                EXPECT_EQ(copyError, DWORD(ERR_COPY_OPEN_FAILED));
            }
        }
        EXPECT_EQ(writing.IsOpen(), openedForWrite);
        if (openedForWrite == 1) {
            EXPECT_EQ(writing.Size(), LONG(m_original.size() - 100));
        }
        EXPECT_EQ(ReadFile(existing), m_original);
    };
    quor::test::RunTable({{"opens", Site::FileOpen, 6, scenario}}, DescriptorsBalance());
}

// Writes, new and in place, at the write site and at the flush site (a write
// whose bytes do not reach the system). Each write reports the bytes it
// stored: a failed one stores none and moves nothing, the ones after it go
// on, and the file holds exactly what the writes reported.
TEST_F(FileFailureLoop, EveryWriteCanFail) {
    const std::string path = m_dir.Path("written.bin");
    const std::string data = Pattern(3000);
    auto fresh = [&](int) {
        std::string expected;
        {
            CFileObj stream;
            ASSERT_EQ(stream.Create(path.c_str()), 1);
            for (size_t at = 0; at < data.size(); at += 300) {
                const LONG got = stream.Write(const_cast<char*>(data.data()) + at, 300);
                EXPECT_TRUE(got == 0 || got == 300) << got;
                if (got > 0) expected += data.substr(at, size_t(got));
                EXPECT_EQ(stream.Tell(), LONG(expected.size()));
            }
            quor::fault::Disarm();
            EXPECT_EQ(stream.Size(), LONG(expected.size()));
            std::string back(expected.size(), '\0');
            ASSERT_EQ(stream.Seek(0, SEEK_SET), 1);
            EXPECT_EQ(stream.Read(back.data(), LONG(back.size())), LONG(back.size()));
            EXPECT_EQ(back, expected);
        }
        EXPECT_EQ(ReadFile(path), expected);
    };
    // In place, between reads: the read-ahead buffer and the runtime's
    // position must stay in step with what each write reported.
    const std::string existing = m_dir.Path("update.bin");
    const std::string other = Pattern(m_original.size() + 7).substr(7);  // differs from the file at every offset
    auto inPlace = [&](int) {
        WriteFile(existing, m_original);
        std::string expected = m_original;
        {
            CFileObj stream;
            ASSERT_EQ(stream.Open(existing.c_str(), 0, 1), 1);
            char buffer[100];
            for (LONG at = 0; at + 400 <= LONG(m_original.size()); at += 1000) {
                ASSERT_EQ(stream.Seek(at, SEEK_SET), 1);
                EXPECT_EQ(stream.Read(buffer, 100), 100);
                const LONG got = stream.Write(const_cast<char*>(other.data()) + at, 200);
                EXPECT_TRUE(got == 0 || got == 200) << got;
                if (got > 0) expected.replace(size_t(at) + 100, size_t(got), other.substr(size_t(at), size_t(got)));
                EXPECT_EQ(stream.Tell(), at + 100 + got);
                EXPECT_EQ(stream.Read(buffer, 100), 100);
                EXPECT_EQ(std::string(buffer, 100), expected.substr(size_t(at) + 100 + size_t(got), 100));
            }
            quor::fault::Disarm();
            EXPECT_EQ(stream.Size(), LONG(m_original.size()));
        }
        EXPECT_EQ(ReadFile(existing), expected);
    };
    quor::test::RunTable({{"new file, write", Site::FileWrite, 11, fresh},
                          {"new file, flush", Site::FileFlush, 11, fresh},
                          {"in place, write", Site::FileWrite, 6, inPlace},
                          {"in place, flush", Site::FileFlush, 6, inPlace}},
                         DescriptorsBalance());
}

// Reads, sequential and after seeks, across several refills of the
// read-ahead buffer: a failed read is a short count of 0 that moves nothing,
// and the next read goes on with the right bytes.
TEST_F(FileFailureLoop, EveryReadCanFail) {
    const std::string path = m_dir.Path("large.bin");
    const std::string data = Pattern(200000);
    WriteFile(path, data);
    auto scenario = [&](int) {
        CFileObj stream;
        ASSERT_EQ(stream.Open(path.c_str(), 0, 0), 1);
        std::string got;
        int failures = 0;
        std::vector<char> buffer(7000);
        while (got.size() < data.size() && failures < 2) {
            const LONG read = stream.Read(buffer.data(), LONG(buffer.size()));
            if (read == 0) {
                ++failures;
                continue;
            }
            failures = 0;
            got.append(buffer.data(), size_t(read));
            EXPECT_EQ(stream.Tell(), LONG(got.size()));
        }
        EXPECT_EQ(got, data) << "a failed read lost or repeated bytes";
        // Backwards, in the middle of the buffered bytes and past them.
        for (const LONG at : {LONG(150000), LONG(1000), LONG(199990)}) {
            ASSERT_EQ(stream.Seek(at, SEEK_SET), 1);
            LONG read = stream.Read(buffer.data(), 10);
            if (read == 0) read = stream.Read(buffer.data(), 10);
            EXPECT_EQ(read, 10);
            EXPECT_EQ(std::string(buffer.data(), 10), data.substr(size_t(at), 10));
        }
    };
    quor::test::RunTable({{"reads", Site::FileRead, 8, scenario}}, DescriptorsBalance());
}

// A RIFF written to a file: a step whose write fails reports 0 (or a short
// count), and the file then holds a RIFF whose header never claims more than
// the file has, with every chunk whose step succeeded before it intact.
TEST_F(FileFailureLoop, RiffWritingReportsEveryFailedWrite) {
    using quor::test::Code;
    const std::string path = m_dir.Path("out.wav");
    const std::string fmt = Pattern(16);
    const std::string samples = Pattern(100);
    const std::string name = "title";
    auto scenario = [&](int) {
        // The top-level chunks whose steps all succeeded, in file order.
        std::vector<std::pair<std::string, std::string>> done;
        bool ok = true;
        {
            CFileObj stream;
            ASSERT_EQ(stream.Create(path.c_str()), 1);
            CRIFF riff;  // gives its reference on the stream back before the stream goes
            ok = riff.Create(&stream, Code("WAVE")) == 1;
            if (ok && (ok = riff.WriteSubChunk(Code("fmt "), const_cast<char*>(fmt.data()), 16) == 1)) {
                done.emplace_back("fmt ", fmt);
            }
            if (ok) ok = riff.StartWriteStream(Code("data")) == 1;
            if (ok) ok = riff.WriteStreamData(const_cast<char*>(samples.data()), 60) == 60;
            if (ok) ok = riff.WriteStreamData(const_cast<char*>(samples.data()) + 60, 40) == 40;
            if (ok && (ok = riff.EndWriteStream() == 1)) done.emplace_back("data", samples);
            if (ok) ok = riff.WriteListChunkHeader(Code("INFO")) == 1;
            if (ok) ok = riff.Descend() == 1;
            if (ok) ok = riff.WriteSubChunk(Code("INAM"), const_cast<char*>(name.data()), LONG(name.size())) == 1;
            if (ok) ok = riff.Ascend() == 1;
            if (ok) done.emplace_back("LIST", "INFO" + quor::test::Chunk("INAM", name));
        }
        const bool fired = quor::fault::Fired(Site::FileWrite) || quor::fault::Fired(Site::FileRead);
        quor::fault::Disarm();
        EXPECT_TRUE(ok || fired) << "a step failed without a failure";
        const std::string bytes = ReadFile(path);
        std::vector<std::string> chunks;
        for (const auto& [id, data] : done) chunks.push_back(quor::test::Chunk(id, data));
        if (ok) {
            const std::string whole = quor::test::Riff("WAVE", chunks);
            // Every step reported success: the file is the whole RIFF, even
            // when a failure fired in a call that was retried or not needed.
            EXPECT_EQ(bytes, whole) << "a step reported success over a failed write";
            return;
        }
        if (bytes.size() < 12) return;  // the header itself was refused
        ASSERT_EQ(bytes.substr(0, 4), "RIFF");
        const ULONG size = ULONG(uint8_t(bytes[4])) | ULONG(uint8_t(bytes[5])) << 8 | ULONG(uint8_t(bytes[6])) << 16 |
                           ULONG(uint8_t(bytes[7])) << 24;
        EXPECT_LE(size_t(size) + 8, bytes.size()) << "the header counts bytes that were never written";
        const std::string whole = quor::test::Riff("WAVE", chunks);
        EXPECT_GE(size_t(size) + 8, whole.size()) << "the header leaves out a chunk reported as written";
        EXPECT_EQ(bytes.substr(8, whole.size() - 8), whole.substr(8)) << "a chunk reported as written is damaged";
    };
    quor::test::RunTable({{"riff, write", Site::FileWrite, 14, scenario}, {"riff, read", Site::FileRead, 6, scenario}},
                         DescriptorsBalance());
}

}  // namespace

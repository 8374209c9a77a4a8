// SPDX-License-Identifier: MIT
// The whole library at work at once, for QUOR_SOAK_SECONDS seconds (60 unless
// set; 0 runs one round of each job): downloads from the tests' HTTP server
// that are kept, discarded midway, destroyed while running or broken off by
// the server; RIFF files with nested LISTs written and read back; log lines
// from several threads; and registry keys and values set, read and deleted.
// Every job checks every result it gets, and the end of the run checks that
// nothing was lost: each kept download whole, each RIFF file byte for byte,
// each log line once and whole, each registry key that was kept still there;
// the process holds no more descriptors or registry keys than before, and
// LeakSanitizer checks the heap at exit. A failure names what was lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "module/quor.h"
#include "platform/win32.h"
#include "tests/support/descriptors.h"
#include "tests/support/files.h"
#include "tests/support/http_server.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/riff_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace quor::test;
using Clock = std::chrono::steady_clock;

// Used when QUOR_SOAK_SECONDS is unset or empty.
constexpr int kDefaultSeconds = 60;
constexpr int kWaitMs = 60000;  // for any one thing to happen, on a loaded machine
// The thread counts for each job. kLogWriters is the number of writer threads inside each log
// round; only one thread runs the log job.
constexpr int kDownloaders = 4, kRiffWriters = 2, kLogWriters = 4, kRegistryWorkers = 3;
constexpr int kLogLinesEach = 1500;  // per writer and log file
// Check expects kLogReports timing lines and four memory lines per report.
constexpr int kLogReports = 5;       // memory reports and timing lines per log file
// Rounds 0, 5, 10, … keep their key to the end, and Run expects exactly that many keys left.
constexpr int kKeptKeyEvery = 5;     // every fifth registry round keeps its key to the end

// The run's length from QUOR_SOAK_SECONDS: a whole number from 0 to 3600.
std::optional<int> SoakSeconds() {
    const char* text = std::getenv("QUOR_SOAK_SECONDS");
    if (text == nullptr || *text == '\0') return kDefaultSeconds;
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    // Rejects trailing characters such as "10s", negative values, and anything above 3600. The
    // huge value strtol returns on overflow is caught by the same upper bound.
    if (*end != '\0' || seconds < 0 || seconds > 3600) return std::nullopt;
    return static_cast<int>(seconds);
}

// Polls `done` until it holds or `timeoutMs` passes.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
    // Checks `done` every 5 ms. Returns false only once the deadline has passed with `done` still
    // false.
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > until) return false;
        Sleep(5);
    }
    return true;
}

// "3..7, 12": the numbers in `numbers` (ascending) as runs.
std::string Runs(const std::vector<int>& numbers) {
    // Each run extends j while the numbers stay consecutive. {3, 4, 5, 7, 12} gives "3..5, 7, 12".
    std::string text;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(numbers[i]);
        if (j > i) text += ".." + std::to_string(numbers[j]);
        i = j + 1;
    }
    return text;
}

// What the jobs share: the end of the run, what went wrong, and what was done.
class Soak {
public:
    // The end time is fixed at construction. With 0 seconds Over() is true at once, yet each job's
    // do-while still runs one round.
    explicit Soak(int seconds) : m_end(Clock::now() + std::chrono::seconds(seconds)) {}

    bool Over() const { return Clock::now() >= m_end; }

    // What went wrong, by job (the first word of `what`): the first few of
    // each job whole, so that one job failing fast hides no other, and a count.
    struct JobFaults {
        std::vector<std::string> first;
        long count = 0;
    };
    static constexpr size_t kFaultsShown = 10;

    // Groups by the first word ("download", "RIFF", "log", "registry") under the lock, because
    // every job thread calls this. It keeps the first kFaultsShown messages but counts all of
    // them.
    void Fault(const std::string& what) {
        std::lock_guard<std::mutex> hold(m_lock);
        JobFaults& job = m_faults[what.substr(0, what.find(' '))];
        if (job.first.size() < kFaultsShown) job.first.push_back(what);
        ++job.count;
    }
    // Returns a copy taken under the lock, so it can be read after or during the run.
    std::map<std::string, JobFaults> Faults() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_faults;
    }

    // Success counters, incremented from several threads at once.
    std::atomic<long> kept{0}, discarded{0}, destroyed{0}, brokenOff{0};
    std::atomic<long> riffFiles{0}, riffChunks{0};
    std::atomic<long> logFiles{0}, logLines{0};
    std::atomic<long> registryRounds{0};

private:
    const Clock::time_point m_end;
    // Mutable so that the const Faults() can take it.
    mutable std::mutex m_lock;
    std::map<std::string, JobFaults> m_faults;
};

// --- downloads ---------------------------------------------------------------

enum class Ending { Kept, Discarded, Destroyed, BrokenOff };

// One job per downloader thread. The server, the internet session and the directory are shared by
// all of them.
struct DownloadJob {
    Soak& soak;
    HttpServer& server;
    MyInternetAccess& session;
    const TempDir& dir;

    // Whether the file at `path` holds a stretch of the body from its start,
    // of at most `limit` bytes; says what it holds otherwise.
    bool HoldsBodyStart(const std::string& path, size_t limit, const std::string& what) {
        const std::string bytes = ReadFile(path);
        // IsBody compares the bytes with the server's body from offset 0. Any length up to `limit`
        // passes, including an empty file.
        if (bytes.size() <= limit && IsBody(bytes.data(), bytes.size())) return true;
        soak.Fault(what + ": the file holds " + std::to_string(bytes.size()) + " bytes that are not the body's first " +
                   std::to_string(limit) + " at most");
        return false;
    }

    // Reads the kept file back through its stream: `size` bytes of the body.
    bool CheckKept(CFileObj& stream, LONG size, const std::string& what) {
        // The size is compared first, so the reads below expect exactly `size` bytes.
        if (stream.Size() != size) {
            soak.Fault(what + ": kept " + std::to_string(stream.Size()) + " of " + std::to_string(size) + " bytes");
            return false;
        }
        // Reads in 64 KiB pieces, checking each piece against the body at its offset `at`.
        std::vector<char> piece(64 << 10);
        for (LONG at = 0; at < size;) {
            const LONG count = std::min<LONG>(size - at, static_cast<LONG>(piece.size()));
            if (stream.Read(piece.data(), count) != count || !IsBody(piece.data(), size_t(count), uint64_t(at))) {
                soak.Fault(what + ": the kept bytes from " + std::to_string(at) + " on are not the body's");
                return false;
            }
            at += count;
        }
        return true;
    }

    void Round(int worker, int round) {
        static const char* const kKeptOptions[] = {"", "&length=0", "&chunked=1"};
        // The ending cycles with worker + round. In round 0 the four workers take one ending each,
        // so even a zero-second run meets all four.
        const auto ending = static_cast<Ending>((worker + round) % 4);
        const std::string local = dir.Path("download-" + std::to_string(worker) + "-" + std::to_string(round));
        LONG size = 0;
        std::string path;
        switch (ending) {
            case Ending::Kept:
                // A size from 100000 to 499999. Worker 1 in round 2 gets 100000 + (15838 + 104729)
                // % 400000 = 220567.
                size = 100000 + (round * 7919 + worker * 104729) % 400000;
                // Kept downloads cycle through three query variants by round % 3.
                path = "/body?size=" + std::to_string(size) + kKeptOptions[round % 3];
                break;
            case Ending::Discarded:
            case Ending::Destroyed:
                // The same large request serves both endings; each is ended once its first byte
                // has arrived.
                path = "/body?size=1000000&trickle=4000&every=5";
                break;
            case Ending::BrokenOff:
                // For this request the checks below expect no success and at most the body's first
                // 100000 bytes in the file.
                path = "/body?size=300000&close=100000";
                break;
        }
        const std::string what = "download " + std::to_string(worker) + "/" + std::to_string(round) + " of " + path;
        // A writable copy, because OpenFromInternet takes a char*.
        std::string localPath = local;
        auto stream = std::make_unique<CFileObj>();
        if (stream->OpenFromInternet(&session, server.Url(path).c_str(), localPath.data()) != 1) {
            soak.Fault(what + ": OpenFromInternet failed with " + std::to_string(GetLastError()));
            return;
        }
        switch (ending) {
            case Ending::Kept: {
                bool whole = false;
                // FileDownloading returning 0 means the download has stopped, whether whole or
                // not.
                if (!WaitUntil([&] { return stream->FileDownloading() == 0; })) {
                    soak.Fault(what + ": never ended");
                } else if (stream->DownloadWasSuccessful() != 1) {
                    soak.Fault(what + ": not whole");
                } else if (stream->CompleteDownload(0) != 1) {
                    soak.Fault(what + ": CompleteDownload(0) failed");
                } else {
                    whole = CheckKept(*stream, size, what);
                }
                // The file is read again after destruction to check that ending the stream did not
                // change it.
                stream.reset();  // the download stays attached: the stream ends by destruction
                if (whole) {
                    const std::string bytes = ReadFile(local);
                    if (bytes.size() == size_t(size) && IsBody(bytes.data(), bytes.size())) {
                        ++soak.kept;
                    } else {
                        soak.Fault(what + ": the kept file changed to " + std::to_string(bytes.size()) +
                                   " other bytes when its stream went");
                    }
                }
                break;
            }
            case Ending::Discarded:
            case Ending::Destroyed: {
                ULONG downloaded = 0, total = 0;
                // If no byte arrives, the fault is recorded, but the download is still discarded
                // or destroyed below.
                if (!WaitUntil([&] { return stream->GetDownloadAmounts(downloaded, total) == 1 && downloaded > 0; })) {
                    soak.Fault(what + ": no byte arrived");
                }
                if (ending == Ending::Discarded) {
                    // Discarding must remove the local file.
                    if (stream->CompleteDownload(1) != 1 || std::filesystem::exists(local)) {
                        soak.Fault(what + ": CompleteDownload(1) left the file");
                    } else {
                        ++soak.discarded;
                    }
                    stream.reset();
                } else {
                    stream.reset();  // stops the worker midway and closes the file
                    // Whatever the download wrote before it was stopped must be a prefix of the
                    // body.
                    if (HoldsBodyStart(local, 1000000, what)) ++soak.destroyed;
                }
                break;
            }
            case Ending::BrokenOff:
                if (!WaitUntil([&] { return stream->FileDownloading() == 0; })) {
                    soak.Fault(what + ": never ended");
                } else if (stream->DownloadWasSuccessful() != 0) {
                    soak.Fault(what + ": counted whole");
                } else if (HoldsBodyStart(local, 100000, what)) {
                    if (stream->CompleteDownload(1) != 1 || std::filesystem::exists(local)) {
                        soak.Fault(what + ": CompleteDownload(1) left the file");
                    } else {
                        ++soak.brokenOff;
                    }
                }
                stream.reset();
                break;
        }
        std::error_code ignored;
        // Removes the file whatever happened, and ignores the error when it is already gone.
        std::filesystem::remove(local, ignored);
    }
};

// --- RIFF files --------------------------------------------------------------

// A chunk, a streamed chunk (written in pieces) or a LIST, as written.
struct Piece {
    std::string id;  // the list type for a LIST
    std::string data;
    std::vector<std::string> streamedPieces;  // for a streamed chunk; `data` is their sum
    bool isList = false;
    std::vector<Piece> children;

    // The size field value, computed as in the roundtrip test's Node: data only for a chunk; 4
    // plus 8 per child and each child's size for a list.
    LONG Size() const {
        if (!isList) return static_cast<LONG>(data.size());
        LONG size = 4;
        for (const Piece& child : children) size += 8 + child.Size();
        return size;
    }
    // The bytes the engine must write, laid out independently of it.
    std::string Bytes() const {
        // Chunk and List build the expected bytes without going through CRIFF.
        if (!isList) return Chunk(id, data);
        std::vector<std::string> inner;
        for (const Piece& child : children) inner.push_back(child.Bytes());
        return List(id, inner);
    }
};

// One to six pieces; LISTs down to `depth` 4. Chunks have at least one byte
// (odd sizes among them) and lists at least one child.
std::vector<Piece> RandomPieces(std::mt19937& random, int depth, long& chunks) {
    auto pick = [&](unsigned n) { return static_cast<int>(random() % n); };
    static const char* const kIds[] = {"fmt ", "data", "odd ", "INFO", "strm"};
    // One to six pieces at every level, so no list is ever empty.
    std::vector<Piece> pieces(size_t(1 + pick(6)));
    for (Piece& piece : pieces) {
        const int kind = pick(10);
        piece.id = kIds[pick(5)];
        // Kinds 0 to 2 make a list, unless `depth` is already 4; at that depth they fall through
        // to streamed chunks.
        if (kind < 3 && depth < 4) {
            piece.isList = true;
            piece.children = RandomPieces(random, depth + 1, chunks);
            continue;
        }
        ++chunks;
        // Kinds below 5 are streamed in one to four parts. The rest are written whole; their
        // single part goes only into `data`.
        const int parts = kind < 5 ? 1 + pick(4) : 0;  // streamed in parts, or written whole
        for (int part = 0; part < std::max(parts, 1); ++part) {
            // Every part has 1 to 3000 bytes, so no chunk is empty.
            std::string bytes(size_t(1 + pick(3000)), '\0');
            for (char& c : bytes) c = static_cast<char>(pick(256));
            if (parts > 0) piece.streamedPieces.push_back(bytes);
            piece.data += bytes;
        }
    }
    return pieces;
}

struct RiffJob {
    Soak& soak;
    const TempDir& dir;

    // Mirrors the pieces in order: for a list, header, Descend, children, then Ascend. It stops at
    // the first call that fails.
    bool Write(CRIFF& riff, const std::vector<Piece>& pieces) {
        for (const Piece& piece : pieces) {
            bool written = false;
            if (piece.isList) {
                written = riff.WriteListChunkHeader(Code(piece.id)) == 1 && riff.Descend() == 1 &&
                          Write(riff, piece.children) && riff.Ascend() == 1;
            } else if (!piece.streamedPieces.empty()) {
                written = riff.StartWriteStream(Code(piece.id)) == 1;
                for (const std::string& part : piece.streamedPieces) {
                    // A copy, because the writing calls take a non-const char*.
                    std::string bytes = part;
                    const LONG length = static_cast<LONG>(bytes.size());
                    // Once a call fails, the remaining parts are skipped, but EndWriteStream is
                    // also skipped and the piece counts as not written.
                    written = written && riff.WriteStreamData(bytes.data(), length) == length;
                }
                written = written && riff.EndWriteStream() == 1;
            } else {
                std::string bytes = piece.data;
                written = riff.WriteSubChunk(Code(piece.id), bytes.data(), static_cast<LONG>(bytes.size())) == 1;
            }
            if (!written) return false;
        }
        return true;
    }

    // Walks the current level, which must hold `pieces`; the first difference
    // goes to `why`.
    bool Walk(CRIFF& riff, const std::vector<Piece>& pieces, const std::string& where, std::string& why) {
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Piece& piece = pieces[i];
            const std::string at = where + "/" + std::to_string(i);
            // Unlike the roundtrip test, every chunk here has data and every list has children, so
            // each one is reached by stepping.
            if ((i == 0 ? riff.SeekToLevelBeginning() : riff.SeekToNextChunk()) != 1) {
                why = at + ": not reached (error " + std::to_string(GetLastError()) + ")";
                return false;
            }
            _chunkInfo master{};
            _subChunk sub{};
            riff.GetCurrentChunkInfo(&master, &sub);
            // Checks both the id (LIST for a list) and the size against the written piece.
            if (sub.id != Code(piece.isList ? "LIST" : piece.id) || sub.size != piece.Size()) {
                why = at + ": header of size " + std::to_string(sub.size) + ", written " + std::to_string(piece.Size());
                return false;
            }
            if (piece.isList) {
                // Entering the list must make it the master chunk, with the list type as its
                // formType.
                if (riff.Descend() != 1 || riff.GetMasterChunk()->formType != Code(piece.id)) {
                    why = at + ": the LIST cannot be entered";
                    return false;
                }
                if (!Walk(riff, piece.children, at, why)) return false;
                if (riff.Ascend() != 1) {
                    why = at + ": the LIST cannot be left";
                    return false;
                }
            } else {
                std::string data(piece.data.size(), '\0');
                // Reads the whole chunk and compares it byte for byte.
                if (riff.ReadCurrentSubChunk(data.data(), piece.Size()) != piece.Size() || data != piece.data) {
                    why = at + ": the data differ from what was written";
                    return false;
                }
            }
        }
        // The level must end at the last piece written.
        if (riff.SeekToNextChunk() != 0) {
            why = where + ": a chunk follows the last one written";
            return false;
        }
        return true;
    }

    void Round(int worker, int round) {
        // A seed distinct for each worker and round (while rounds stay under 100003), so a failing
        // file can be made again.
        std::mt19937 random(unsigned(worker * 100003 + round));
        long chunks = 0;
        const std::vector<Piece> pieces = RandomPieces(random, 0, chunks);
        const std::string path = dir.Path("riff-" + std::to_string(worker) + "-" + std::to_string(round) + ".riff");
        const std::string what = "RIFF file " + std::to_string(worker) + "/" + std::to_string(round);

        // Allocated with new and released through DeleteRefObject. A pointer still set after
        // release counts as a failure below.
        CRefObj* stream = new CFileObj;
        bool written = static_cast<CFileObj*>(stream)->Create(path.c_str()) == 1;
        {
            CRIFF writer;
            written = written && writer.Create(stream, Code("SOAK")) == 1 && Write(writer, pieces);
        }  // gives back the writer's reference
        DeleteRefObject(&stream);
        if (!written || stream != nullptr) {
            soak.Fault(what + ": not written (error " + std::to_string(GetLastError()) + ")");
            return;
        }

        // The expected file is laid out from the pieces independently of the engine.
        const std::string expected = Riff("SOAK", [&] {
            std::vector<std::string> all;
            for (const Piece& piece : pieces) all.push_back(piece.Bytes());
            return all;
        }());
        const std::string bytes = ReadFile(path);
        if (bytes != expected) {
            size_t at = 0;
            while (at < bytes.size() && at < expected.size() && bytes[at] == expected[at]) ++at;
            soak.Fault(what + ": " + std::to_string(bytes.size()) + " bytes written, " +
                       std::to_string(expected.size()) + " expected, the first difference at offset " +
                       std::to_string(at));
            return;
        }

        stream = new CFileObj;
        std::string why;
        if (static_cast<CFileObj*>(stream)->Open(path.c_str(), 0, 0) != 1) {
            why = "cannot be opened";
        } else {
            CRIFF reader;
            _chunkInfo info{};
            // The RIFF size must be the file length minus 8.
            if (reader.Open(stream, &info) != 1 || info.size != LONG(expected.size() - 8)) {
                why = "not read as a RIFF";
            } else {
                Walk(reader, pieces, "", why);
            }
        }
        // The stream is released in every case, including when Open failed.
        DeleteRefObject(&stream);
        if (!why.empty()) {
            soak.Fault(what + ": " + why);
            return;
        }
        // The file is removed only when everything matched.
        std::filesystem::remove(path);
        ++soak.riffFiles;
        soak.riffChunks += chunks;
    }
};

// --- the log -----------------------------------------------------------------

constexpr size_t kPrefixLength = 22;  // "hh:mm:ss [mmm mils] : "

std::string LogText(int round, int writer, int line) {
    char head[48];
    std::snprintf(head, sizeof head, "soak r%d w%d n%05d ", round, writer, line);
    return head + std::string(size_t(line % 53), char('a' + writer));
}

bool HasTimePrefix(const std::string& line) {
    static const char kShape[] = "00:00:00 [000 mils] : ";  // '0': a digit, or a space in the milliseconds
    // Positions 10 and 11, the first two millisecond digits, may be spaces, as in "12:03:09 [  7
    // mils] : ". Position 12 must be a digit.
    if (line.size() < kPrefixLength) return false;
    for (size_t i = 0; i < kPrefixLength; ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (kShape[i] == '0' ? !(digit || (i >= 10 && i <= 11 && line[i] == ' ')) : line[i] != kShape[i]) {
            return false;
        }
    }
    return true;
}

struct LogJob {
    Soak& soak;
    const TempDir& dir;

    // One log file: writers on threads of their own, and a thread of memory
    // reports and timing lines, all at once; then every line is looked for.
    void Round(int round) {
        // A writable copy, because LogInit takes a char*.
        std::string path = dir.Path("log-" + std::to_string(round) + ".txt");
        LogInit(path.data());
        // The writers start together, so that their lines meet in the file.
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < kLogWriters; ++w) {
            // round and w are captured by value, so each thread keeps its own numbers while
            // `ready` is shared.
            threads.emplace_back([round, w, &ready] {
                ready.fetch_add(1);
                while (ready.load() < kLogWriters) std::this_thread::yield();
                for (int n = 0; n < kLogLinesEach; ++n) {
                    std::string text = LogText(round, w, n);
                    // Alternates between Log and LogFmt. Passing the text as the "%s" argument
                    // keeps its characters from being read as format codes.
                    if (n % 2 == 0) {
                        Log(text.data());
                    } else {
                        LogFmt("%s", text.c_str());
                    }
                }
            });
        }
        // The report thread does not wait on `ready`; it runs beside the writers.
        threads.emplace_back([] {
            char name[] = "soak";
            for (int i = 0; i < kLogReports; ++i) {
                LogCurrentMemory();
                LogTimeFor(name, 1000, 1000 + ULONG(i));
            }
        });
        // Every thread is joined before LogDeinit, so no line is written after the log is closed.
        for (std::thread& thread : threads) thread.join();
        LogDeinit();
        Check(round, path);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }

    void Check(int round, const std::string& path) {
        const std::string what = "log file " + std::to_string(round);
        const std::string bytes = ReadFile(path);
        // `seen` counts how often each writer's line appears. `next` is one past the highest line
        // number seen so far for that writer.
        std::vector<std::vector<int>> seen(kLogWriters, std::vector<int>(kLogLinesEach, 0));
        std::vector<int> next(kLogWriters, 0);
        int timing = 0, memory = 0, foreign = 0, outOfOrder = 0;
        std::string firstForeign;
        for (size_t start = 0; start < bytes.size();) {
            // Every line must end in CRLF. A last line without one is recorded as a fault but
            // still parsed.
            size_t end = bytes.find("\r\n", start);
            if (end == std::string::npos) {
                soak.Fault(what + ": the file ends inside a line: \"" + bytes.substr(start, 80) + '"');
                end = bytes.size();
            }
            const std::string line = bytes.substr(start, end - start);
            start = end + 2;
            // A line without the time prefix becomes empty text and is counted as foreign.
            const std::string text = HasTimePrefix(line) ? line.substr(kPrefixLength) : std::string();
            int r = -1, w = -1, n = -1;
            // Besides parsing the numbers, the whole text must equal LogText exactly, which
            // catches torn or shortened lines.
            if (std::sscanf(text.c_str(), "soak r%d w%d n%d ", &r, &w, &n) == 3 && r == round && w >= 0 &&
                w < kLogWriters && n >= 0 && n < kLogLinesEach && text == LogText(round, w, n)) {
                // Counts a line seen for the first time below a number already passed. After n5, a
                // first n3 gives 3 < 6: out of order.
                if (seen[size_t(w)][size_t(n)]++ == 0 && n < next[size_t(w)]) ++outOfOrder;
                next[size_t(w)] = std::max(next[size_t(w)], n + 1);
            } else if (text.rfind("time for soak: ", 0) == 0) {
                ++timing;
            } else if (text.rfind("Mem in use percentage = ", 0) == 0 || text.rfind("Free physical : ", 0) == 0 ||
                       text.rfind("Free paging file : ", 0) == 0 || text.rfind("Free virtual : ", 0) == 0) {
                ++memory;
            } else if (foreign++ == 0) {
                firstForeign = line;
            }
        }
        long found = 0;
        for (int w = 0; w < kLogWriters; ++w) {
            std::vector<int> missing, doubled;
            for (int n = 0; n < kLogLinesEach; ++n) {
                const int count = seen[size_t(w)][size_t(n)];
                if (count == 0) missing.push_back(n);
                if (count > 1) doubled.push_back(n);
                // Counts each distinct line once, however often it appears.
                found += count > 0;
            }
            if (!missing.empty()) soak.Fault(what + ": writer " + std::to_string(w) + " lost lines " + Runs(missing));
            if (!doubled.empty()) {
                soak.Fault(what + ": writer " + std::to_string(w) + " has lines twice: " + Runs(doubled));
            }
        }
        if (outOfOrder > 0) soak.Fault(what + ": " + std::to_string(outOfOrder) + " lines out of their thread's order");
        if (foreign > 0) {
            soak.Fault(what + ": " + std::to_string(foreign) + " torn or unknown lines, the first: \"" +
                       firstForeign.substr(0, 120) + '"');
        }
        // Exactly kLogReports timing lines and four memory lines per report are expected: 5 and
        // 20.
        if (timing != kLogReports || memory != 4 * kLogReports) {
            soak.Fault(what + ": " + std::to_string(timing) + " timing lines and " + std::to_string(memory) +
                       " memory lines, written " + std::to_string(kLogReports) + " and " +
                       std::to_string(4 * kLogReports));
        }
        // The file counts as checked even when faults were recorded.
        ++soak.logFiles;
        soak.logLines += found + timing + memory;
    }
};

// --- the registry ------------------------------------------------------------

// A name or text as the interface takes it: a writable string.
class Text {
public:
    // Owns its copy. The char* points into it only while the Text object lives, which for a
    // temporary is until the end of the full expression.
    explicit Text(std::string text) : m_text(std::move(text)) {}
    operator char*() { return m_text.data(); }

private:
    std::string m_text;
};

std::string RoundKeyName(int round) {
    char name[32];
    // Zero-padded to six digits, as in "round-000042".
    std::snprintf(name, sizeof name, "round-%06d", round);
    return name;
}

struct RegistryJob {
    Soak& soak;
    HKEY sandbox;

    // Sets three values and a nested key under a new key, reads them back,
    // deletes one value, then deletes the whole key unless it is kept.
    void Round(CRegKey& mine, int worker, int round) {
        const std::string what = "registry " + std::to_string(worker) + "/" + std::to_string(round);
        const std::string name = RoundKeyName(round);
        CRegKey* key = mine.CreateSubKey(Text(name));
        if (key == nullptr) {
            soak.Fault(what + ": the key was not created");
            return;
        }
        const std::string text = "w" + std::to_string(worker) + " r" + std::to_string(round) + " " +
                                 std::string(size_t(round % 300), char('A' + round % 26));
        // The multiplication runs before the xor and wraps at the width of ULONG. Worker 0 in
        // round 1 gets 2654435761.
        const ULONG number = ULONG(round) * 2654435761u ^ ULONG(worker);
        // One to seventeen words, so the binary value's size varies.
        std::vector<ULONG> words(size_t(1 + round % 17));
        for (size_t i = 0; i < words.size(); ++i) words[i] = number + ULONG(i);
        const ULONG bytes = ULONG(words.size() * sizeof(ULONG));

        std::string why;
        if (key->SetKeyString(Text("text"), Text(text)) != 1 || key->SetKeyNum(Text("number"), number) != 1 ||
            key->SetKeyData(Text("bytes"), words.data(), bytes) != 1) {
            why = "a value was not set";
        }
        // A two-level key path, created only if all three values were set.
        CRegKey* nested = why.empty() ? key->CreateSubKey(Text("a\\b")) : nullptr;
        if (why.empty() && (nested == nullptr || nested->SetKeyNum(Text("depth"), 2) != 1)) {
            why = "the nested key was not made";
        }
        DeleteRegKey(&nested);
        // Values are read back only when everything so far succeeded; an empty string from
        // ReadBack means all matched.
        if (why.empty()) why = ReadBack(*key, text, number, words);
        if (why.empty()) {
            key->DeleteRegValue(Text("number"));
            // After deletion, the name must neither exist as a subkey nor read back as a number
            // other than 0.
            if (key->SubKeyExists(Text("number")) != 0 || key->GetKeyNum(Text("number")) != 0) {
                why = "the deleted value is still there";
            }
        }
        // The round's key is released before its tree is deleted through a newly opened handle.
        DeleteRegKey(&key);
        // Rounds divisible by kKeptKeyEvery skip the deletion.
        if (why.empty() && round % kKeptKeyEvery != 0) {
            CRegKey* again = mine.GetSubKey(Text(name));
            // Deletes the key's own subtree (the nested "a\\b") before the key itself is deleted
            // from `mine`.
            if (again == nullptr || again->DeleteSubKeys(nullptr) != 1) why = "the key's tree was not deleted";
            DeleteRegKey(&again);
            if (why.empty() && mine.DeleteSubKeys(Text(name)) != 1) why = "the key was not deleted";
            // The deleted key must no longer open.
            CRegKey* gone = why.empty() ? mine.GetSubKey(Text(name)) : nullptr;
            if (gone != nullptr) why = "the deleted key still opens";
            DeleteRegKey(&gone);
        }
        // Overwritten every round, then read back at once.
        if (why.empty() && (mine.SetKeyNum(Text("rounds"), ULONG(round + 1)) != 1 ||
                            mine.GetKeyNum(Text("rounds")) != ULONG(round + 1))) {
            why = "the round count was not kept";
        }
        if (!why.empty()) {
            soak.Fault(what + ": " + why);
            return;
        }
        ++soak.registryRounds;
    }

    std::string ReadBack(CRegKey& key, const std::string& text, ULONG number, const std::vector<ULONG>& words) {
        const char* read = key.GetKeyString(Text("text"));
        // A missing string is shown as empty in the message.
        if (read == nullptr || text != read) return "the text reads back as \"" + std::string(read ? read : "") + '"';
        if (key.GetKeyNum(Text("number")) != number) return "the number reads back as another";
        ULONG size = 0;
        const char* data = key.GetKeyData(Text("bytes"), &size);
        if (data == nullptr || size != words.size() * sizeof(ULONG) || std::memcmp(data, words.data(), size) != 0) {
            return "the bytes read back as " + std::to_string(size) + " bytes" +
                   (size == words.size() * sizeof(ULONG) ? " that differ"
                                                         : ", not " + std::to_string(words.size() * sizeof(ULONG)));
        }
        // The three values and no other; their order is the registry tests'
        // business (Wine keeps values in name order, Windows in creation order).
        std::set<std::string> names;
        std::string listed;
        char name[16] = {};
        ULONG count = 0;
        // At most 10 names; the 16-byte buffer holds each expected name.
        for (; count < 10 && key.EnumerateValues(count, name, sizeof name) == 1; ++count) {
            names.insert(name);
            listed += std::string(listed.empty() ? "" : ", ") + name;
        }
        // Exactly the three names set, whatever order they are listed in.
        if (count != 3 || names != std::set<std::string>{"text", "number", "bytes"}) {
            return "the values enumerate as " + listed;
        }
        return {};
    }

    // The worker's own key, its rounds, and at the end the keys it kept.
    void Run(int worker) {
        HKEY handle = nullptr;
        // Each worker opens the sandbox key on its own handle.
        if (RegOpenKeyExA(sandbox, "", 0, MAXIMUM_ALLOWED, &handle) != ERROR_SUCCESS) {
            soak.Fault("registry " + std::to_string(worker) + ": the sandbox key does not open");
            return;
        }
        CRegKey root(handle);
        CRegKey* mine = root.CreateSubKey(Text("worker-" + std::to_string(worker)));
        if (mine == nullptr) {
            soak.Fault("registry " + std::to_string(worker) + ": no key of its own");
            return;
        }
        int rounds = 0;
        // A do-while, so at least one round runs even when the run's length is 0.
        do Round(*mine, worker, rounds++);
        while (!soak.Over());

        std::vector<int> lost;
        // Each kept round's key must still be there, with its text starting with the worker and
        // round it was written by.
        for (int round = 0; round < rounds; round += kKeptKeyEvery) {
            CRegKey* kept = mine->GetSubKey(Text(RoundKeyName(round)));
            const char* text = kept != nullptr ? kept->GetKeyString(Text("text")) : nullptr;
            const std::string head = "w" + std::to_string(worker) + " r" + std::to_string(round) + " ";
            if (text == nullptr || std::string(text).rfind(head, 0) != 0) lost.push_back(round);
            DeleteRegKey(&kept);
        }
        if (!lost.empty()) {
            soak.Fault("registry " + std::to_string(worker) + ": the keys of rounds " + Runs(lost) + " were lost");
        }
        int listed = 0;
        char name[32];
        while (mine->EnumerateSubKeys(ULONG(listed), name, sizeof name) == 1) ++listed;
        // The keys left must be exactly the kept rounds, one in every kKeptKeyEvery rounded up.
        // For 12 rounds that is rounds 0, 5 and 10: (12 + 4) / 5 = 3.
        if (listed != (rounds + kKeptKeyEvery - 1) / kKeptKeyEvery) {
            soak.Fault("registry " + std::to_string(worker) + ": " + std::to_string(listed) + " keys left, " +
                       std::to_string((rounds + kKeptKeyEvery - 1) / kKeptKeyEvery) + " kept");
        }
        DeleteRegKey(&mine);
    }
};

TEST(Soak, DownloadsRiffFilesLogLinesAndRegistryChangesAtOnce) {
    const std::optional<int> seconds = SoakSeconds();
    ASSERT_TRUE(seconds) << "QUOR_SOAK_SECONDS must be a whole number of seconds from 0 to 3600";
    TempDir dir;
    HttpServer server;
    MyInternetAccess session;
    char agent[] = "quor-soak";
    ASSERT_EQ(session.Open(agent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr), 1);
    RegistrySandbox sandbox;
    // Descriptors are counted only on the POSIX layer; −1 skips that check.
    const int descriptorsBefore = quor::platform::kPosixLayer ? OpenDescriptors() : -1;
    // No value skips the registry key check.
    const std::optional<size_t> keysBefore = OpenKeyCount();

    // The clock starts after the setup, so setup time does not shorten the run.
    Soak soak(*seconds);
    std::vector<std::thread> jobs;
    for (int worker = 0; worker < kDownloaders; ++worker) {
        // Each thread builds its own job, holding references to the shared state.
        jobs.emplace_back([&, worker] {
            DownloadJob job{soak, server, session, dir};
            int round = 0;
            do job.Round(worker, round++);
            while (!soak.Over());
        });
    }
    for (int worker = 0; worker < kRiffWriters; ++worker) {
        jobs.emplace_back([&, worker] {
            RiffJob job{soak, dir};
            int round = 0;
            do job.Round(worker, round++);
            while (!soak.Over());
        });
    }
    // A single thread runs the log job; each of its rounds starts its own writer threads.
    jobs.emplace_back([&] {
        LogJob job{soak, dir};
        int round = 0;
        do job.Round(round++);
        while (!soak.Over());
    });
    for (int worker = 0; worker < kRegistryWorkers; ++worker) {
        jobs.emplace_back([&, worker] { RegistryJob{soak, sandbox.Key()}.Run(worker); });
    }
    // All jobs finish before the counters and faults are read.
    for (std::thread& job : jobs) job.join();

    std::printf(
        "soak over %d s: downloads %ld kept, %ld discarded midway, %ld destroyed running, %ld broken off; "
        "%ld RIFF files with %ld chunks; %ld log lines in %ld files; %ld registry rounds\n",
        *seconds, soak.kept.load(), soak.discarded.load(), soak.destroyed.load(), soak.brokenOff.load(),
        soak.riffFiles.load(), soak.riffChunks.load(), soak.logLines.load(), soak.logFiles.load(),
        soak.registryRounds.load());
    // One failure per job, giving its count and its first messages.
    for (const auto& [job, faults] : soak.Faults()) {
        std::string shown;
        for (const std::string& fault : faults.first) shown += "\n  " + fault;
        ADD_FAILURE() << faults.count << " faults in the " << job << " job" << (faults.count > 1 ? ", the first:" : ":")
                      << shown;
    }
    // Every job got through at least one round of each kind it runs.
    EXPECT_GT(soak.kept.load() + soak.discarded.load() + soak.destroyed.load() + soak.brokenOff.load(), 0);
    EXPECT_GT(soak.riffFiles.load(), 0);
    EXPECT_GT(soak.logFiles.load(), 0);
    EXPECT_GT(soak.registryRounds.load(), 0);

    if (keysBefore) {
        // A count that cannot be read again counts as 0.
        EXPECT_EQ(OpenKeyCount().value_or(0), *keysBefore) << "registry keys left open";
    }
    if (descriptorsBefore >= 0) {
        // The server may still be closing its side of the last connections.
        EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() <= descriptorsBefore; }, 10000))
            << OpenDescriptors() << " descriptors open, " << descriptorsBefore << " before";
    }
}

}  // namespace

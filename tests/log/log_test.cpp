// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "log/log_format.h"
#include "module/quor.h"
#include "platform/win32.h"
#include "tests/support/descriptors.h"
#include "tests/support/fault_guard.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using quor::test::FaultGuard;
using quor::test::OpenDescriptors;
using quor::test::ReadFile;
using quor::test::TempDir;
using quor::test::WriteFile;

// Read before any test runs: the switch as the library has it at load.
const int g_switchAtLoad = LoggingNow();

constexpr size_t kPrefixLength = 22;  // "hh:mm:ss [mmm mils] : "

void LogText(std::string text) { Log(text.data()); }

unsigned MillisecondOfDay(const SYSTEMTIME& t) {
    return ((unsigned(t.wHour) * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
}

// The lines of a log file, each without its CR LF; a file that does not end
// in CR LF has a last line with a marker that no expected text carries.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The time of the prefix of `line` in milliseconds of the day, or -1 unless the
// prefix is exactly "hh:mm:ss [mmm mils] : " for a valid time of day.
long PrefixTime(const std::string& line) {
    if (line.size() < kPrefixLength) return -1;
    auto field = [&](size_t at, size_t width) { return std::strtoul(line.substr(at, width).c_str(), nullptr, 10); };
    const unsigned long h = field(0, 2), m = field(3, 2), s = field(6, 2), ms = field(10, 3);
    if (h > 23 || m > 59 || s > 59 || ms > 999) return -1;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%02lu:%02lu:%02lu [%3lu mils] : ", h, m, s, ms);
    if (line.compare(0, kPrefixLength, expected) != 0) return -1;
    return long(((h * 60 + m) * 60 + s) * 1000 + ms);
}

// `line` is a prefix for a time from `before` to `after` (across midnight
// too), followed by exactly `text`.
::testing::AssertionResult IsLine(const std::string& line, const std::string& text, const SYSTEMTIME& before,
                                  const SYSTEMTIME& after) {
    const long time = PrefixTime(line);
    if (time < 0) return ::testing::AssertionFailure() << "no time prefix in \"" << line << '"';
    const long from = MillisecondOfDay(before), to = MillisecondOfDay(after);
    const bool inside = from <= to ? (time >= from && time <= to) : (time >= from || time <= to);
    if (!inside) return ::testing::AssertionFailure() << "prefix time " << time << " outside " << from << ".." << to;
    if (line.substr(kPrefixLength) != text)
        return ::testing::AssertionFailure() << "text \"" << line.substr(kPrefixLength) << "\", not \"" << text << '"';
    return ::testing::AssertionSuccess();
}

// The texts of a file's lines, each line checked for a valid time prefix.
std::vector<std::string> Texts(const std::string& path) {
    std::vector<std::string> texts;
    for (const std::string& line : Lines(ReadFile(path))) {
        EXPECT_GE(PrefixTime(line), 0) << line;
        texts.push_back(line.size() >= kPrefixLength ? line.substr(kPrefixLength) : line);
    }
    return texts;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogDeinit();
        LogOn(1);
    }
    // The log is closed before the directory with its file goes.
    void TearDown() override {
        LogDeinit();
        LogOn(1);
    }

    std::string Path(const std::string& name) const { return m_dir.Path(name); }
    static void Init(std::string path) { LogInit(path.data()); }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    TempDir m_dir;
};

TEST(LogSwitch, IsOnAtLoad) { EXPECT_EQ(g_switchAtLoad, 1); }

TEST(LogPrefix, FieldsAreZeroPaddedAndMillisecondsRightAligned) {
    struct Case {
        WORD hour, minute, second, milliseconds;
        const char* prefix;
    };
    const Case cases[] = {
        {9, 5, 3, 7, "09:05:03 [  7 mils] : "},
        {13, 7, 42, 120, "13:07:42 [120 mils] : "},
        {0, 0, 0, 0, "00:00:00 [  0 mils] : "},
        {23, 59, 59, 999, "23:59:59 [999 mils] : "},
        {10, 10, 10, 42, "10:10:10 [ 42 mils] : "},
        {100, 0, 65535, 1000, "100:00:65535 [1000 mils] : "},  // beyond any time of day: wider, never past the buffer
    };
    for (const Case& c : cases) {
        SYSTEMTIME time{};
        time.wHour = c.hour;
        time.wMinute = c.minute;
        time.wSecond = c.second;
        time.wMilliseconds = c.milliseconds;
        char prefix[quor::logging::kPrefixCapacity];
        EXPECT_EQ(quor::logging::FormatTimePrefix(time, prefix), std::strlen(c.prefix));
        EXPECT_STREQ(prefix, c.prefix);
    }
    // Every value each field can take in a day, against the runtime's printf.
    for (unsigned value = 0; value < 1000; ++value) {
        SYSTEMTIME time{};
        time.wHour = WORD(value % 24);
        time.wMinute = time.wSecond = WORD(value % 60);
        time.wMilliseconds = WORD(value);
        char prefix[quor::logging::kPrefixCapacity], expected[64];
        std::snprintf(expected, sizeof expected, "%02u:%02u:%02u [%3u mils] : ", value % 24, value % 60, value % 60,
                      value);
        quor::logging::FormatTimePrefix(time, prefix);
        ASSERT_STREQ(prefix, expected);
    }
}

TEST_F(LogTest, ALineIsThePrefixTheTextAndCrLf) {
    const std::string path = Path("log.txt");
    Init(path);
    EXPECT_FALSE(Exists(path)) << "nothing touches the file before the first line";
    SYSTEMTIME before{}, after{};
    GetLocalTime(&before);
    LogText("a");
    GetLocalTime(&after);
    const std::string first = ReadFile(path);
    ASSERT_EQ(first.size(), kPrefixLength + 3);
    EXPECT_EQ(first.substr(kPrefixLength), "a\r\n");
    EXPECT_TRUE(IsLine(first.substr(0, first.size() - 2), "a", before, after));

    GetLocalTime(&before);
    LogFmt("%d-%s", 42, "x");
    GetLocalTime(&after);
    const std::vector<std::string> lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(IsLine(lines[1], "42-x", before, after));
}

TEST_F(LogTest, AnUninitialisedLogWritesNothing) {
    const std::string path = Path("log.txt");
    Init(path);
    LogDeinit();
    LogDeinit();  // a second one does nothing
    LogText("a");
    LogFmt("%s", "b");
    LogCurrentMemory();
    LogTimeFor(const_cast<char*>("c"), 0, 1);
    EXPECT_FALSE(Exists(path));
}

TEST_F(LogTest, EachPeriodStartsItsFileAtItsFirstLine) {
    const std::string path = Path("log.txt");
    WriteFile(path, "kept");
    Init(path);
    LogDeinit();
    EXPECT_EQ(ReadFile(path), "kept") << "a period without a line leaves the file alone";
    Init(path);
    LogText("first");
    LogDeinit();
    Init(path);
    LogText("second");
    EXPECT_EQ(Texts(path), std::vector<std::string>{"second"});
}

TEST_F(LogTest, EmptyTextsWriteNothingButAnEmptyFormattedTextWritesThePrefix) {
    const std::string path = Path("log.txt");
    Init(path);
    LogText("");
    Log(nullptr);
    const char* noFormat = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"  // a null format on purpose: it writes nothing
    LogFmt(noFormat);
#pragma GCC diagnostic pop
    EXPECT_FALSE(Exists(path));
    LogFmt("%s", "");
    EXPECT_EQ(Texts(path), std::vector<std::string>{""});
    EXPECT_EQ(ReadFile(path).size(), kPrefixLength + 2);
}

TEST_F(LogTest, FormattedTextIsCutTo2047Characters) {
    const std::string path = Path("log.txt");
    Init(path);
    const size_t lengths[] = {2046, 2047, 2048, 5000};
    for (size_t length : lengths) LogFmt("%s", std::string(length, 'x').c_str());
    const std::vector<std::string> texts = Texts(path);
    ASSERT_EQ(texts.size(), std::size(lengths));
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], std::string(std::min<size_t>(lengths[i], 2047), 'x'));
}

TEST_F(LogTest, TheSwitchStopsAndResumesWritingIntoTheSameFile) {
    const std::string path = Path("log.txt");
    LogOn(0);
    Init(path);
    EXPECT_EQ(LoggingNow(), 0) << "LogInit keeps the switch";
    LogText("off");
    EXPECT_FALSE(Exists(path));

    LogOn(1);
    LogText("one");
    LogOn(0);
    EXPECT_EQ(LoggingNow(), 0);
    LogText("off");
    LogFmt("%s", "off");
    LogCurrentMemory();
    LogTimeFor(const_cast<char*>("off"), 0, 1);
    EXPECT_EQ(Texts(path), std::vector<std::string>{"one"});

    LogOn(7);  // any value but 0 is on
    EXPECT_EQ(LoggingNow(), 7);
    LogText("two");
    EXPECT_EQ(Texts(path), (std::vector<std::string>{"one", "two"}));
}

TEST(LogMemoryReport, FiguresAreMegabytesOfAMillionBytesFromTheWholeStatus) {
    MEMORYSTATUSEX status{};
    status.dwMemoryLoad = 37;
    status.ullAvailPhys = 1234567890ull;
    status.ullTotalPhys = 1500000000ull;
    status.ullAvailPageFile = 0;
    status.ullTotalPageFile = 17179869184ull;  // 16 GiB: beyond 32 bits
    status.ullAvailVirtual = 2147352576ull;
    status.ullTotalVirtual = 140737488355328ull;  // 2^47
    char lines[quor::logging::kMemoryLines][quor::logging::kMemoryLineCapacity];
    quor::logging::FormatMemoryReport(status, lines);
    EXPECT_STREQ(lines[0], "Mem in use percentage = 37 %");
    EXPECT_STREQ(lines[1], "Free physical : 1234.57 MB, Total physical : 1500.00 MB");
    EXPECT_STREQ(lines[2], "Free paging file : 0.00 MB, Total paging file : 17179.87 MB");
    EXPECT_STREQ(lines[3], "Free virtual : 2147.35 MB, Total virtual : 140737488.36 MB");
}

TEST_F(LogTest, MemoryReportWritesFourLinesWithThePlatformsTotal) {
    const std::string path = Path("log.txt");
    Init(path);
    LogCurrentMemory();
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    const std::vector<std::string> texts = Texts(path);
    ASSERT_EQ(texts.size(), 4u);
    const std::string figure = "[0-9]+\\.[0-9]{2}";
    EXPECT_TRUE(std::regex_match(texts[0], std::regex("Mem in use percentage = [0-9]{1,3} %"))) << texts[0];
    EXPECT_TRUE(
        std::regex_match(texts[1], std::regex("Free physical : " + figure + " MB, Total physical : " + figure + " MB")))
        << texts[1];
    EXPECT_TRUE(std::regex_match(
        texts[2], std::regex("Free paging file : " + figure + " MB, Total paging file : " + figure + " MB")))
        << texts[2];
    EXPECT_TRUE(
        std::regex_match(texts[3], std::regex("Free virtual : " + figure + " MB, Total virtual : " + figure + " MB")))
        << texts[3];
    // The machine's whole physical memory, even beyond 4 GB.
    char total[64];
    std::snprintf(total, sizeof total, "Total physical : %0.2f MB", double(status.ullTotalPhys) * 0.000001);
    EXPECT_NE(texts[1].find(total), std::string::npos) << texts[1] << " lacks " << total;
}

TEST(LogTimeForText, ElapsedTimeWrapsAndLongNamesAreCut) {
    const std::string fits(244, 'n');  // "time for " + name + ": 0 ms" is 259 characters
    const std::string tooLong(300, 'n');
    struct Case {
        const char* name;
        ULONG start, end;
        std::string text;
    };
    const Case cases[] = {
        {"load", 1000, 1250, "time for load: 250 ms"},
        {"load", 4294967290u, 5, "time for load: 11 ms"},
        {"same", 7, 7, "time for same: 0 ms"},
        {nullptr, 0, 3, "time for : 3 ms"},
        {fits.c_str(), 0, 0, "time for " + fits + ": 0 ms"},
        {tooLong.c_str(), 0, 0, ("time for " + tooLong).substr(0, 259)},
    };
    for (const Case& c : cases) {
        char text[quor::kPathCapacity];
        quor::logging::FormatTimeFor(c.name, c.start, c.end, text);
        EXPECT_EQ(std::string(text), c.text);
    }
}

TEST_F(LogTest, TimeForWritesOneLine) {
    const std::string path = Path("log.txt");
    Init(path);
    LogTimeFor(const_cast<char*>("load"), 1000, 1250);
    std::string name(400, 'n');
    LogTimeFor(name.data(), 0, 1);
    const std::vector<std::string> texts = Texts(path);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "time for load: 250 ms");
    EXPECT_EQ(texts[1], ("time for " + name).substr(0, 259));
}

TEST_F(LogTest, AFileThatCannotBeCreatedDropsTheLineAndTheNextOneRetries) {
    const std::string path = Path("later/log.txt");
    Init(path);
    LogText("lost");
    EXPECT_FALSE(Exists(path));
    std::filesystem::create_directory(Path("later"));
    LogText("kept");
    EXPECT_EQ(Texts(path), std::vector<std::string>{"kept"});
}

// A path of 259 characters is taken; one of 260 (or none, or an empty one) is
// refused, and so is a log whose stream cannot be made: each of them ends the
// log before, and the log stays uninitialised.
TEST_F(LogTest, RefusedInitEndsTheEarlierLogAndLeavesTheLogUninitialised) {
    const std::string dir = Path("");
    if (dir.size() > 200) GTEST_SKIP() << "temporary directory too deep for a 259-character name in it";
    const std::string longest = dir + std::string(quor::kPathCapacity - 1 - dir.size(), 'p');
    ASSERT_EQ(longest.size(), 259u);
    Init(longest);
    LogText("fits");
    EXPECT_EQ(Texts(longest), std::vector<std::string>{"fits"});
    LogDeinit();
    std::filesystem::remove(longest);

    const std::string tooLong = longest + "p";
    struct Case {
        const char* what;
        std::function<void()> init;
    };
    const Case cases[] = {
        {"260 characters", [&] { Init(tooLong); }},
        {"null path", [] { LogInit(nullptr); }},
        {"empty path", [] { Init(""); }},
        {"failed allocation",
         [&] {
             FaultGuard guard;
             quor::fault::FailNth(quor::fault::Site::Alloc, 1);
             Init(Path("other.txt"));
             EXPECT_TRUE(quor::fault::Fired(quor::fault::Site::Alloc));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string earlier = Path("earlier.txt");
        Init(earlier);
        LogText("before");
        c.init();
        LogText("after");
        LogFmt("%s", "after");
        LogTimeFor(const_cast<char*>("after"), 0, 1);
        EXPECT_EQ(Texts(earlier), std::vector<std::string>{"before"});
        EXPECT_FALSE(Exists(tooLong));
        EXPECT_FALSE(Exists(longest)) << "a cut path would name another file";
        EXPECT_FALSE(Exists(Path("other.txt")));
        LogDeinit();
        std::filesystem::remove(earlier);
    }
}

TEST_F(LogTest, ASecondInitClosesTheFirstLog) {
    const std::string first = Path("first.txt"), second = Path("second.txt");
    const int descriptors = OpenDescriptors();
    Init(first);
    LogText("one");
    Init(second);
    if (quor::platform::kPosixLayer) {
        EXPECT_EQ(OpenDescriptors(), descriptors) << "the first file is closed";
    }
    // Where open files cannot be deleted, this fails while the first log holds its file.
    std::error_code error;
    EXPECT_TRUE(std::filesystem::remove(first, error)) << error.message();
    LogText("two");
    EXPECT_EQ(Texts(second), std::vector<std::string>{"two"});
    LogDeinit();
    if (quor::platform::kPosixLayer) {
        EXPECT_EQ(OpenDescriptors(), descriptors);
    }
}

// --- several threads ---------------------------------------------------------

// Sixteen threads write 10,000 lines each, by turns through Log and LogFmt and
// of varying lengths: every line arrives whole, once, in its thread's order.
TEST_F(LogTest, LinesOfManyThreadsNeverMixOrGetLost) {
    constexpr int kThreads = 16, kLinesEach = 10000;
    const std::string path = Path("log.txt");
    Init(path);
    auto text = [](int thread, int line) {
        char head[32];
        std::snprintf(head, sizeof head, "t%02d l%05d ", thread, line);
        return head + std::string(size_t(line % 37), char('a' + thread));
    };
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int i = 0; i < kLinesEach; ++i) {
                std::string line = text(t, i);
                if (i % 2 == 0)
                    Log(line.data());
                else
                    LogFmt("%s", line.c_str());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    LogDeinit();

    const std::string bytes = ReadFile(path);
    std::vector<int> next(kThreads, 0);
    size_t start = 0, lines = 0, bad = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "the file ends inside a line";
        const std::string line = bytes.substr(start, end - start);
        start = end + 2;
        ++lines;
        int thread = -1, number = -1;
        const bool parsed = PrefixTime(line) >= 0 &&
                            std::sscanf(line.c_str() + kPrefixLength, "t%2d l%5d", &thread, &number) == 2 &&
                            thread >= 0 && thread < kThreads;
        if (!parsed || number != next[size_t(thread)] || line.substr(kPrefixLength) != text(thread, number)) {
            if (++bad <= 5) ADD_FAILURE() << "line " << lines << ": \"" << line << '"';
            continue;
        }
        ++next[size_t(thread)];
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(lines, size_t(kThreads) * kLinesEach);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[size_t(t)], kLinesEach) << "thread " << t;
}

// Writers keep logging while the log is set up again and again, now with and
// now without LogDeinit between: every line lands whole in one of the files,
// and no writer touches a lock or a stream that has gone (the sanitizers watch).
TEST_F(LogTest, InitAndDeinitWhileThreadsWrite) {
    constexpr int kWriters = 4, kPeriods = 40;
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            std::string text = "writer " + std::to_string(w);
            for (long i = 0; !stop.load(); ++i) {
                switch (i % 4) {
                    case 0:
                        Log(text.data());
                        break;
                    case 1:
                        LogFmt("%s", text.c_str());
                        break;
                    case 2:
                        LogTimeFor(text.data(), 0, 1);
                        break;
                    default:
                        if (i % 64 == 3) LogCurrentMemory();
                        break;
                }
                calls.fetch_add(1);
            }
        });
    }
    std::vector<std::string> paths;
    for (int period = 0; period < kPeriods; ++period) {
        paths.push_back(Path("log" + std::to_string(period) + ".txt"));
        Init(paths.back());
        const long target = calls.load() + 8 * kWriters;
        while (calls.load() < target) std::this_thread::yield();
        if (period % 2 == 1) LogDeinit();
    }
    stop = true;
    for (std::thread& writer : writers) writer.join();
    LogDeinit();

    std::set<std::string> known;
    for (int w = 0; w < kWriters; ++w) {
        known.insert("writer " + std::to_string(w));
        known.insert("time for writer " + std::to_string(w) + ": 1 ms");
    }
    auto isMemoryLine = [](const std::string& text) {
        for (const char* start :
             {"Mem in use percentage = ", "Free physical : ", "Free paging file : ", "Free virtual : "})
            if (text.rfind(start, 0) == 0) return text.back() == '%' || text.compare(text.size() - 3, 3, " MB") == 0;
        return false;
    };
    size_t lines = 0, bad = 0;
    for (const std::string& path : paths) {
        if (!Exists(path)) continue;
        for (const std::string& text : Texts(path)) {
            ++lines;
            if (known.count(text) == 0 && !isMemoryLine(text) && ++bad <= 5)
                ADD_FAILURE() << path << ": \"" << text << '"';
        }
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_GT(lines, 0u);
}

}  // namespace

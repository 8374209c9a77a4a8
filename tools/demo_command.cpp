// SPDX-License-Identifier: MIT
// quor demo: the library's typical run, end to end and with no network. It
// writes a WAV tone (tools/tone_synth.h) with the RIFF engine into a memory
// stream, serves it from the tests' loopback web server
// (tests/support/http_server.h) inside its own process, downloads it through
// an internet session into a file stream, watched as quor get watches its
// own (tools/download_watch.h), walks the file's chunks, loops a data window
// over the samples, reads a text file line by line, logs the whole run, keeps
// two values in the registry and converts a path to the relative form. Every
// step checks its result against what it must be; the first that fails ends
// the run with exit status 1.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <quor.h>

#include "tests/support/http_server.h"
#include "tools/commands.h"
#include "tools/console.h"
#include "tools/download_watch.h"
#include "tools/progress.h"
#include "tools/tone_synth.h"
#include "tools/tool_io.h"

namespace quor::tool {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kAgent[] = "quor-demo/" QUOR_TOOL_VERSION;

// The tone: 4 s of 440 Hz, 16-bit stereo at 44100 frames per second. Its
// 705600 bytes of samples take a download three passes of 256000 bytes.
constexpr unsigned kRate = 44100;
constexpr unsigned kChannels = 2;
constexpr unsigned kBits = 16;
constexpr unsigned kSeconds = 4;
const Tone kTone{440.0, kRate, kChannels, int64_t{kSeconds} * kRate};

constexpr double kDownloadLimit = 60.0;  // seconds: a loopback download that takes longer has failed

// The demo's own names in its folder: it writes nothing else there.
const char* const kLogFile = "log/demo.log";
const char* const kDownloadFile = "download/tone.wav";
const char* const kNotesFile = "notes.txt";
const char* const kRegistryFile = "registry.db";
const char* const kTonePath = "/tone.wav";  // where the server serves the WAV file
// The longest name below the folder that the demo writes: download/tone.wav.
constexpr size_t kLongestName = 17;

// The text that the line reader reads back: CR LF, LF and a lone CR each end
// a line, a run of breaks ends one line only, and the last line has no break.
const char kNotesText[] =
    "quor demo notes\r\n"
    "The tone came from a web server inside this process.\n"
    "A run of line breaks ends one line:\r\n\r\n"
    "so the blank line before this one is no line of its own.\r"
    "The last line needs no break.";
const char* const kNotesLines[] = {
    "quor demo notes",
    "The tone came from a web server inside this process.",
    "A run of line breaks ends one line:",
    "so the blank line before this one is no line of its own.",
    "The last line needs no break.",
};

const char* const kRegistryKey = "Software\\quor\\demo";

struct DemoOptions {
    std::string dir;  // empty: a new folder in the system's temporary folder
};

unsigned Get16(const unsigned char* bytes) { return bytes[0] | unsigned(bytes[1]) << 8; }

unsigned long Get32(const unsigned char* bytes) {
    return Get16(bytes) | static_cast<unsigned long>(Get16(bytes + 2)) << 16;
}

// A tick count in milliseconds for the log's timing lines.
ULONG Ticks() {
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    return static_cast<ULONG>(since.count());
}

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    char text[32] = "";
    if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    return text;
}

// The path as the library's path strings take it: backslashes alone.
std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// One of the demo's names as the platform writes paths.
std::string Shown(const char* name) { return fs::path(name).make_preferred().string(); }

std::vector<char> Writable(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return buffer;
}

// A new, empty folder in the system's temporary folder; empty with `why` set
// when none can be made.
fs::path FreshFolder(std::string& why) {
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    if (error) {
        why = "the system's temporary folder is unknown: " + error.message();
        return {};
    }
    std::seed_seq seed{static_cast<unsigned>(Clock::now().time_since_epoch().count()),
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(&why))};
    std::mt19937 random(seed);
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // create_directory makes a folder only where none was: a name that is
    // taken is tried again with another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "quor-demo-";
        for (int i = 0; i < 6; ++i) name += letters[random() % (std::size(letters) - 1)];
        fs::path folder = temp / name;
        if (fs::create_directory(folder, error)) return folder;
        if (error) {
            why = "cannot make a folder in " + temp.string() + ": " + error.message();
            return {};
        }
    }
    why = "no unused folder name found in " + temp.string();
    return {};
}

// Where the registry lives. On Windows it is the system's own (under Wine,
// the prefix's); the POSIX platform layer keeps it in a database file, which
// the demo points into its folder before its first registry call.
std::string PlaceRegistry(const fs::path& folder) {
    if (PlaceRegistryFile((folder / kRegistryFile).string())) return std::string(kRegistryFile) + " here";
    return "the system's registry; under Wine, the prefix's";
}

// One run of the demo. Each step returns false with m_why set when its
// result is not what it must be.
class Demo {
public:
    Demo(Output& out, fs::path folder) : m_out(out), m_folder(std::move(folder)) {}

    int Run() {
        // From here Ctrl-C and the signals that ask a program to end are
        // requests that the run looks at itself: after each step, and
        // throughout the download, which they stop at once.
        CatchStopRequests();
        m_start = Ticks();
        m_startedAt = LocalTimeText();
        Say("folder: " + m_folder.string() + " (everything this run writes goes here)");
        using Step = bool (Demo::*)();
        const std::pair<const char*, Step> steps[] = {
            {"log", &Demo::StartLog},        {"tone", &Demo::WriteTone},    {"server", &Demo::StartServer},
            {"session", &Demo::OpenSession}, {"download", &Demo::Download}, {"riff", &Demo::WalkRiff},
            {"window", &Demo::LoopWindow},   {"lines", &Demo::ReadLines},   {"registry", &Demo::UseRegistry},
            {"path", &Demo::RelativePath},   {"wma", &Demo::ProbeMedia},    {"log", &Demo::EndLog},
        };
        for (const auto& [name, step] : steps) {
            if (!(this->*step)()) return Stop(name, m_why);
            // Output that cannot be written ends the run: Output has said why.
            if (m_out.Failed()) return Stop(name, "standard output cannot be written");
            if (StopRequested()) return Stop(name, "interrupted");
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.1f s", double(Ticks() - m_start) / 1000.0);
        Say(std::string("done: every step passed in ") + text + "; the files stay in " + m_folder.string());
        return 0;
    }

private:
    // Ends a run whose `step` failed: the reason goes to standard error and
    // to the log. Returns the exit status, 1.
    int Stop(const char* step, const std::string& why) {
        m_server.reset();
        std::fprintf(stderr, "quor demo: %s: %s\n", step, why.c_str());
        std::fprintf(stderr, "quor demo: what was written so far stays in %s\n", m_folder.string().c_str());
        if (m_logging) {
            LogFmt("%s failed: %s", step, why.c_str());
            LogDeinit();
            m_logging = false;
        }
        if (m_abandoned) {
            // The download's worker is still inside a network call on the
            // file stream, whose destructor would wait for it: the process
            // ends here instead, which ends the worker.
            m_out.Finish();
            std::fflush(stderr);
            std::_Exit(1);
        }
        return 1;
    }

    bool Fail(const std::string& why) {
        m_why = why;
        return false;
    }

    // One line of the run on standard output, and in the log once it is up.
    void Say(const std::string& line) {
        m_out.Print(line + "\n");
        m_out.Finish();  // each line shows before the next step starts
        if (m_logging) LogFmt("%s", line.c_str());
    }

    std::string Path(const char* name) const { return (m_folder / name).make_preferred().string(); }

    // Makes the folder's two sub-folders and starts the log.
    bool StartLog() {
        for (const char* sub : {"log", "download"}) {
            std::error_code error;
            fs::create_directory(m_folder / sub, error);
            if (error || !fs::is_directory(m_folder / sub)) {
                return Fail("cannot make the folder " + Path(sub) + ": " +
                            (error ? error.message() : std::string("a file of that name is in the way")));
            }
        }
        std::vector<char> path = Writable(Path(kLogFile));
        LogInit(path.data());
        LogOn(1);
        m_logging = true;
        LogFmt("quor demo %s: the library's typical run", kAgent);
        LogFmt("folder: %s", m_folder.string().c_str());
        Say("log: " + Shown(kLogFile) + ", every step with its timing");
        return true;
    }

    // The WAV file, written by the RIFF engine into a memory stream: a whole
    // "fmt " chunk, then the samples as a streamed "data" chunk.
    bool WriteTone() {
        const ULONG started = Ticks();
        m_samples = ToneFrames(kTone, 0, kTone.frames);
        CMemObj* memory = new CMemObj;
        CRefObj* created = memory;  // the creator's reference, the stream's only one at the end
        CRIFF writer;
        bool written =
            memory->Create() == 1 && writer.Create(memory, MakeFourCC("WAVE")) == 1 && WriteToneChunks(writer, kTone);
        writer.Close();  // gives back the writer's reference on the stream
        const LONG size = memory->Size();
        m_body.assign(static_cast<size_t>(std::max<LONG>(size, 0)), '\0');
        written = written && memory->Seek(0, SEEK_SET) == 1 && memory->Read(m_body.data(), size) == size;
        DeleteRefObject(&created);  // the last reference: the stream goes with it
        if (!written) return Fail("the RIFF engine could not write the tone into a memory stream");
        const size_t expected = 12 + 8 + ToneFormat(kTone).size() + 8 + m_samples.size();
        if (m_body.size() != expected) {
            return Fail("the memory stream holds " + std::to_string(m_body.size()) + " bytes, not " +
                        std::to_string(expected));
        }
        LogTimeFor(const_cast<char*>("writing the tone"), started, Ticks());
        Say("tone: " + std::to_string(kSeconds) + " s of 440 Hz, 16-bit stereo at 44100 Hz, by the RIFF engine " +
            "into a memory stream: " + std::to_string(m_body.size()) + " bytes");
        return true;
    }

    bool StartServer() {
        try {
            m_server = std::make_unique<test::HttpServer>();
        } catch (const std::exception& error) {
            return Fail(std::string("the web server cannot start: ") + error.what());
        }
        m_server->ServeFile(kTonePath, m_body, "audio/wav");
        m_url = m_server->Url(kTonePath);
        Say("server: " + m_url + " serves it, on loopback only");
        return true;
    }

    bool OpenSession() {
        // A direct session: a proxy of the machine's would not reach loopback.
        std::vector<char> agent = Writable(kAgent);
        if (m_session.Open(agent.data(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr) != 1) {
            return Fail("cannot open an internet session (error " + std::to_string(GetLastError()) + ")");
        }
        Say(std::string("session: open, direct, as ") + kAgent);
        return true;
    }

    // Downloads the tone through the session into a file stream, with the
    // progress shown while it runs, then keeps the file.
    bool Download() {
        const std::string local = Path(kDownloadFile);
        std::vector<char> localPath = Writable(local);
        const ULONG started = Ticks();
        if (m_file.OpenFromInternet(&m_session, m_url.c_str(), localPath.data()) != 1) {
            return Fail("cannot create " + local + " (error " + std::to_string(GetLastError()) + ")");
        }
        Progress progress("demo", Progress::ModeFor(false));
        const DownloadEnd end = WatchDownload(m_file, progress, kDownloadLimit);
        if (end.stop || end.timedOut) {
            m_abandoned = end.abandoned;
            if (!end.abandoned) m_file.CompleteDownload(1);
            const std::string why =
                end.stop ? "interrupted" : "no end after " + std::to_string(int(kDownloadLimit)) + " s";
            return Fail(why + " after " + std::to_string(end.size) + " bytes");
        }
        if (!end.whole) {
            m_file.CompleteDownload(1);
            return Fail("the download of " + m_url + " did not complete (" + std::to_string(end.size) + " of " +
                        std::to_string(m_body.size()) + " bytes arrived)");
        }
        if (!end.reopened) {
            return Fail("the downloaded file cannot be reopened (error " + std::to_string(end.reopenError) + ")");
        }
        const double seconds = double(Ticks() - started) / 1000.0;
        LogTimeFor(const_cast<char*>("download"), started, Ticks());
        // The file must hold exactly the bytes that were served.
        const LONG size = m_file.Size();
        std::string bytes(static_cast<size_t>(std::max<LONG>(size, 0)), '\0');
        if (size != static_cast<LONG>(m_body.size()) || m_file.Seek(0, SEEK_SET) != 1 ||
            m_file.Read(bytes.data(), size) != size || bytes != m_body) {
            return Fail(local + " holds " + std::to_string(size) + " bytes that differ from the " +
                        std::to_string(m_body.size()) + " served");
        }
        m_downloadSize = static_cast<ULONG>(size);
        char text[160];
        std::snprintf(text, sizeof text, "download: %s, %ld bytes in %d passes (%.1f s), the bytes served",
                      Shown(kDownloadFile).c_str(), static_cast<long>(size), end.passes, seconds);
        Say(text);
        return true;
    }

    // Opens the downloaded file as a RIFF file, reads its format and finds
    // its samples.
    bool WalkRiff() {
        CRIFF reader;
        _chunkInfo info{};
        // A RIFF opens where its stream stands: at the start of the file here.
        if (m_file.Seek(0, SEEK_SET) != 1 || reader.Open(&m_file, &info) != 1) {
            return Fail(ErrorText("the file does not open as a RIFF file"));
        }
        if (info.formType != MakeFourCC("WAVE")) return Fail("the file's form type is not WAVE");
        _subChunk sub{};
        unsigned char format[16] = {};
        if (reader.SeekToChunk(MakeFourCC("fmt "), 0, 1) != 1) return Fail(ErrorText("no \"fmt \" chunk"));
        reader.GetCurrentChunkInfo(nullptr, &sub);
        if (sub.size != LONG(sizeof format) ||
            reader.ReadCurrentSubChunk(reinterpret_cast<char*>(format), sizeof format) != LONG(sizeof format)) {
            return Fail(ErrorText("the \"fmt \" chunk cannot be read as " + std::to_string(sizeof format) + " bytes"));
        }
        const unsigned tag = Get16(format);
        const unsigned channels = Get16(format + 2);
        const unsigned long rate = Get32(format + 4);
        const unsigned bits = Get16(format + 14);
        if (tag != 1 || channels != kChannels || rate != kRate || bits != kBits) {
            return Fail("the \"fmt \" chunk says format " + std::to_string(tag) + ", " + std::to_string(channels) +
                        " channels, " + std::to_string(rate) + " Hz, " + std::to_string(bits) +
                        " bits: not what was written");
        }
        if (reader.SeekToChunk(MakeFourCC("data"), 0, 1) != 1) return Fail(ErrorText("no \"data\" chunk"));
        reader.GetCurrentChunkInfo(nullptr, &sub);
        m_dataStart = m_file.Tell();  // SeekToChunk leaves the stream at the chunk's data
        m_dataSize = sub.size;
        reader.Close();
        if (m_dataSize != static_cast<LONG>(m_samples.size())) {
            return Fail("the \"data\" chunk holds " + std::to_string(m_dataSize) + " bytes, not " +
                        std::to_string(m_samples.size()));
        }
        Say("riff: WAVE; fmt: PCM, " + std::to_string(channels) + " channels, " + std::to_string(rate) + " Hz, " +
            std::to_string(bits) + " bits; data: " + std::to_string(m_dataSize) + " bytes at offset " +
            std::to_string(m_dataStart));
        return true;
    }

    // Loops a data window over the samples: a read of three times their
    // length must give them three times over.
    bool LoopWindow() {
        const ULONG start = static_cast<ULONG>(m_dataStart);
        const ULONG end = static_cast<ULONG>(m_dataStart + m_dataSize);
        if (m_file.SetDataOffsets(start, end) != 1) return Fail(ErrorText("the data window cannot be set"));
        m_file.SetDataMode(1);
        if (m_file.SeekToData(0) != 1) return Fail(ErrorText("the stream cannot move to the window's start"));
        const LONG rounds = 3;
        const LONG count = rounds * m_dataSize;
        std::string bytes(static_cast<size_t>(count), '\0');
        const LONG got = m_file.ReadData(bytes.data(), count);
        if (got != count) {
            return Fail(ErrorText("ReadData gave " + std::to_string(got) + " of " + std::to_string(count) + " bytes"));
        }
        for (LONG round = 0; round < rounds; ++round) {
            if (bytes.compare(size_t(round) * m_samples.size(), m_samples.size(), m_samples) != 0) {
                return Fail("round " + std::to_string(round + 1) + " of the looped window differs from the samples");
            }
        }
        m_file.SetDataMode(0);
        Say("window: data mode 1 over the samples; ReadData of " + std::to_string(count) +
            " bytes went round them 3 times, every byte right");
        return true;
    }

    // Writes a text file through a file stream and reads it back with the
    // line reader.
    bool ReadLines() {
        const std::string path = Path(kNotesFile);
        CFileObj notes;
        const LONG length = static_cast<LONG>(sizeof kNotesText - 1);
        std::string text(kNotesText, sizeof kNotesText - 1);
        if (notes.Create(path.c_str()) != 1 || notes.Write(text.data(), length) != length) {
            return Fail(ErrorText("cannot write " + path));
        }
        notes.Close();
        if (notes.Open(path.c_str(), 0, 0) != 1) return Fail(ErrorText("cannot open " + path + " again"));
        std::vector<std::string> lines;
        char line[256];
        // Each call returns one line; the text holds a handful, so more calls
        // than its bytes would mean a reader that does not move on.
        for (LONG call = 0; call <= length; ++call) {
            if (notes.ReadNextString(line, LONG(sizeof line - 1)) == 0) break;
            lines.emplace_back(line);
        }
        const size_t expected = std::size(kNotesLines);
        for (size_t i = 0; i < std::max(expected, lines.size()); ++i) {
            const std::string want = i < expected ? kNotesLines[i] : "(no line)";
            const std::string have = i < lines.size() ? lines[i] : "(no line)";
            if (want != have) {
                std::string why = "line " + std::to_string(i + 1) + " of " + kNotesFile;
                why.append(" reads \"").append(have).append("\", not \"").append(want).append("\"");
                return Fail(why);
            }
        }
        Say(std::string("lines: ") + kNotesFile + " read back by the line reader: " + std::to_string(lines.size()) +
            " lines, as written (a blank line is no line)");
        return true;
    }

    // Keeps the run's time and the download's size under a key of its own
    // and reads them back.
    bool UseRegistry() {
        const std::string place = PlaceRegistry(m_folder);
        CRegKey user(HKEY_CURRENT_USER);
        std::vector<char> keyPath = Writable(kRegistryKey);
        CRegKey* key = user.CreateSubKey(keyPath.data());
        if (key == nullptr) return Fail(std::string("cannot create HKCU\\") + kRegistryKey + " in " + place);
        char timeName[] = "LastRun";
        char sizeName[] = "DownloadSize";
        std::vector<char> runTime = Writable(m_startedAt);
        bool stored = key->SetKeyString(timeName, runTime.data()) == 1 && key->SetKeyNum(sizeName, m_downloadSize) == 1;
        const char* readTime = stored ? key->GetKeyString(timeName) : nullptr;
        const std::string timeBack = readTime != nullptr ? readTime : "";
        const ULONG sizeBack = stored ? key->GetKeyNum(sizeName) : 0;
        DeleteRegKey(&key);
        if (!stored) return Fail(std::string("cannot write the values of HKCU\\") + kRegistryKey + " in " + place);
        if (timeBack != runTime.data() || sizeBack != m_downloadSize) {
            return Fail("the values read back (" + timeBack + ", " + std::to_string(sizeBack) +
                        ") are not those written");
        }
        Say(std::string("registry: HKCU\\") + kRegistryKey + " (" + place + "): LastRun \"" + timeBack +
            "\" and DownloadSize " + std::to_string(sizeBack) + ", read back");
        return true;
    }

    // The downloaded file's path relative to the log's, and back.
    bool RelativePath() {
        std::vector<char> log = Writable(Backslashed(Path(kLogFile)));
        std::vector<char> file = Writable(Backslashed(Path(kDownloadFile)));
        std::vector<char> relative(file.size() + 775, '\0');  // the most the relative form can need
        if (AbsoluteToRelative(log.data(), file.data(), relative.data()) != 1) {
            return Fail(std::string("no relative form of ") + file.data() + " against " + log.data());
        }
        std::vector<char> back(relative.size() + quor::kPathCapacity, '\0');
        if (RelativeToAbsolute(log.data(), relative.data(), back.data()) != 1 ||
            std::strcmp(back.data(), file.data()) != 0) {
            return Fail(std::string("the relative form ") + relative.data() + " does not lead back to " + file.data());
        }
        Say(std::string("path: ") + Backslashed(kDownloadFile) + " seen from " + Backslashed(kLogFile) + " is " +
            relative.data() + ", and back again");
        return true;
    }

    bool ProbeMedia() {
        const int supported = Quor_SupportsWMA();
        Say("wma: Quor_SupportsWMA() = " + std::to_string(supported) +
            (supported == 1 ? ": the Windows Media runtime is installed" : ": no Windows Media runtime found"));
        return true;
    }

    // Ends the log with the run's time and a memory report, then checks the
    // file holds them.
    bool EndLog() {
        LogTimeFor(const_cast<char*>("the whole run"), m_start, Ticks());
        LogCurrentMemory();
        Log(const_cast<char*>("quor demo: done"));
        LogDeinit();
        m_logging = false;
        const std::string path = Path(kLogFile);
        std::ifstream file(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto count = [&text](const char* what) {
            size_t found = 0;
            for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
            return found;
        };
        if (count("time for download: ") != 1) return Fail(path + " holds no timing line of the download");
        if (count("Mem in use percentage") != 1) return Fail(path + " holds no memory report");
        Say("log: " + Shown(kLogFile) + " holds " + std::to_string(count("\r\n")) + " lines: every step, " +
            std::to_string(count("time for ")) + " timing lines and a memory report");
        return true;
    }

    // What the last failed library call left as its reason.
    static std::string ErrorText(const std::string& what) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(GetLastError()));
        return what + " (error " + code + ")";
    }

    Output& m_out;
    fs::path m_folder;
    std::string m_why;
    bool m_logging = false;
    ULONG m_start = 0;
    std::string m_startedAt;   // the local time the run started, as text
    std::string m_samples;     // the tone's samples as generated
    std::string m_body;        // the WAV file as the RIFF engine wrote it
    std::string m_url;         // where the server serves the WAV file
    bool m_abandoned = false;  // a stopped download's worker is still inside a network call
    ULONG m_downloadSize = 0;
    LONG m_dataStart = 0;  // stream position of the samples in the downloaded file
    LONG m_dataSize = 0;
    // In this order, so that the file stream (with its download) goes first,
    // then the session, then the server its request went to.
    std::unique_ptr<test::HttpServer> m_server;
    MyInternetAccess m_session;
    CFileObj m_file;
};

// Why the demo's files cannot be named below `folder`: a path the library
// takes holds at most 259 characters. Empty when they fit.
std::string TooLong(const fs::path& folder) {
    const size_t longest = quor::kPathCapacity - 1 - 1 - kLongestName;  // the terminator, the separator
    const size_t length = folder.string().size();
    if (length <= longest) return "";
    return "the folder's path is " + std::to_string(length) + " characters long; the demo's files need it at most " +
           std::to_string(longest) + " (a path holds 259)";
}

// The folder of the run: `dir` made absolute and created when missing, or a
// fresh one. Exit status 0 with `folder` set; 1 when it cannot be used, 2
// when it is too long for the paths of the demo's files.
int ChooseFolder(const std::string& dir, fs::path& folder) {
    std::string why;
    if (dir.empty()) {
        folder = FreshFolder(why);
        if (folder.empty()) {
            std::fprintf(stderr, "quor demo: %s\n", why.c_str());
            return 1;
        }
        why = TooLong(folder);
        if (!why.empty()) {
            std::error_code ignored;
            fs::remove(folder, ignored);
            std::fprintf(stderr, "quor demo: %s; choose a shorter one with --dir\n", why.c_str());
            return 1;
        }
        return 0;
    }
    std::error_code error;
    folder = fs::absolute(dir, error);
    if (error) {
        std::fprintf(stderr, "quor demo: --dir %s: %s\n", dir.c_str(), error.message().c_str());
        return 1;
    }
    folder = folder.lexically_normal().make_preferred();
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();  // no trailing separator
    why = TooLong(folder);
    if (!why.empty()) {
        std::fprintf(stderr, "quor demo: --dir %s: %s\n", dir.c_str(), why.c_str());
        return 2;
    }
    const fs::file_status status = fs::status(folder, error);
    if (fs::exists(status) && !fs::is_directory(status)) {
        std::fprintf(stderr, "quor demo: --dir %s: is not a directory\n", dir.c_str());
        return 1;
    }
    if (!fs::exists(status)) {
        fs::create_directories(folder, error);
        if (error) {
            std::fprintf(stderr, "quor demo: --dir %s: cannot be made: %s\n", dir.c_str(), error.message().c_str());
            return 1;
        }
    }
    return 0;
}

int RunDemo(const DemoOptions& options) {
    fs::path folder;
    if (const int status = ChooseFolder(options.dir, folder)) return status;
    Output out("demo");
    Demo demo(out, folder);
    const int status = demo.Run();
    return out.Finish() != 0 ? 1 : status;
}

}  // namespace

void AddDemoCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<DemoOptions>();
    CLI::App* demo = app.add_subcommand(
        "demo", "Run the library end to end, offline: write, serve, download and read a WAV file, and more");
    demo->add_option("--dir", options->dir,
                     "Folder for everything the run writes; made when missing. Default: a new folder\n"
                     "quor-demo-XXXXXX in the system's temporary folder")
        ->type_name("DIR")
        ->check([](const std::string& dir) { return dir.empty() ? std::string("the folder name is empty") : ""; });
    demo->footer(
        "Example: quor demo --dir /tmp/quor-run\n"
        "The run writes a 4 s 440 Hz WAV tone with the RIFF engine into a memory stream, serves\n"
        "it from a web server of its own on 127.0.0.1 (a port the system chooses), downloads it\n"
        "into a file stream with a progress bar, walks its chunks, loops a data window over its\n"
        "samples, reads a text file line by line, logs the run, keeps two values in the registry\n"
        "and converts a path to the relative form. Each step prints one line.\n"
        "In DIR it writes only its own names: log/demo.log, download/tone.wav, notes.txt and, on\n"
        "POSIX, the registry database registry.db (one file once the run ends); on Windows the\n"
        "values go to the system registry, under HKCU\\Software\\quor\\demo. The files stay.\n"
        "Ctrl-C, SIGTERM or SIGHUP end the run cleanly once the step under way is over (the\n"
        "download at once), as a failure of that step.\n"
        "Exit status: 0 when every step passed, 1 when one failed or was stopped (the message\n"
        "says which and why), 2 when the command line is wrong.");
    demo->callback([options, &status] { status = RunDemo(*options); });
}

}  // namespace quor::tool

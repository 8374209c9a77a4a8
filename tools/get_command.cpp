// SPDX-License-Identifier: MIT
// quor get: downloads a URL into a file through an internet session and the
// file stream's download, at the link's speed unless asked for the library's
// pace, with its progress on standard error (tools/progress.h). The file is
// written under a temporary name beside its target and put in place only
// once it is whole (tools/get_files.h); a stop request from the console ends
// the download cleanly (tools/download_watch.h).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <quor.h>

#include "tools/commands.h"
#include "tools/console.h"
#include "tools/download_watch.h"
#include "tools/get_files.h"
#include "tools/progress.h"
#include "tools/tool_io.h"

namespace quor::tool {
namespace {

constexpr size_t kUrlCapacity = 2048;  // a download's URL buffer, terminator included
constexpr size_t kPartSuffixRoom = 8;  // ".part.99"

const char* const kDefaultAgent = "quor/" QUOR_TOOL_VERSION;

struct GetOptions {
    std::string url;
    std::string path;
    std::string agent = kDefaultAgent;
    std::string proxy;     // empty: the environment's settings (or none with noProxy)
    std::string bypass;    // hosts reached without the proxy
    bool noProxy = false;  // straight to the server, whatever the environment says
    bool paced = false;    // the library's own pace instead of the link's speed
    bool resume = false;   // continue FILE.part, or FILE itself
    bool keepPartial = false;
    bool force = false;
    bool quiet = false;
};

// --- checks made before anything is opened ----------------------------------

bool IsSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

std::string Lowercase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool HasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// Why no download could take `url`; empty when it may be tried.
std::string CheckUrl(const std::string& url) {
    if (url.size() >= kUrlCapacity) {
        return "the URL is " + std::to_string(url.size()) + " bytes long; a download takes at most " +
               std::to_string(kUrlCapacity - 1);
    }
    if (HasControlCharacter(url) || url.find(' ') != std::string::npos) {
        return "a URL holds no spaces or control characters";
    }
    const size_t mark = url.find("://");
    bool scheme = mark != std::string::npos && mark > 0;
    for (size_t i = 0; scheme && i < mark; ++i) scheme = IsSchemeCharacter(url[i], i == 0);
    if (!scheme) return "a URL starts with its scheme, as in http://HOST/PATH";
    const std::string name = Lowercase(url.substr(0, mark));
    if (name != "http" && name != "https" && name != "ftp") {
        return "the scheme \"" + name + "\" is not supported: use http, https or ftp";
    }
    const size_t host = mark + 3;
    if (host == url.size() || url.find_first_of("/?#", host) == host) return "the URL names no host";
    return "";
}

// Why `path` can never name the output file; empty when it may be tried.
std::string CheckPath(const std::string& path) {
    if (path.empty()) return "the file name is empty";
    if (path.size() >= quor::kPathCapacity) {
        return "the path is " + std::to_string(path.size()) + " characters long; a file stream takes at most " +
               std::to_string(quor::kPathCapacity - 1);
    }
    if (path.size() + kPartSuffixRoom >= quor::kPathCapacity) {
        return "the path is " + std::to_string(path.size()) + " characters long; with the " +
               std::to_string(kPartSuffixRoom) + " of its temporary name a file stream takes at most " +
               std::to_string(quor::kPathCapacity - 1);
    }
    return "";
}

std::string NoControlCharacters(const std::string& text) {
    if (text.empty()) return "the value is empty";
    return HasControlCharacter(text) ? "the value holds a control character" : "";
}

// --- the local file ---------------------------------------------------------------

// Where the download goes while it arrives, and what that file held before.
struct LocalFile {
    enum class Origin {
        kNew,   // made for this download: removed when it fails, unless --keep-partial
        kKept,  // FILE.part that an earlier run kept, continued: kept whatever happens
        kCopy,  // a copy of FILE, continued: FILE stays as it was until the copy is whole
    };
    std::string path;
    Origin origin = Origin::kNew;
    uint64_t before = 0;  // its size when the download started
};

void Report(const std::string& subject, const std::string& reason) {
    std::fprintf(stderr, "quor get: %s: %s\n", subject.c_str(), reason.c_str());
}

uint64_t SizeOf(const std::string& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Chooses the file the download writes; false, after saying why, when none
// may be. --continue takes FILE.part when it is there, else a copy of FILE, so
// that a failed continuation never changes what the user had.
bool ChooseLocalFile(const GetOptions& options, LocalFile& local) {
    std::error_code error;
    const bool targetExists = std::filesystem::exists(options.path, error);
    if (options.resume) {
        const std::string kept = PartName(options.path);
        const std::filesystem::file_status status = std::filesystem::status(kept, error);
        if (std::filesystem::exists(status)) {
            if (!std::filesystem::is_regular_file(status)) {
                Report(kept, "is not a regular file, so it cannot be continued");
                return false;
            }
            local = {kept, LocalFile::Origin::kKept, SizeOf(kept)};
            return true;
        }
        if (targetExists) {
            local = {FreePartName(options.path), LocalFile::Origin::kCopy, SizeOf(options.path)};
            const std::string why =
                local.path.empty() ? "no temporary name is free" : CopyToNewFile(options.path, local.path);
            if (!why.empty()) {
                Report(options.path, "cannot be copied to continue it: " + why);
                return false;
            }
            return true;
        }
    } else if (targetExists && !options.force) {
        Report(options.path,
               "exists: give --force to replace it once the whole download arrived, or -C to continue it");
        return false;
    }
    local = {FreePartName(options.path), LocalFile::Origin::kNew, 0};
    if (local.path.empty()) {
        std::fprintf(stderr, "quor get: %s to %s are all taken: remove them first\n", PartName(options.path).c_str(),
                     LastPartName(options.path).c_str());
        return false;
    }
    return true;
}

// Removes the local file of a download that did not complete, unless it holds
// bytes to keep, and says what became of it.
void DealWithPartial(const GetOptions& options, const LocalFile& local, CFileObj& stream, const DownloadEnd& end) {
    const bool keep = local.origin == LocalFile::Origin::kKept || (options.keepPartial && end.size > 0);
    if (local.origin == LocalFile::Origin::kCopy) {
        std::fprintf(stderr, "quor get: %s is left as it was\n", options.path.c_str());
    }
    if (keep) {
        std::fprintf(stderr, "quor get: what arrived is kept as %s (%s bytes); -C continues it\n", local.path.c_str(),
                     std::to_string(end.size).c_str());
        return;
    }
    if (!end.abandoned) stream.CompleteDownload(1);
    std::error_code error;
    std::filesystem::remove(local.path, error);
    if (std::filesystem::exists(local.path, error)) {
        std::fprintf(stderr, "quor get: the partial file %s could not be removed\n", local.path.c_str());
    } else if (end.size > local.before) {
        std::fprintf(stderr, "quor get: the partial file was removed\n");
    }
}

// 0.3 s, 59.9 s, then 1:00 and on.
std::string SecondsText(double seconds) {
    if (seconds >= 59.95) return DurationText(seconds);
    char text[16];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// Puts the whole download in place and says so: the size, and the time and
// average rate of what this run moved.
int Finish(const GetOptions& options, const LocalFile& local, CFileObj& stream, const DownloadEnd& end,
           const Progress& progress) {
    stream.Close();  // a file still open cannot be renamed everywhere
    const std::string size = std::to_string(end.size) + " bytes";
    // A server that answers a continuation with "nothing is left" wrote
    // nothing: a copy of FILE is then FILE itself.
    const bool alreadyComplete = local.origin != LocalFile::Origin::kNew && end.failure.httpStatus == 416;
    if (alreadyComplete && local.origin == LocalFile::Origin::kCopy) {
        std::error_code error;
        std::filesystem::remove(local.path, error);
    } else {
        // Continuing FILE asks for it to be replaced: --force is needed only
        // to replace a file with a new download.
        const std::string why = PutInPlace(local.path, options.path, options.force || options.resume);
        if (!why.empty()) {
            Report(options.path,
                   "the whole download is in " + local.path + ", but it cannot replace " + options.path + ": " + why);
            return 1;
        }
    }
    if (options.quiet) return 0;
    if (alreadyComplete) {
        std::printf("%s: %s, already complete\n", options.path.c_str(), size.c_str());
        return 0;
    }
    // Only a partial answer (206) continued the file: any other answer to a
    // continuation sent the whole file again.
    const bool continued = local.before > 0 && end.failure.httpStatus == 206;
    const uint64_t moved = continued && end.size > local.before ? end.size - local.before : end.size;
    std::string line = options.path + ": " + size;
    if (continued) line += ", " + std::to_string(moved) + " of them new,";
    if (local.before > 0 && !continued) line += ", the whole file sent again,";
    const double seconds = progress.Elapsed();
    line += " in " + SecondsText(seconds);
    if (seconds > 0.0) line += " (" + ByteText(static_cast<uint64_t>(double(moved) / seconds)) + "/s)";
    std::printf("%s\n", line.c_str());
    return 0;
}

// The failure's reason in plain words, as the library gives it.
std::string FailureText(const DownloadEnd& end) {
    if (end.stop) {
        std::string text = "stopped by " + end.stop->name + " after " + std::to_string(end.size);
        if (end.total != 0) text += " of " + std::to_string(end.total);
        return text + " bytes";
    }
    char text[256];
    DescribeDownloadFailure(end.failure, text, sizeof text);
    return text;
}

int RunGet(const GetOptions& options) {
    // From here a stop request (Ctrl-C, SIGTERM, SIGHUP) ends the command
    // cleanly instead of the process, so that no file is left half made.
    CatchStopRequests();
    const std::string unwritable = OutputFileProblem(options.path);
    if (!unwritable.empty()) {
        std::fprintf(stderr, "quor get: %s\n", unwritable.c_str());
        return 1;
    }
    LocalFile local;
    if (!ChooseLocalFile(options, local)) return 1;
    auto discard = [&local] {
        std::error_code error;
        if (local.origin != LocalFile::Origin::kKept) std::filesystem::remove(local.path, error);
    };
    if (const std::optional<StopRequest> stop = StopRequested()) {
        discard();
        Report(options.url, "stopped by " + stop->name + " before it started");
        return stop->exitStatus;
    }

    MyInternetAccess session;
    std::string agent = options.agent;
    DWORD access = INTERNET_OPEN_TYPE_PRECONFIG;  // the environment's proxy settings
    if (options.noProxy) access = INTERNET_OPEN_TYPE_DIRECT;
    if (!options.proxy.empty()) access = INTERNET_OPEN_TYPE_PROXY;
    const bool viaProxy = access == INTERNET_OPEN_TYPE_PROXY;
    if (session.Open(agent.data(), access, viaProxy ? options.proxy.c_str() : nullptr,
                     viaProxy && !options.bypass.empty() ? options.bypass.c_str() : nullptr) != 1) {
        discard();
        std::fprintf(stderr, "quor get: cannot open an internet session (error %lu)\n",
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    // After the session: the stream goes first, and its download with it.
    CFileObj stream;
    std::string path = local.path;  // the stream takes a writable path
    DWORD flags = options.paced ? dlPaced : dlFullSpeed;
    if (local.origin != LocalFile::Origin::kNew) flags |= dlContinue;
    if (stream.OpenFromInternet(&session, options.url.c_str(), path.data(), flags) != 1) {
        discard();
        Report(local.path, "cannot be opened for the download (error " + std::to_string(GetLastError()) + ")");
        return 1;
    }

    Progress progress("get", Progress::ModeFor(options.quiet));
    const DownloadEnd end = WatchDownload(stream, progress);
    if (end.whole) return Finish(options, local, stream, end, progress);
    Report(options.url, FailureText(end));
    DealWithPartial(options, local, stream, end);
    const int status = end.stop ? end.stop->exitStatus : 1;
    if (end.abandoned) {
        // The worker is still inside a network call on the stream: the
        // process ends here, which ends the worker, rather than unwind into
        // the stream's destructor, which would wait for that call.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace

void AddGetCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<GetOptions>();
    CLI::App* get = app.add_subcommand("get", "Download a URL (http, https or ftp) into a file");
    get->add_option("URL", options->url, "What to download: http://, https:// or ftp://")->required()->check(CheckUrl);
    get->add_option("FILE", options->path, "File to write; an existing one only with --force or -C")
        ->required()
        ->check(CheckPath);
    get->add_flag("-C,--continue", options->resume,
                  "Continue FILE.part (what --keep-partial kept), else FILE itself, from where it ends");
    get->add_flag("--paced", options->paced, "Download at the library's pace (512000 bytes a second at most)");
    get->add_option("--agent", options->agent, "Agent name sent to the server")
        ->type_name("NAME")
        ->default_str(kDefaultAgent)
        ->check(NoControlCharacters);
    CLI::Option* proxy = get->add_option("--proxy", options->proxy,
                                         "Proxy server(s) to go through, as HOST:PORT (default: the "
                                         "environment's http_proxy, https_proxy, ...)")
                             ->type_name("LIST")
                             ->check(NoControlCharacters);
    CLI::Option* bypass =
        get->add_option("--bypass", options->bypass, "Hosts to reach without the proxy (default: none)")
            ->type_name("LIST")
            ->check(NoControlCharacters)
            ->needs(proxy);
    get->add_flag("--no-proxy", options->noProxy, "Go to the server directly, whatever the environment says")
        ->excludes(proxy)
        ->excludes(bypass);
    get->add_flag("--force", options->force, "Replace FILE if it exists, once the whole download arrived");
    get->add_flag("--keep-partial", options->keepPartial,
                  "Keep what arrived as FILE.part when the download fails or is stopped, for -C");
    get->add_flag("-q,--quiet", options->quiet, "Print nothing but errors");
    get->footer(
        "Progress goes to standard error: a bar with the rate and the time left on a terminal,\n"
        "a line every 5 seconds otherwise; on success standard output gets FILE's size, the\n"
        "time taken and the average rate.\n"
        "The download is written to FILE.part (or FILE.part.1 ... when that is taken) and\n"
        "renamed to FILE only once it is whole, so a failed download never touches FILE.\n"
        "-C continues FILE.part when it is there (it is kept whatever happens), else a copy of\n"
        "FILE, which replaces FILE once whole: a failed continuation leaves FILE as it was. The\n"
        "rest is asked for from where the file ends; a server that sends the whole file again\n"
        "starts it over, and one that says nothing is left finds it already complete.\n"
        "Ctrl-C, SIGTERM or SIGHUP stop the download at once (a second one changes nothing).\n"
        "A failed or stopped download leaves no new file behind unless --keep-partial is given;\n"
        "every failure says why.\n"
        "Example:\n"
        "  quor get http://127.0.0.1:8080/tone.wav tone.wav --agent my-player/1.0\n"
        "Exit status: 0 when the whole file arrived (or was already complete), 1 when the\n"
        "download failed, 128 + the signal's number when a signal stopped it (130 for\n"
        "Ctrl-C), 2 when the command line is wrong.");
    get->callback([options, &status] { status = RunGet(*options); });
}

}  // namespace quor::tool

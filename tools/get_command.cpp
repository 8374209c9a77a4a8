// SPDX-License-Identifier: MIT
// quor get: downloads a URL into a file through an internet session and the
// file stream's download, with its progress on standard error: a bar redrawn
// in place on a terminal, a plain line every few seconds otherwise.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include <quor.h>

#include "tools/commands.h"
#include "tools/console.h"
#include "tools/progress.h"
#include "tools/tool_io.h"

namespace quor::tool {
namespace {

constexpr size_t kUrlCapacity = 2048;    // a download's URL buffer, terminator included
constexpr uint64_t kPassBytes = 256000;  // the most a download writes in one pass
constexpr auto kPollPause = std::chrono::milliseconds(100);

#ifdef QUOR_TOOL_VERSION
const char* const kDefaultAgent = "quor/" QUOR_TOOL_VERSION;
#else
const char* const kDefaultAgent = "quor";
#endif

struct GetOptions {
    std::string url;
    std::string path;
    std::string agent = kDefaultAgent;
    std::string proxy;   // empty: the system's settings
    std::string bypass;  // hosts reached without the proxy
    bool keepPartial = false;
    bool force = false;
    bool quiet = false;
};

// The download is written beside its target under a temporary name, and
// renamed into place only once it is whole: a file that is there already is
// never touched by a download that fails.
constexpr const char* kPartSuffix = ".part";
constexpr int kPartNames = 100;  // FILE.part, then FILE.part.1 ... FILE.part.99
constexpr size_t kPartSuffixRoom = 8;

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

// --- the download ---------------------------------------------------------------

// What is known of a download once it has stopped.
struct Outcome {
    bool whole = false;      // DownloadWasSuccessful said so
    bool cancelled = false;  // stopped by an interrupt
    uint64_t received = 0;   // the file's final size
    uint64_t total = 0;      // the announced length; 0 when none was seen
};

// Why a download that did not complete failed, as far as the tool can tell.
std::string FailureText(const GetOptions& options, const Outcome& outcome) {
    const std::string& url = options.url;
    if (outcome.received == 0) {
        return url + ": the server sent nothing (it could not be reached, or it answered with an error)";
    }
    const std::string received = std::to_string(outcome.received);
    if (outcome.total == 0)
        return url + ": the download broke off after " + received + " bytes (no length was announced)";
    const std::string total = std::to_string(outcome.total);
    if (outcome.received < outcome.total)
        return url + ": the download broke off after " + received + " of " + total + " bytes";
    return url + ": the download failed after " + received + " bytes (" + total + " announced)";
}

// A download that stops short while the disk is all but full most likely
// stopped on a failed write: a pass writes up to kPassBytes at once.
std::string DiskFullText(const std::string& path) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    const std::filesystem::space_info space = std::filesystem::space(folder, error);
    if (error || space.available >= kPassBytes) return "";
    return path + " could not be written: its disk has " + std::to_string(space.available) + " bytes free";
}

// A name beside `path` that no file has; empty when every one is taken.
std::string PartName(const std::string& path) {
    std::error_code error;
    for (int i = 0; i < kPartNames; ++i) {
        const std::string name = path + kPartSuffix + (i == 0 ? "" : "." + std::to_string(i));
        if (!std::filesystem::exists(std::filesystem::symlink_status(name, error))) return name;
    }
    return "";
}

// Puts the whole download in place of `target`; why not, when it fails.
std::string PutInPlace(const std::string& part, const std::string& target, bool force) {
    std::error_code error;
    std::filesystem::rename(part, target, error);
    // Where renaming does not replace a file, the old one goes first (--force).
    if (error && force && std::filesystem::is_regular_file(target)) {
        std::error_code removed;
        if (std::filesystem::remove(target, removed)) std::filesystem::rename(part, target, error);
    }
    return error ? error.message() : "";
}

int RunGet(const GetOptions& options) {
    const std::string unwritable = OutputFileProblem(options.path);
    if (!unwritable.empty()) {
        std::fprintf(stderr, "quor get: %s\n", unwritable.c_str());
        return 1;
    }
    std::error_code error;
    if (!options.force && std::filesystem::exists(options.path, error)) {
        std::fprintf(stderr, "quor get: %s exists: give --force to replace it once the whole download arrived\n",
                     options.path.c_str());
        return 1;
    }
    std::string local = PartName(options.path);
    if (local.empty()) {
        std::fprintf(stderr, "quor get: %s%s to %s.%d are all taken: remove them first\n", options.path.c_str(),
                     kPartSuffix, (options.path + kPartSuffix).c_str(), kPartNames - 1);
        return 1;
    }
    MyInternetAccess session;
    std::string agent = options.agent;
    const bool viaProxy = !options.proxy.empty();
    if (session.Open(agent.data(), viaProxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_PRECONFIG,
                     viaProxy ? options.proxy.c_str() : nullptr,
                     viaProxy && !options.bypass.empty() ? options.bypass.c_str() : nullptr) != 1) {
        std::fprintf(stderr, "quor get: cannot open an internet session (error %lu)\n",
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    // From here a Ctrl-C stops the download instead of the process, so that
    // the partial file is dealt with.
    CatchInterrupts();
    CFileObj stream;  // after the session: destroyed first, its download with it
    const std::string part = local;
    if (stream.OpenFromInternet(&session, options.url.c_str(), local.data()) != 1) {
        std::fprintf(stderr, "quor get: cannot create %s\n", part.c_str());
        std::filesystem::remove(part, error);
        return 1;
    }

    Progress progress("get", Progress::ModeFor(options.quiet));
    Outcome outcome;
    while (stream.FileDownloading() == 1) {
        ULONG got = 0;
        ULONG announced = 0;
        if (stream.GetDownloadAmounts(got, announced) == 1) {
            outcome.received = got;
            outcome.total = announced;
        }
        progress.Show(outcome.received, outcome.total);
        std::this_thread::sleep_for(kPollPause);
        if (Interrupted()) {
            outcome.cancelled = true;
            break;
        }
    }
    // Keeping the file first stops the worker and waits for it, so that the
    // outcome read next is final, and gives the file's final size.
    if (stream.CompleteDownload(0) == 1) {
        outcome.received = static_cast<uint64_t>(stream.Size());
    } else {
        const uintmax_t size = std::filesystem::file_size(part, error);
        if (!error) outcome.received = size;
    }
    outcome.whole = !outcome.cancelled && stream.DownloadWasSuccessful() == 1;
    progress.Finish(outcome.received, outcome.total);

    if (outcome.whole) {
        stream.Close();  // a file still open cannot be renamed everywhere
        const std::string why = PutInPlace(part, options.path, options.force);
        if (!why.empty()) {
            std::fprintf(stderr, "quor get: the whole download is in %s, but it cannot replace %s: %s\n", part.c_str(),
                         options.path.c_str(), why.c_str());
            return 1;
        }
        if (!options.quiet) {
            std::printf("%s: %s bytes in %.1f s\n", options.path.c_str(), std::to_string(outcome.received).c_str(),
                        progress.Elapsed());
        }
        return 0;
    }
    if (outcome.cancelled) {
        std::string text = "cancelled after " + std::to_string(outcome.received);
        if (outcome.total != 0) text += " of " + std::to_string(outcome.total);
        std::fprintf(stderr, "quor get: %s bytes\n", text.c_str());
    } else {
        std::fprintf(stderr, "quor get: %s\n", FailureText(options, outcome).c_str());
        const std::string full = DiskFullText(part);
        if (!full.empty()) std::fprintf(stderr, "quor get: %s\n", full.c_str());
    }
    if (options.keepPartial) {
        std::fprintf(stderr, "quor get: what arrived is kept as %s\n", part.c_str());
        return 1;
    }
    stream.CompleteDownload(1);
    if (std::filesystem::exists(part, error)) {
        std::fprintf(stderr, "quor get: the partial file %s could not be removed\n", part.c_str());
    } else if (outcome.received > 0) {
        std::fprintf(stderr, "quor get: the partial file was removed\n");
    }
    return 1;
}

}  // namespace

void AddGetCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<GetOptions>();
    CLI::App* get = app.add_subcommand("get", "Download a URL (http, https or ftp) into a file");
    get->add_option("URL", options->url, "What to download: http://, https:// or ftp://")->required()->check(CheckUrl);
    get->add_option("FILE", options->path, "File to write; an existing one only with --force")
        ->required()
        ->check(CheckPath);
    get->add_option("--agent", options->agent, "Agent name sent to the server")
        ->type_name("NAME")
        ->default_str(kDefaultAgent)
        ->check(NoControlCharacters);
    CLI::Option* proxy =
        get->add_option("--proxy", options->proxy, "Proxy server(s) to go through (default: the system's settings)")
            ->type_name("LIST")
            ->check(NoControlCharacters);
    get->add_option("--bypass", options->bypass, "Hosts to reach without the proxy (default: none)")
        ->type_name("LIST")
        ->check(NoControlCharacters)
        ->needs(proxy);
    get->add_flag("--force", options->force, "Replace FILE if it exists, once the whole download arrived");
    get->add_flag("--keep-partial", options->keepPartial,
                  "Keep what arrived, under its temporary name, when the download fails or is cancelled");
    get->add_flag("-q,--quiet", options->quiet, "Print nothing but errors");
    get->footer(
        "Progress goes to standard error: a bar on a terminal, a line every 5 seconds otherwise.\n"
        "The download is written to FILE.part (or FILE.part.1 ... when that is taken) and\n"
        "renamed to FILE only once it is whole, so a failed download never touches FILE.\n"
        "Ctrl-C cancels the download. A failed or cancelled download leaves no file behind\n"
        "unless --keep-partial is given.\n"
        "Example:\n"
        "  quor get http://127.0.0.1:8080/tone.wav tone.wav --agent my-player/1.0\n"
        "Exit status: 0 when the whole file arrived, 1 when the download failed or was\n"
        "cancelled, 2 when the command line is wrong.");
    get->callback([options, &status] { status = RunGet(*options); });
}

}  // namespace quor::tool

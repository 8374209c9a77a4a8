// SPDX-License-Identifier: MIT
// What every command of the tool needs of its files: one form for every
// failure, a plain reason when an input cannot be read, standard input, pipes
// and devices read in bounded memory, and output whose every write failure is
// noticed and reported.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include <quor.h>

namespace quor::tool {

// Says why `command` cannot do its job, as "quor COMMAND: WHY" on standard
// error, and returns `status`: 1 for a failed job, 2 for a wrong command line.
// WHY begins with what failed, the file or key, as "FILE: reason".
int Refuse(const char* command, const std::string& why, int status = 1);

// Tells something on standard error as "quor COMMAND: TEXT" that is not a
// failure (an empty store, say).
void Tell(const char* command, const std::string& text);

// The reason of an errno value, as a message ends with it: "no such file",
// "permission denied", "is a directory", else the system's words.
std::string ErrnoText(int error);

// The most bytes a stream addresses: positions are signed 32-bit.
constexpr unsigned long long kStreamLimit = 0x7FFFFFFFull;

// The bytes a command reads or writes at once when it copies.
constexpr size_t kPieceSize = size_t{64} << 10;

// How much of an input read as it comes (a pipe, a device, standard input, a
// file under /proc) a command holds in memory.
struct Holding {
    // The most bytes held (from the base offset on): an input that holds more
    // is refused, so that an endless one ends the command promptly.
    unsigned long long most = kStreamLimit;
    // The bytes the command can use at most, told by the first `headerSize`
    // ones (or by all there are, when the input is shorter): reading stops
    // there. Unset: the input is read to its end.
    size_t headerSize = 0;
    std::function<unsigned long long(const std::string& header)> needed;
};

// Whether `path` is read as it comes: "-" (standard input), a pipe, a socket
// or a device, a file without a size of its own.
bool IsStreamedFile(const std::string& path);

// Opens a file that IsStreamedFile names for reading, "-" as standard input;
// null with `why` set ("cannot be read: permission denied").
std::FILE* OpenStreamed(const std::string& path, std::string& why);

// Closes what OpenStreamed opened (standard input stays open).
void CloseStreamed(std::FILE* file);

// An input opened for reading as a stream. A regular file is read through a
// file stream; an input that has no size up front ("-" for standard input, a
// pipe, a terminal, a file under /proc) is read into a memory stream first, as
// far as a Holding allows.
class Input {
public:
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input();

    // Opens `path` with `baseOffset` (0 or more) as its position 0. False when
    // it cannot be read, with Why() set to a reason a person can act on,
    // written to follow the file's name: "does not exist", "is a directory",
    // "cannot be read: permission denied", "is larger than the 2 GiB a stream
    // addresses (3221225472 bytes)", "is 10 bytes long, shorter than the
    // offset 20", "holds more than the 256 MiB held in memory of an input read
    // as it comes: copy it to a regular file first".
    bool Open(const std::string& path, LONG baseOffset, const Holding& holding = Holding());

    CRefObj* Stream() const { return m_stream; }
    const std::string& Why() const { return m_why; }

private:
    bool OpenSpecial(const std::string& path, LONG baseOffset, const Holding& holding);

    CRefObj* m_stream = nullptr;
    std::string m_why;
};

// Standard output in byte mode. Write and Finish report the first failure
// (a full disk, a closed pipe) once on standard error as
// "quor COMMAND: cannot write to standard output: REASON".
class Output {
public:
    explicit Output(const char* command);

    // False once any write has failed; later writes are skipped.
    bool Write(const void* data, size_t size);
    bool Print(const std::string& text) { return Write(text.data(), text.size()); }
    // Flushes; 0 when every byte reached the output, else 1 (the exit status).
    int Finish();
    bool Failed() const { return m_failed; }

private:
    void Fail(int error);

    const char* m_command;
    bool m_failed = false;
};

// Reports once, on standard error, that `command`'s standard output was lost,
// with the reason of `error` (an errno value; 0: none known).
void ReportOutputFailure(const std::string& command, int error);

// The exit status of `command` (as "quor path") that ended with `status`, once
// standard output is flushed: 1 or more when any of its output was lost,
// which is reported on standard error unless an Output has reported it
// already (a command may have said so in words of its own as well).
int FinishStandardOutput(const std::string& command, int status);

// Why writing a new regular file at `path` would fail before trying it, as a
// sentence that names the path ("out.wav is a directory", "the directory
// x does not exist"); empty when nothing is known against it (the creation
// itself may still fail, on permissions for one). Devices and pipes are
// refused: a command that fails removes its partial output file.
std::string OutputFileProblem(const std::string& path);

}  // namespace quor::tool

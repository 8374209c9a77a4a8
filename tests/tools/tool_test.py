#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The quor tool as a user meets it: its help and version, exit status 2 with a
message naming the option and its range for every wrong command line, a reason
for every file it cannot use, exit 1 for every lost write of its own output,
and the bytes that cat, lines and tone must produce, from regular files and
from pipes and /proc files alike.

Usage: tool_test.py [EMULATOR...] PATH/TO/quor

Under an emulator (the Windows build under Wine) the cases that need /dev/full,
/proc, pipes, permissions or resource limits are left out.
"""
import concurrent.futures
import math
import os
import re
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import threading

QUOR = sys.argv[1:]
WINDOWS = QUOR[-1].endswith(".exe")
POSIX = not WINDOWS
STREAM_LIMIT = 2**31 - 1
failures = []
lock = threading.Lock()


def fail(text):
    with lock:
        failures.append(text)


def native(path):
    """A path as the tool takes it: the Windows build sees this machine's root as drive Z:."""
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


def run(arguments, stdin=None, stdout=subprocess.PIPE, **options):
    result = subprocess.run(QUOR + arguments, input=stdin, stdout=stdout, stderr=subprocess.PIPE, timeout=120,
                            **options)
    err = result.stderr.decode("latin-1").replace("\r\n", "\n")
    return result.returncode, result.stdout or b"", err


def in_parallel(function, cases):
    """Each case on its own: under Wine one start of the tool takes a while."""
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for future in [pool.submit(function, *case) for case in cases]:
            future.result()


# --- help, version and usage errors ---------------------------------------------

def check_help():
    code, out, err = run(["--help"])
    text = out.decode("latin-1").replace("\r\n", "\n")  # help is text: CR LF on Windows
    listed = text.split("Subcommands:")[-1].split("\n\n")[0]
    commands = re.findall(r"^  (\S+) +\S", listed, re.M)
    if code != 0 or "Exit status" not in text or len(commands) < 8:
        fail(f"quor --help: exit {code}, commands {commands}, {err!r}")
    # Every command: an example, the exit status, every default written out.
    defaults = {"cat": ["--offset N=0"], "lines": ["--max N=4096"],
                "tone": ["--seconds X=1", "--rate N=44100", "--freq X=440"]}
    for command in commands:
        code, out, err = run([command, "--help"])
        text = out.decode("latin-1").replace("\r\n", "\n")
        wanted = ["Example", "Exit status", "2 when the command line is wrong"] + defaults.get(command, [])
        missing = [w for w in wanted if w not in text]
        if code != 0 or missing or err:
            fail(f"quor {command} --help: exit {code}, lacks {missing} {err!r}")
    code, out, err = run(["--version"])
    if code != 0 or not re.fullmatch(rb"quor \d+\.\d+\.\d+\r?\n", out):
        fail(f"quor --version: exit {code}, printed {out!r}")


# (arguments, words the message holds); every one exits 2 with nothing on
# standard output, and makes no file. FILE stands for a small file that exists.
USAGE_ERRORS = [
    ([], ["quor: a command is required", "  cat ", "  tone "]),
    (["bogus"], ["quor: unknown command bogus", "  lines ", "  riff "]),
    (["--bogus"], ["quor: unknown option --bogus"]),
    (["path"], ["quor path: a command is required", "  rel "]),
    (["path", "nope"], ["quor path: unknown command nope", "  abs "]),
    (["cat"], ["quor cat: FILE is required"]),
    (["cat", "FILE", "extra"], ["quor cat: ", "extra"]),
    (["cat", "--offset", "x", "FILE"], ["--offset must be a whole number from 0 to 2147483647, not x"]),
    (["cat", "--offset", "4294967296", "FILE"], ["--offset must be", "not 4294967296"]),
    (["cat", "--offset", "2147483648", "FILE"], ["--offset must be", "not 2147483648"]),
    (["cat", "--offset", "-1", "FILE"], ["--offset must be", "not -1"]),
    (["cat", "--offset", "1.5", "FILE"], ["--offset must be", "not 1.5"]),
    (["cat", "FILE", "--window", "0", "-1"], ["--window END must be a whole number from 1 to 2147483647, not -1"]),
    (["cat", "FILE", "--window", "0", "4294967297"], ["--window END must be", "not 4294967297"]),
    (["cat", "FILE", "--window", "-3", "5"], ["--window START must be", "not -3"]),
    (["cat", "FILE", "--window", "7", "5"], ["--window START must be below END, not 7 5"]),
    (["cat", "FILE", "--window", "5", "5"], ["--window START must be below END"]),
    (["cat", "FILE", "--window", "5"], ["--window"]),
    (["cat", "FILE", "--loop", "5"], ["--loop requires --window"]),
    (["cat", "FILE", "--window", "0", "1", "--loop", "-5"], ["--loop must be a whole number from 0 to", "not -5"]),
    (["cat", "FILE", "--window", "0", "1", "--loop", "9223372036854775808"], ["--loop must be"]),
    (["lines", "FILE", "--max", "0"], ["--max must be a whole number from 1 to 1048576, not 0"]),
    (["lines", "FILE", "--max", "1048577"], ["--max must be", "not 1048577"]),
    (["lines", "FILE", "--max", "4294967297"], ["--max must be"]),
    (["tone", "OUT", "--seconds", "nan"], ["--seconds must be a number above 0, not nan"]),
    (["tone", "OUT", "--seconds", "inf"], ["--seconds must be a number above 0, not inf"]),
    (["tone", "OUT", "--seconds", "1e400"], ["--seconds must be", "not 1e400"]),
    (["tone", "OUT", "--seconds", "-1"], ["--seconds must be", "not -1"]),
    (["tone", "OUT", "--seconds", "0"], ["--seconds must be", "not 0"]),
    (["tone", "OUT", "--seconds", "1e-9"], ["--seconds 1e-09 at --rate 44100 is shorter than one sample"]),
    (["tone", "OUT", "--seconds", "100000"], ["--seconds 100000 at --rate 44100", "2 GiB", "24347 seconds"]),
    (["tone", "OUT", "--rate", "2000000000"], ["2 GiB"]),
    (["tone", "OUT", "--rate", "0"], ["--rate must be a whole number from 1 to 2147483647, not 0"]),
    (["tone", "OUT", "--rate", "2147483648"], ["--rate must be", "not 2147483648"]),
    (["tone", "OUT", "--rate", "44.1"], ["--rate must be", "not 44.1"]),
    (["tone", "OUT", "--freq", "nan"], ["--freq must be a number above 0, not nan"]),
    (["tone", "OUT", "--freq", "-inf"], ["--freq must be", "not -inf"]),
    (["tone", "OUT", "--freq", "0"], ["--freq must be", "not 0"]),
    (["tone", "OUT", "--freq", "30000"], ["--freq must be below half of --rate (22050 Hz at --rate 44100), not 30000"]),
    (["tone", "OUT", "--rate", "8000", "--freq", "4000"], ["--freq must be below half of --rate (4000 Hz"]),
]


def check_usage_error(arguments, words):
    with tempfile.TemporaryDirectory() as directory:
        file = os.path.join(directory, "f.bin")
        with open(file, "wb") as out:
            out.write(b"0123456789")
        names = {"FILE": native(file), "OUT": native(os.path.join(directory, "out.wav"))}
        code, out, err = run([names.get(a, a) for a in arguments])
        where = "quor " + " ".join(arguments)
        missing = [w for w in words if w not in err]
        if code != 2 or out or missing or "for more information" not in err:
            fail(f"{where}: exit {code}, printed {out[:80]!r}, message {err!r} lacks {missing}")
        if sorted(os.listdir(directory)) != ["f.bin"]:
            fail(f"{where}: left {os.listdir(directory)} behind")


# --- inputs that cannot be used ----------------------------------------------------

def make_inputs(directory):
    """name -> (path, words of the reason); a file of 10 bytes is `short`."""
    inputs = {}
    short = os.path.join(directory, "short.bin")
    with open(short, "wb") as out:
        out.write(b"0123456789")
    inputs["missing"] = (os.path.join(directory, "absent.bin"), ["absent.bin: does not exist"])
    inputs["directory"] = (directory, ["is a directory"])
    big = os.path.join(directory, "big.bin")
    with open(big, "wb") as out:
        out.truncate(3 << 30)  # sparse: nothing is written
    inputs["3 GiB"] = (big, ["big.bin: is larger than the 2 GiB a stream addresses (3221225472 bytes)"])
    if POSIX:
        locked = os.path.join(directory, "locked.bin")
        with open(locked, "wb") as out:
            out.write(b"x")
        os.chmod(locked, 0)
        if os.geteuid() != 0:  # permissions do not bind root
            inputs["unreadable"] = (locked, ["locked.bin: cannot be read: permission denied"])
    return short, inputs


def check_unusable_inputs():
    with tempfile.TemporaryDirectory() as directory:
        short, inputs = make_inputs(directory)
        cases = []
        for name, (path, words) in inputs.items():
            cases += [(["cat", native(path)], words), (["lines", native(path)], words)]
        cases += [
            (["cat", native(short), "--offset", "11"], ["short.bin: is 10 bytes long, shorter than the offset 11"]),
            (["cat", native(short), "--window", "4", "11"], ["the window 4..11 ends past the end of", "10 bytes"]),
            (["cat", native(short), "--offset", "5", "--window", "0", "6", "--loop", "9"], ["ends past the end"]),
        ]
        if POSIX:
            cases.append((["cat", "/proc/self/cmdline", "--offset", "1000"], ["fewer than the offset 1000"]))

        def check(arguments, words):
            code, out, err = run(arguments)
            missing = [w for w in words if w not in err]
            if code != 1 or out or missing or not err.startswith("quor " + arguments[0] + ": "):
                fail(f"quor {' '.join(arguments)}: exit {code}, printed {out[:40]!r}, message {err!r} lacks {missing}")

        in_parallel(check, cases)
    if POSIX and os.geteuid() == 0:
        print("running as root: the unreadable-file case is left out (permissions do not bind root)")


# --- cat: offsets, windows and loops ------------------------------------------------

# Binary content: every byte value, CR LF and NUL among them, then an odd tail.
DATA = bytes(range(256)) * 4 + b"tail\r\n\x00"


def cycle(data, count):
    return (data * (count // len(data) + 1))[:count]


# (options, the bytes they must produce from DATA)
CAT_CASES = [
    ([], DATA),
    (["--offset", "5"], DATA[5:]),
    (["--offset", str(len(DATA))], b""),
    (["--window", "10", "19"], DATA[10:19]),
    (["--offset", "100", "--window", "0", "54"], DATA[100:154]),
    (["--window", "0", str(len(DATA))], DATA),
    (["--window", "10", "19", "--loop", "45"], DATA[10:19] * 5),
    (["--window", "10", "19", "--loop", "50"], cycle(DATA[10:19], 50)),
    (["--window", "10", "19", "--loop", "0"], b""),
    (["--offset", "3", "--window", "2", "7", "--loop", "12"], cycle(DATA[5:10], 12)),
    (["--window", str(len(DATA) - 1), str(len(DATA)), "--loop", "3"], DATA[-1:] * 3),
    (["--window", "0", str(len(DATA)), "--loop", str(3 * len(DATA) + 7)], cycle(DATA, 3 * len(DATA) + 7)),
    # More than one buffer of output: the loop goes on across writes.
    (["--window", "1", "4", "--loop", "200000"], cycle(DATA[1:4], 200000)),
]


def check_cat():
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "data.bin")
        with open(path, "wb") as out:
            out.write(DATA)

        def from_file(options, expected):
            code, out, err = run(["cat", native(path)] + options)
            if code != 0 or out != expected or err:
                fail(f"quor cat FILE {' '.join(options)}: exit {code}, {len(out)} bytes, "
                     f"expected {len(expected)} ({out[:24]!r}) {err!r}")

        in_parallel(from_file, CAT_CASES)
    if POSIX:
        # The same through a pipe, which the tool reads into memory first.
        for options, expected in CAT_CASES:
            code, out, err = run_on_pipe(["cat"], options, DATA)
            if code != 0 or out != expected or err:
                fail(f"quor cat PIPE {' '.join(options)}: exit {code}, {len(out)} bytes, expected {len(expected)}")
        # A /proc file reports size 0 and is read all the same.
        code, out, err = run(["cat", "/proc/self/cmdline", "--offset", "4", "--window", "0", "4", "--loop", "8"])
        arguments = QUOR + ["cat", "/proc/self/cmdline", "--offset", "4", "--window", "0", "4", "--loop", "8"]
        expected = cycle(b"\0".join(a.encode() for a in arguments)[4:8], 8)
        if code != 0 or out != expected:
            fail(f"quor cat /proc/self/cmdline: exit {code}, printed {out!r}, expected {expected!r} {err!r}")
        code, out, err = run(["cat", "/dev/stdin", "--offset", "2"], stdin=b"abcdef")
        if code != 0 or out != b"cdef":
            fail(f"quor cat /dev/stdin: exit {code}, printed {out!r} {err!r}")


def run_on_pipe(command, options, data):
    """Runs the tool on /dev/fd/N, the read end of a pipe that a thread fills."""
    read_end, write_end = os.pipe()

    def fill():
        with os.fdopen(write_end, "wb") as out:
            out.write(data)

    writer = threading.Thread(target=fill)
    writer.start()
    try:
        return run(command + [f"/dev/fd/{read_end}"] + options, pass_fds=(read_end,))
    finally:
        os.close(read_end)
        writer.join()


# --- lines ------------------------------------------------------------------------

# (content, --max, the lines printed); a run of breaks ends one line.
LINES_CASES = [
    (b"first line\r\nsecond line\n\nthird line\rfourth line", None,
     [b"first line", b"second line", b"third line", b"fourth line"]),
    (b"line1\r\nline2\r\n\r\nline3\r\n", None, [b"line1", b"line2", b"line3"]),
    (b"\r\n\r\nabc\r\ndef", None, [b"abc", b"def"]),
    (b"abc\n\r\n\rdef\n\n", None, [b"abc", b"def"]),
    (b"abc\n\rdef", None, [b"abc", b"def"]),
    (b"", None, []),
    (b"\n", None, []),
    (b"\r\n\n\r", None, []),
    # The text as it is: no escaping of tabs, backslashes, NUL or high bytes.
    (b"a\tb\\r\\n\x00c\xe9\n", None, [b"a\tb\\r\\n\x00c\xe9"]),
    (b"x" * 1500 + b"\r\ny", 2000, [b"x" * 1500, b"y"]),
    (b"abcdefghij\nk", 4, [b"abcd", b"efgh", b"ij", b"k"]),
    # Breaks on the reader's 1024-byte chunk boundary end the line there.
    (b"a" * 1023 + b"\r\nb", None, [b"a" * 1023, b"b"]),
    (b"a" * 1024 + b"\n\nb", None, [b"a" * 1024, b"b"]),
]


def numbered(lines):
    return b"".join(b"%6d  " % (i + 1) + line + b"\n" for i, line in enumerate(lines))


# A long text whose lines of every length, up to a few times the reader's
# chunk, cross the places where standard input is read in again: (content,
# --max); its lines are those the file gives.
LONG_TEXT = b"".join(b"%d:" % n + b"x" * (n * 37 % 3000) + (b"\r\n", b"\n", b"\r", b"\n\n")[n % 4]
                     for n in range(400))
LONG_CASES = [(LONG_TEXT, None), (LONG_TEXT, 100), (LONG_TEXT[:-1], 1), (LONG_TEXT, 2999)]


def check_lines():
    with tempfile.TemporaryDirectory() as directory:

        def check(index, content, longest, expected):
            """The lines of the file; standard input ("-") and on POSIX
            /dev/stdin, read as they come, give the same."""
            path = os.path.join(directory, f"text{index}.txt")
            with open(path, "wb") as out:
                out.write(content)
            options = ["--max", str(longest)] if longest else []
            code, out, err = run(["lines", native(path)] + options)
            if expected is not None and (code != 0 or out != numbered(expected) or err):
                fail(f"quor lines {content[:30]!r} {options}: exit {code}, printed {out[:120]!r}, "
                     f"expected {numbered(expected)[:120]!r} {err!r}")
            from_file = out
            for name in ["-"] + (["/dev/stdin"] if POSIX else []):
                code, out, err = run(["lines", name] + options, stdin=content)
                if code != 0 or out != from_file or err:
                    wrong = next((i for i in range(len(out)) if out[i:i + 1] != from_file[i:i + 1]), len(out))
                    fail(f"quor lines {name} {content[:30]!r} {options}: exit {code}, {len(out)} bytes, "
                         f"{len(from_file)} from the file, first difference at {wrong} {err!r}")

        cases = [(i,) + case for i, case in enumerate(LINES_CASES)]
        cases += [(len(cases) + i, content, longest, None) for i, (content, longest) in enumerate(LONG_CASES)]
        in_parallel(check, cases)
    if POSIX:
        code, out, err = run(["lines", "/proc/self/status"])
        if code != 0 or not out.startswith(b"     1  Name:\t"):
            fail(f"quor lines /proc/self/status: exit {code}, printed {out[:40]!r} {err!r}")


# --- tone -------------------------------------------------------------------------

def parse_wave(data):
    """The chunks of a RIFF WAVE file as written by the library (no pad bytes)."""
    riff, size, form = struct.unpack_from("<4sI4s", data)
    if riff != b"RIFF" or form != b"WAVE" or size != len(data) - 8:
        raise ValueError(f"header {riff!r} {size} {form!r} for {len(data)} bytes")
    chunks, at = {}, 12
    while at < len(data):
        name, length = struct.unpack_from("<4sI", data, at)
        chunks[name] = data[at + 8:at + 8 + length]
        at += 8 + length
    if at != len(data):
        raise ValueError(f"chunks end at {at} of {len(data)}")
    return chunks


# (seconds, rate, frequency)
TONES = [("0.25", 8000, 440.0), ("0.001", 11025, 1000.0), ("1e-4", 44100, 440.0)]


def check_tone():
    with tempfile.TemporaryDirectory() as directory:

        def check(seconds, rate, frequency):
            name = f"tone{rate}.wav"
            path = os.path.join(directory, name)
            options = ["--seconds", seconds, "--rate", str(rate), "--freq", str(frequency)]
            code, out, err = run(["tone", native(path)] + options)
            frames = round(float(seconds) * rate)
            size = 44 + 2 * frames
            if code != 0 or err or not out.decode("latin-1").rstrip().endswith(
                    f"{name}: {frames} frames of {frequency:g} Hz at {rate} Hz, {size} bytes"):
                fail(f"quor tone {options}: exit {code}, printed {out!r} {err!r}")
                return
            with open(path, "rb") as file:
                data = file.read()
            try:
                chunks = parse_wave(data)
            except ValueError as error:
                fail(f"quor tone {options}: {error}")
                return
            if chunks.get(b"fmt ") != struct.pack("<HHIIHH", 1, 1, rate, 2 * rate, 2, 16):
                fail(f"quor tone {options}: fmt chunk {chunks.get(b'fmt ')!r}")
            samples = struct.unpack(f"<{frames}h", chunks.get(b"data", b""))
            step = 2 * math.pi * frequency / rate
            wrong = [n for n, s in enumerate(samples) if abs(s - 0.5 * 32767 * math.sin(step * n)) > 1]
            if wrong:
                fail(f"quor tone {options}: sample {wrong[0]} is {samples[wrong[0]]}")
            # The library's own RIFF reader finds the same chunks.
            for chunk in (b"fmt ", b"data"):
                code, out, err = run(["riff", native(path), "--extract", chunk.decode()])
                if code != 0 or out != chunks[chunk]:
                    fail(f"quor riff --extract {chunk!r} on {name}: exit {code}, {out[:16]!r} {err!r}")

        in_parallel(check, TONES)

        # An existing file is overwritten; a folder or a missing folder is refused.
        old = os.path.join(directory, "old.wav")
        with open(old, "wb") as out:
            out.write(b"x" * 100000)
        code, out, err = run(["tone", native(old), "--seconds", "0.01", "--rate", "8000"])
        if code != 0 or os.path.getsize(old) != 44 + 160:
            fail(f"quor tone over an existing file: exit {code}, {os.path.getsize(old)} bytes {err!r}")
        refused = [(directory, "is a directory"), (os.path.join(directory, "none", "t.wav"), "does not exist")]
        for target, words in refused:
            code, out, err = run(["tone", native(target)])
            if code != 1 or words not in err or not err.startswith("quor tone: "):
                fail(f"quor tone {target}: exit {code}, message {err!r}")
        if os.path.exists(os.path.join(directory, "none")):
            fail("quor tone into a missing folder made the folder")

        if POSIX:
            # A disk that fills up (a file size limit stands in for it): exit 1, no file left.
            def small_disk():
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (10000, 10000))

            full = os.path.join(directory, "full.wav")
            code, out, err = run(["tone", full, "--seconds", "1"], preexec_fn=small_disk)
            if code != 1 or "cannot write" not in err or "removed" not in err or os.path.exists(full):
                fail(f"quor tone on a full disk: exit {code}, message {err!r}, file left: {os.path.exists(full)}")


# --- output that cannot be written ------------------------------------------------

def check_full_output():
    """Every command that prints, printing into a full device: exit 1 and a message."""
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "data.bin")
        with open(path, "wb") as out:
            out.write(DATA)
        environment = dict(os.environ, QUOR_REGISTRY_FILE=os.path.join(directory, "registry.db"))
        cases = [
            ["cat", path],
            ["cat", path, "--window", "0", "7", "--loop", "1000000"],
            ["lines", path],
            ["tone", os.path.join(directory, "t.wav"), "--seconds", "0.01"],
            ["path", "file-name", "C:\\a\\b.txt"],
            ["probe"],
            ["reg", "get", "HKCU\\Software\\quor-test", "greeting"],
            ["--help"],
            ["cat", "--help"],
            ["--version"],
        ]

        code, out, err = run(["reg", "set", "HKCU\\Software\\quor-test", "greeting", "hello"], env=environment)
        if code != 0:
            fail(f"quor reg set: exit {code} {err!r}")

        def check(arguments):
            with open("/dev/full", "wb") as full:
                code, out, err = run(arguments, stdout=full, env=environment)
            if code != 1 or "cannot write" not in err:
                fail(f"quor {' '.join(arguments)} > /dev/full: exit {code}, message {err!r}")

        in_parallel(check, [(a,) for a in cases])
        code, out, err = run(["tone", "/dev/full"])
        if code != 1 or "/dev/full is not a regular file" not in err or not os.path.exists("/dev/full"):
            fail(f"quor tone /dev/full: exit {code}, message {err!r}")


def zeros(count):
    return bytes(count)


def zero_lines(count):
    """The first `count` bytes that quor lines prints of endless zero bytes with --max 1000."""
    return numbered([bytes(1000)] * (count // 1000 + 1))[:count]


# (arguments, the first bytes the command prints, given their count): a
# device without end is streamed as it comes.
ENDLESS_STREAMS = [
    (["cat", "/dev/zero", "--offset", "1000"], zeros),
    (["lines", "/dev/zero", "--max", "1000"], zero_lines),
]


MOST_MEMORY = 1 << 30  # far above any window a command holds, even under a sanitizer; far below 2 GiB


def reap(process, where):
    """Waits for the command to end (killing it after 60 s): its exit status
    and the most memory it held, in bytes."""
    ended = []
    waiter = threading.Thread(target=lambda: ended.append(os.wait4(process.pid, 0)))
    waiter.start()
    waiter.join(60)
    if not ended:
        process.kill()
        waiter.join()
        fail(f"{where} went on for a minute")
    _, status, usage = ended[0]
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, usage.ru_maxrss * 1024


def check_endless_stream(arguments, expected):
    """The first 20 MB arrive at once (a command that read its input whole
    first would print nothing and refuse it at 2 GiB), closing the reader ends
    the command, and the command never held more than a small part of it."""
    process = subprocess.Popen(QUOR + arguments, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    wanted = 20 << 20
    pieces = []
    count = 0
    while count < wanted:
        piece = process.stdout.read1(1 << 20)
        if not piece:
            break
        pieces.append(piece)
        count += len(piece)
    got = b"".join(pieces)
    process.stdout.close()
    where = "quor " + " ".join(arguments)
    code, memory = reap(process, where)
    if count < wanted or got != expected(len(got)) or memory > MOST_MEMORY:
        fail(f"{where}: {count} bytes came before the end, starting {got[:40]!r}; it held {memory >> 20} MiB")


ENDLESS_RIFF = b"RIFF" + struct.pack("<I", 0xFFFFFFF0) + b"WAVE"

# (arguments, the start of an endless standard input of zero bytes or None,
# the exit status, standard output, words of the message): a command that
# needs only the start of an endless input, or cannot use it at all, ends
# promptly in bounded memory.
ENDLESS_INPUTS = [
    (["riff", "/dev/zero"], None, 1, b"", "quor riff: /dev/zero: at offset 0: not a RIFF file"),
    (["riff", "--json", "-"], b"", 1, b'{"error":{"offset":0,"id":"\\u0000\\u0000\\u0000\\u0000"', "not a RIFF file"),
    (["riff", "-"], ENDLESS_RIFF, 1, b"", "quor riff: -: holds more than the 256 MiB held in memory"),
    (["riff", "--extract", "data", "-"], ENDLESS_RIFF, 1, b"", "holds more than the 256 MiB"),
    (["cat", "/dev/zero", "--window", "0", "10"], None, 0, bytes(10), ""),
    (["cat", "-", "--offset", "100000", "--window", "5", "8", "--loop", "7"], b"", 0, bytes(7), ""),
]


def check_endless_input(arguments, start, status, expected, words):
    read_end, write_end = os.pipe()

    def fill():
        try:
            os.write(write_end, start)
            zeros = bytes(1 << 20)
            while True:
                os.write(write_end, zeros)
        except OSError:  # the command is gone
            pass
        finally:
            os.close(write_end)

    if start is None:
        os.close(write_end)
    else:
        writer = threading.Thread(target=fill)
        writer.start()
    where = "quor " + " ".join(arguments)
    process = subprocess.Popen(QUOR + arguments, stdin=read_end, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    os.close(read_end)
    out, err = process.stdout.read(), process.stderr.read().decode("latin-1")
    code, memory = reap(process, where)
    if start is not None:
        writer.join()
    printed = out == expected if status == 0 else out.startswith(expected)
    if code != status or not printed or words not in err or memory > MOST_MEMORY:
        fail(f"{where}: exit {code}, printed {out[:60]!r}, said {err!r}, held {memory >> 20} MiB; "
             f"expected exit {status}, {expected!r}, {words!r}")


# (arguments, standard input, the exit status, standard output, words of the
# message): "-" reads standard input wherever a command takes a file.
STANDARD_INPUT_CASES = [
    (["lines", "-"], b"one\r\ntwo\n\nthree", 0, numbered([b"one", b"two", b"three"]), ""),
    (["lines", "-", "--max", "2"], b"abcde", 0, numbered([b"ab", b"cd", b"e"]), ""),
    (["lines", "-"], b"", 0, b"", ""),
    (["lines", "-", "--max", "0"], b"abc", 2, b"", "--max must be"),
    (["lines", "-", "extra"], b"abc", 2, b"", "extra"),
    (["cat", "-", "--offset", "2"], b"abcdef", 0, b"cdef", ""),
    # Bytes exactly as they come: no CR LF turned into LF, no stop at Ctrl-Z.
    (["cat", "-"], b"a\r\nb\x1ac\x00d\r", 0, b"a\r\nb\x1ac\x00d\r", ""),
    (["cat", "-", "--window", "1", "3", "--loop", "5"], b"abcdef", 0, b"bcbcb", ""),
    (["cat", "-", "--window", "1", "9"], b"abcdef", 1, b"", "quor cat: -: the window 1..9 ends past the end"),
    (["cat", "-", "--offset", "9"], b"abc", 1, b"", "quor cat: -: holds 3 bytes, fewer than the offset 9"),
]


def check_standard_input(arguments, data, status, expected, words):
    code, out, err = run(arguments, stdin=data)
    if code != status or out != expected or words not in err or (status == 0) != (err == ""):
        fail(f"quor {' '.join(arguments)} < {data!r}: exit {code}, printed {out!r}, said {err!r}; "
             f"expected exit {status}, {expected!r}, {words!r}")


check_help()
in_parallel(check_usage_error, USAGE_ERRORS)
check_unusable_inputs()
check_cat()
check_lines()
in_parallel(check_standard_input, STANDARD_INPUT_CASES)
check_tone()
if POSIX:
    check_full_output()
    in_parallel(check_endless_stream, ENDLESS_STREAMS)
    in_parallel(check_endless_input, ENDLESS_INPUTS)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("quor tool: every case behaved")

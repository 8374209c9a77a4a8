#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""quor demo: the whole run, offline, into a folder of the test's own.

Usage: demo_test.py [EMULATOR...] PATH/TO/quor

The downloaded WAV file is walked here by a reader of the test's own and its
samples compared with the tone; the log and the registry values are read back;
on POSIX, HOME, XDG_DATA_HOME and TMPDIR point at empty folders that must stay
empty, as nothing may be written outside the run's folder. A --dir that cannot
be used is refused with a reason, and nothing is made for it. On POSIX a stop
request ends the run cleanly as a failed step.
"""
import math
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile

QUOR = sys.argv[1:]
UNDER_EMULATOR = len(QUOR) > 1  # the Windows build: its registry is the prefix's, its temp folder too

RATE, CHANNELS, SECONDS, FREQUENCY = 44100, 2, 4, 440.0
STEPS = ["folder", "log", "tone", "server", "session", "download", "riff", "window", "lines", "registry", "path",
         "wma", "log", "done"]
# Once the run ends the registry is one file: no log of the database is left.
OWN_NAMES = {"log/demo.log", "download/tone.wav", "notes.txt", "registry.db"}
NOTES_LINES = [b"quor demo notes", b"The tone came from a web server inside this process.",
               b"A run of line breaks ends one line:", b"so the blank line before this one is no line of its own.",
               b"The last line needs no break."]

failures = []


def check(condition, what, run=None):
    if condition:
        return
    if run is not None:
        what += f"\n    exit {run.returncode}\n    stdout: {run.stdout!r}\n    stderr: {run.stderr!r}"
    failures.append(what)
    print("FAIL: " + what, file=sys.stderr)


def environment(**changes):
    # The demo's session is direct, but the environment's proxy must not matter either way.
    env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
    env.update(changes)
    return env


def quor(args, env=None, timeout=180):
    try:
        result = subprocess.run(QUOR + args, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout,
                                env=env or environment())
    except subprocess.TimeoutExpired as expired:
        return subprocess.CompletedProcess(QUOR + args, "timeout", expired.stdout or b"", b"(killed: no end in time)")
    decode = lambda b: b.decode("utf-8", errors="replace").replace("\r\n", "\n")
    return subprocess.CompletedProcess(result.args, result.returncode, decode(result.stdout), decode(result.stderr))


def files_below(folder):
    found = set()
    for root, _, names in os.walk(folder):
        for name in names:
            found.add(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    return found


def c_round(value):
    """Rounds half away from zero, as the C library's lround does."""
    return int(math.floor(value + 0.5)) if value >= 0 else -int(math.floor(-value + 0.5))


def check_wav(path):
    """Walks the file as a RIFF reader of the test's own: one WAVE form holding
    a 16-byte "fmt " chunk and a "data" chunk of the tone's samples, no pad, nothing after."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:4] == b"RIFF" and data[8:12] == b"WAVE", f"{path}: no RIFF WAVE header")
    check(struct.unpack_from("<I", data, 4)[0] == len(data) - 8, f"{path}: the RIFF size is not the file's size - 8")
    chunks, at = {}, 12
    while at + 8 <= len(data):
        name, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        chunks[name] = data[at + 8:at + 8 + size]
        at += 8 + size
    check(at == len(data), f"{path}: the chunks end at {at}, the file at {len(data)}")
    check(list(chunks) == [b"fmt ", b"data"], f"{path}: chunks {list(chunks)}, expected fmt and data")
    check(chunks.get(b"fmt ") == struct.pack("<HHIIHH", 1, CHANNELS, RATE, RATE * CHANNELS * 2, CHANNELS * 2, 16),
          f"{path}: the fmt chunk is {chunks.get(b'fmt ')!r}")
    samples = chunks.get(b"data", b"")
    frames = RATE * SECONDS
    check(len(samples) == frames * CHANNELS * 2, f"{path}: {len(samples)} bytes of samples")
    if len(samples) != frames * CHANNELS * 2:
        return
    values = struct.unpack(f"<{frames * CHANNELS}h", samples)
    step = 2 * math.pi * FREQUENCY / RATE
    for frame in range(frames):
        # One unit either way: two math libraries may round a sine differently at .5.
        expected = c_round(math.sin(step * frame) * 0.5 * 32767.0)
        left, right = values[2 * frame], values[2 * frame + 1]
        if abs(left - expected) > 1 or left != right:
            check(False, f"{path}: frame {frame} holds {left}, {right}; the tone's is {expected}")
            return


def check_run(run, folder, keep=None):
    """The checks of a whole run into `folder`."""
    check(run.returncode == 0, "quor demo did not succeed", run)
    lines = run.stdout.splitlines()
    check([line.split(":")[0] for line in lines] == STEPS, f"the steps printed are {lines}, expected {STEPS}", run)
    check(all(line.isascii() for line in lines), "the output holds characters other than ASCII", run)
    printed = os.path.normcase(lines[0].split(": ", 1)[1].split(" (")[0]) if lines else ""
    check(printed.endswith(os.path.normcase(os.path.basename(folder))), f"the folder printed is {printed!r}", run)
    text = "\n".join(lines)
    # The library's pace moves the file in three passes of 256000 bytes; the watch sees each one at most once.
    passes = re.search(r"^download: .*, 705644 bytes in ([0-9]+) passes ", text, re.M)
    check(passes is not None and 1 <= int(passes.group(1)) <= 3, "the download line does not give its size and passes",
          run)
    check("\\..\\download\\tone.wav" in text, "the relative path is not \\..\\download\\tone.wav", run)
    check(re.search(r"^wma: Quor_SupportsWMA\(\) = [01]: ", text, re.M) is not None, "no media runtime line", run)

    found = files_below(folder)
    if keep is not None:
        check(found - OWN_NAMES == {keep}, f"the folder holds {sorted(found)}: names other than the demo's own")
    else:
        check(found <= OWN_NAMES, f"the folder holds {sorted(found)}: names other than the demo's own")
    required = {"log/demo.log", "download/tone.wav", "notes.txt"} | (set() if UNDER_EMULATOR else {"registry.db"})
    check(required <= found, f"the folder holds {sorted(found)}; missing {sorted(required - found)}")
    if "download/tone.wav" in found:
        check_wav(os.path.join(folder, "download", "tone.wav"))

    if "notes.txt" in found:
        with open(os.path.join(folder, "notes.txt"), "rb") as f:
            notes = [line for line in re.split(rb"[\r\n]+", f.read()) if line]
        check(notes == NOTES_LINES, f"notes.txt holds the lines {notes}")

    if "log/demo.log" in found:
        with open(os.path.join(folder, "log", "demo.log"), "rb") as f:
            log = f.read()
        log_lines = log.split(b"\r\n")
        check(log.endswith(b"\r\n") and len(log_lines) > len(STEPS), f"the log is {log!r}")
        prefix = re.compile(rb"^\d\d:\d\d:\d\d \[[ \d]{3} mils\] : ")
        check(all(prefix.match(line) for line in log_lines[:-1]), "a log line lacks its time prefix")
        check(b"time for download: " in log and b"time for the whole run: " in log, "the log has no timing lines")
        check(b"Mem in use percentage = " in log and b"Free physical : " in log, "the log has no memory report")
        check(b"riff: WAVE" in log, "the log does not hold the steps")

    # The values are where the run said, read back through the tool's own registry command.
    env = environment() if UNDER_EMULATOR else environment(QUOR_REGISTRY_FILE=os.path.join(folder, "registry.db"))
    size = quor(["reg", "get", "HKCU\\Software\\quor\\demo", "DownloadSize"], env)
    check(size.returncode == 0 and size.stdout.strip() == "705644", "DownloadSize is not 705644", size)
    when = quor(["reg", "get", "HKCU\\Software\\quor\\demo", "LastRun"], env)
    check(re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\n", when.stdout) is not None, "LastRun is no time", when)


with tempfile.TemporaryDirectory(prefix="quor-demo-test-") as work:
    # POSIX: nothing of the run may land in the user's folders or the temporary folder.
    outside = os.path.join(work, "outside")
    home, data, temp = (os.path.join(outside, name) for name in ("home", "data", "temp"))
    for folder in (home, data, temp):
        os.makedirs(folder)
    sealed = environment() if UNDER_EMULATOR else environment(HOME=home, XDG_DATA_HOME=data, TMPDIR=temp)

    # A folder that holds a file of someone else's: the run leaves it alone.
    folder = os.path.join(work, "run")
    os.makedirs(folder)
    with open(os.path.join(folder, "keep.txt"), "wb") as f:
        f.write(b"not the demo's")
    run = quor(["demo", "--dir", folder], sealed)
    check_run(run, folder, keep="keep.txt")
    with open(os.path.join(folder, "keep.txt"), "rb") as f:
        check(f.read() == b"not the demo's", "keep.txt was changed")
    check(files_below(outside) == set(), f"the run wrote outside its folder: {sorted(files_below(outside))}")

    # A --dir that is missing is made, parents and all.
    nested = os.path.join(work, "new", "nested")
    run = quor(["demo", "--dir", nested + os.sep], sealed)
    check(run.returncode == 0 and os.path.isfile(os.path.join(nested, "download", "tone.wav")),
          "a missing --dir was not made and used", run)

    # Without --dir: a fresh folder in the temporary folder, named on the first line.
    if not UNDER_EMULATOR:
        run = quor(["demo"], sealed)
        made = os.listdir(temp)
        check(run.returncode == 0 and len(made) == 1 and made[0].startswith("quor-demo-"),
              f"the temporary folder holds {made}", run)
        if made:
            check(run.stdout.startswith(f"folder: {os.path.join(temp, made[0])} "), "the fresh folder is not named",
                  run)
        check(files_below(home) | files_below(data) == set(), "the run wrote into HOME or XDG_DATA_HOME")

    # Folders that cannot be used: the reason, no step run, nothing made.
    a_file = os.path.join(work, "a-file")
    with open(a_file, "wb") as f:
        f.write(b"x")
    long_dir = os.path.join(work, "long", "d" * 250)
    # (arguments, exit status, words of the message)
    for args, status, words in [
        (["--dir", a_file], 1, "is not a directory"),
        (["--dir", os.path.join(a_file, "sub")], 1, "cannot be made"),
        (["--dir", long_dir], 2, "characters long"),
        (["--dir", ""], 2, "empty"),
        (["--dir"], 2, "--dir"),
        (["--no-such-option"], 2, "--no-such-option"),
    ]:
        run = quor(["demo", *args], sealed)
        where = "quor demo " + " ".join(repr(a) for a in args)
        check(run.returncode == status, f"{where}: exit {run.returncode}, expected {status}", run)
        check(run.stderr.startswith("quor demo") and words in run.stderr, f"{where}: the message lacks {words!r}", run)
        check(run.stdout == "", f"{where}: printed steps on a refusal", run)
    check(not os.path.exists(os.path.join(work, "long")), "a folder was made for a refused --dir")
    with open(a_file, "rb") as f:
        check(f.read() == b"x", "the file given as --dir was changed")

    # Output that cannot be written fails the run, with the reason.
    if os.path.exists("/dev/full") and not UNDER_EMULATOR:
        with open("/dev/full", "wb") as full:
            lost = subprocess.run(QUOR + ["demo", "--dir", os.path.join(work, "full")], stdin=subprocess.DEVNULL,
                                  stdout=full, stderr=subprocess.PIPE, timeout=180, env=sealed)
        check(lost.returncode == 1 and b"cannot write to standard output" in lost.stderr,
              f"quor demo > /dev/full: exit {lost.returncode}, stderr {lost.stderr!r}")

    # A stop request, sent once the run has begun, ends it after the step under
    # way (the download, which takes a second, at once): status 1, the step
    # named as interrupted, the log closed with the reason.
    if not UNDER_EMULATOR:
        for sig in (signal.SIGINT, signal.SIGHUP):
            folder = os.path.join(work, "stopped-" + sig.name)
            process = subprocess.Popen(QUOR + ["demo", "--dir", folder], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=sealed)
            first = process.stdout.readline()  # printed once the run catches stop requests
            process.send_signal(sig)
            try:
                rest, err = process.communicate(timeout=180)
            except subprocess.TimeoutExpired:
                process.kill()
                rest, err = process.communicate()
            err = err.decode("utf-8", errors="replace")
            what = f"quor demo stopped by {sig.name}"
            check(first.startswith(b"folder: "), f"{what}: the first line is {first!r}")
            check(process.returncode == 1, f"{what}: exit {process.returncode}, stderr {err!r}")
            check(re.match(r"quor demo: [a-z]+: interrupted", err) is not None, f"{what}: stderr {err!r}")
            check(b"done:" not in rest, f"{what}: the run went on to the end: {rest!r}")
            log = os.path.join(folder, "log", "demo.log")
            with open(log, "rb") if os.path.exists(log) else open(os.devnull, "rb") as f:
                check(b" failed: interrupted" in f.read(), f"{what}: the log does not say the run was stopped")

    run = quor(["demo", "--help"])
    check(run.returncode == 0 and "Example: quor demo" in run.stdout and "Default:" in run.stdout,
          "quor demo --help gives no example or default", run)

if failures:
    print(f"{len(failures)} check(s) failed", file=sys.stderr)
    sys.exit(1)
print("quor demo: all checks passed")

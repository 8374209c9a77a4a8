#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""quor riff: the chunk tree of padded and unpadded files, as text and as JSON;
errors that name the offset and the chunk after the tree walked so far; the
data of one chunk and nothing else on --extract; inputs and usage errors.

Usage: riff_test.py [EMULATOR...] PATH/TO/quor

Every fixture is built here, byte by byte, in a temporary directory of the
test's own.
"""
import json
import os
import struct
import subprocess
import sys
import tempfile

QUOR = sys.argv[1:]
WINDOWS = QUOR[-1].endswith(".exe")
failures = []


def chunk(cid, data, pad=False):
    """A chunk; with pad, an odd-sized one is followed by a zero byte."""
    out = cid.encode("latin-1") + struct.pack("<I", len(data)) + data
    return out + b"\0" if pad and len(data) % 2 else out


def lst(ltype, body, pad=False):
    return chunk("LIST", ltype.encode("latin-1") + body, pad)


def riff(form, body, size=None):
    return b"RIFF" + struct.pack("<I", 4 + len(body) if size is None else size) + form.encode("latin-1") + body


FMT = struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8)

# A padded file as AVI, WebP and most WAV writers make them: odd-sized chunks,
# one inside a LIST, each followed by a zero byte.
PADDED = riff("AVI ", chunk("odd ", b"abc", True) +
              lst("INFO", chunk("INAM", b"hello", True) + chunk("ISFT", b"qu")) + chunk("data", b"xy"))
PADDED_TREE = [(0, 0, "RIFF", len(PADDED) - 8, "AVI ", False),
               (1, 12, "odd ", 3, None, True),
               (1, 24, "LIST", 25 + 3, "INFO", False),
               (2, 36, "INAM", 5, None, True),
               (2, 50, "ISFT", 2, None, False),
               (1, 60, "data", 2, None, False)]
# The same chunks as this library writes them: no pad byte anywhere.
UNPADDED = riff("WAVE", chunk("odd ", b"abc") + lst("INFO", chunk("INAM", b"hello") + chunk("ISFT", b"qu")) +
                chunk("data", b"xy"))
UNPADDED_TREE = [(0, 0, "RIFF", len(UNPADDED) - 8, "WAVE", False),
                 (1, 12, "odd ", 3, None, False),
                 (1, 23, "LIST", 27, "INFO", False),
                 (2, 35, "INAM", 5, None, False),
                 (2, 48, "ISFT", 2, None, False),
                 (1, 58, "data", 2, None, False)]
# A WAV writer that pads nothing: its odd-sized data chunk ends the file.
ODD_END = riff("WAVE", chunk("fmt ", FMT) + chunk("data", b"\x80" * 7))
# One that pads, and counts the last pad byte in the RIFF's size.
PAD_END = riff("WAVE", chunk("fmt ", FMT) + chunk("data", b"\x80" * 9, True))
# A LIST whose own size is odd: the pad byte follows the LIST, not its chunk.
ODD_LIST = riff("WAVE", lst("INFO", chunk("INAM", b"abc"), True) + chunk("data", b"zz"))
# A pad byte that is not zero: only --pad yes steps over it.
DIRTY_PAD = riff("WAVE", chunk("odd ", b"abc") + b"\xff" + chunk("data", b"zz"))
# An empty LIST, and a last chunk with no data (the engine's own next-chunk
# step never lands on it: the walk reaches it by offset).
EMPTY_PARTS = riff("WAVE", lst("INFO", b"") + chunk("fmt ", FMT) + chunk("data", b""))
# A file without pad bytes whose chunk after an odd-sized one has an id that
# starts with a zero byte, as a pad byte would.
ZERO_ID = riff("WAVE", chunk("odd ", b"abc") + chunk("\0\0\0\0", b"zz") + chunk("data", b"zz"))
# A chunk that runs past the end of its LIST, though not past the file's.
OVER_LIST = riff("WAVE", lst("INFO", b"INAM" + struct.pack("<I", 20) + b"abcd") + chunk("data", b"z" * 30))
# LIST chunks nested one deeper than the engine enters.
DEEP = chunk("leaf", b"")
for _ in range(50):
    DEEP = lst("deep", DEEP)
DEEP = riff("WAVE", DEEP)


# (name, file bytes, --pad, the tree as (depth, offset, id, size, type, pad
# byte after it) rows, (offset, id) of the error or None)
CASES = [
    ("padded, auto", PADDED, "auto", PADDED_TREE, None),
    ("padded, yes", PADDED, "yes", PADDED_TREE, None),
    ("padded, no", PADDED, "no",
     [PADDED_TREE[0], (1, 12, "odd ", 3, None, False), (1, 23, "\0LIS", 0x1C54, None, False)], (23, "\0LIS")),
    ("unpadded, auto", UNPADDED, "auto", UNPADDED_TREE, None),
    ("unpadded, no", UNPADDED, "no", UNPADDED_TREE, None),
    ("unpadded, yes", UNPADDED, "yes", [UNPADDED_TREE[0], (1, 12, "odd ", 3, None, True),
                                        (1, 24, "IST\x1b", 0x49000000, None, False)], (24, "IST\x1b")),
    ("odd data at the end, no pad", ODD_END, "auto",
     [(0, 0, "RIFF", 43, "WAVE", False), (1, 12, "fmt ", 16, None, False), (1, 36, "data", 7, None, False)], None),
    ("odd data at the end, yes", ODD_END, "yes",
     [(0, 0, "RIFF", 43, "WAVE", False), (1, 12, "fmt ", 16, None, False), (1, 36, "data", 7, None, False)], None),
    ("odd data at the end, padded", PAD_END, "auto",
     [(0, 0, "RIFF", 46, "WAVE", False), (1, 12, "fmt ", 16, None, False), (1, 36, "data", 9, None, True)], None),
    ("odd data at the end, padded, no", PAD_END, "no",
     [(0, 0, "RIFF", 46, "WAVE", False), (1, 12, "fmt ", 16, None, False), (1, 36, "data", 9, None, False)],
     (53, "RIFF")),
    ("odd-sized LIST", ODD_LIST, "auto",
     [(0, 0, "RIFF", 38, "WAVE", False), (1, 12, "LIST", 15, "INFO", True), (2, 24, "INAM", 3, None, False),
      (1, 36, "data", 2, None, False)], None),
    ("pad byte not zero, auto", DIRTY_PAD, "auto",
     [(0, 0, "RIFF", 26, "WAVE", False), (1, 12, "odd ", 3, None, False),
      (1, 23, "\xffdat", 0x0261, None, False)], (23, "\xffdat")),
    ("pad byte not zero, yes", DIRTY_PAD, "yes",
     [(0, 0, "RIFF", 26, "WAVE", False), (1, 12, "odd ", 3, None, True), (1, 24, "data", 2, None, False)], None),
    ("unpadded, an id starting with a zero byte", ZERO_ID, "auto",
     [(0, 0, "RIFF", 35, "WAVE", False), (1, 12, "odd ", 3, None, False), (1, 23, "\0\0\0\0", 2, None, False),
      (1, 33, "data", 2, None, False)], None),
    ("empty LIST, empty last chunk", EMPTY_PARTS, "auto",
     [(0, 0, "RIFF", 48, "WAVE", False), (1, 12, "LIST", 4, "INFO", False), (1, 24, "fmt ", 16, None, False),
      (1, 48, "data", 0, None, False)], None),
    ("cut inside a chunk's data", PADDED[:44], "auto", PADDED_TREE[:3] + [(2, 36, "INAM", 5, None, False)],
     (36, "INAM")),
    ("cut inside a chunk header", PADDED[:30], "auto", PADDED_TREE[:2], (24, "RIFF")),
    ("cut inside a LIST's type", PADDED[:34], "auto", PADDED_TREE[:2] + [(1, 24, "LIST", 28, None, False)],
     (24, "LIST")),
    ("cut between chunks", PADDED[:60], "auto", PADDED_TREE[:5], (60, "RIFF")),
    ("a chunk past the end of its LIST", OVER_LIST, "auto",
     [(0, 0, "RIFF", 66, "WAVE", False), (1, 12, "LIST", 16, "INFO", False), (2, 24, "INAM", 20, None, False)],
     (24, "INAM")),
    ("a RIFF without chunks", riff("WAVE", b""), "auto", [(0, 0, "RIFF", 4, "WAVE", False)], None),
    ("a chunk size near 4 GiB", riff("WAVE", b"data" + struct.pack("<I", 0xFFFFFFF0) + b"abcd"), "auto",
     [(0, 0, "RIFF", 16, "WAVE", False), (1, 12, "data", 4294967280, None, False)], (12, "data")),
    ("a RIFF size near 4 GiB", riff("WAVE", chunk("data", b"ab"), size=0xFFFFFFF0), "auto",
     [(0, 0, "RIFF", 4294967280, "WAVE", False)], (0, "RIFF")),
    ("LISTs nested 50 deep", DEEP, "auto",
     [(0, 0, "RIFF", len(DEEP) - 8, "WAVE", False)] +
     [(d + 1, 12 * (d + 1), "LIST", len(DEEP) - 8 - 12 * (d + 1), "deep", False) for d in range(50)],
     (12 * 50, "LIST")),
    ("not a RIFF", b"OggS" + bytes(40), "auto", [], (0, "OggS")),
    ("shorter than a RIFF header", b"RIFF\4\0\0\0WA", "auto", [], (0, "")),
    ("empty", b"", "auto", [], (0, "")),
]


def native(path):
    # The Windows build, under Wine, sees this machine's root as drive Z:.
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


def run(arguments, stdin=None, stdout=subprocess.PIPE):
    result = subprocess.run(QUOR + ["riff"] + arguments, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                            timeout=120)
    out = result.stdout or b""
    return result.returncode, out, result.stderr.decode("latin-1").replace("\r\n", "\n")


def shown(cid):
    return "".join(c if " " <= c < "\x7f" and c != "\\" else "\\x%02x" % ord(c) for c in cid)


def text_of(nodes):
    lines = []
    for depth, offset, cid, size, ltype, padded in nodes:
        line = "%10d  %s%s  %d" % (offset, "  " * depth, shown(cid), size)
        if ltype is not None:
            line += "  " + shown(ltype)
        lines.append(line + ("  +pad" if padded else ""))
    return "".join(line + "\n" for line in lines)


def rows_of(node, depth=0):
    rows = [(depth, node["offset"], node["id"], node["size"], node.get("type"), node.get("pad", False))]
    for child in node.get("chunks", []):
        rows += rows_of(child, depth + 1)
    return rows


def check_tree(name, path, pad, nodes, error):
    where = f"{name} (--pad {pad})"
    status = 0 if error is None else 1
    code, out, err = run(["--pad", pad, native(path)])
    if code != status:
        failures.append(f"{where}: exit {code}, expected {status}: {err.strip()}")
    if out.decode("latin-1") != text_of(nodes):
        failures.append(f"{where}: printed\n{out.decode('latin-1')}expected\n{text_of(nodes)}")
    if error is None and err:
        failures.append(f"{where}: wrote {err!r} on success")
    if error is not None:
        # The offset, and the chunk there or the level around it.
        if not err.startswith("quor riff: ") or f"at offset {error[0]}" not in err or shown(error[1]) not in err:
            failures.append(f"{where}: message {err!r} does not name offset {error[0]} and {error[1]!r}")
    code, out, err = run(["--json", "--pad", pad, native(path)])
    try:
        document = json.loads(out.decode("latin-1"))
    except ValueError:
        failures.append(f"{where}: --json printed {out!r}, not one JSON object")
        return
    if code != status:
        failures.append(f"{where}: --json exit {code}, expected {status}")
    rows = rows_of(document) if "id" in document else []
    if rows != nodes:
        failures.append(f"{where}: --json tree {rows}, expected {nodes}")
    got = document.get("error")
    if (got is None) != (error is None) or (got is not None and (got["offset"], got["id"]) != error):
        failures.append(f"{where}: --json error {got}, expected {error}")


def check_extract(name, arguments, data):
    """data: the bytes expected on standard output, or None for a refusal."""
    code, out, err = run(arguments)
    if data is not None and (code, out, err) != (0, data, ""):
        failures.append(f"{name}: exit {code}, wrote {out!r}, expected {data!r} ({err.strip()})")
    if data is None and (code != 1 or out or not err.startswith("quor riff: ")):
        failures.append(f"{name}: exit {code}, wrote {out!r} and {err!r}; expected exit 1, nothing, a reason")


with tempfile.TemporaryDirectory() as directory:
    def fixture(name, data):
        path = os.path.join(directory, name)
        with open(path, "wb") as file:
            file.write(data)
        return path

    for index, (name, data, pad, nodes, error) in enumerate(CASES):
        check_tree(name, fixture(f"case{index}.riff", data), pad, nodes, error)

    # A file this library wrote: the tone command's WAV walks the same with every --pad.
    tone = os.path.join(directory, "tone.wav")
    code = subprocess.run(QUOR + ["tone", native(tone), "--seconds", "0.01", "--rate", "8000"],
                          capture_output=True, timeout=120).returncode
    if code != 0:
        failures.append(f"quor tone: exit {code}")
    for pad in ("auto", "yes", "no"):
        check_tree("quor tone's WAV", tone, pad,
                   [(0, 0, "RIFF", 196, "WAVE", False), (1, 12, "fmt ", 16, None, False),
                    (1, 36, "data", 160, None, False)], None)

    padded = fixture("padded.avi", PADDED)
    check_extract("--extract ISFT inside a LIST, after pad bytes", ["--extract", "ISFT", native(padded)], b"qu")
    check_extract("--extract of a 3-character id", ["--extract", "fmt", native(tone)],
                  struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16))
    check_extract("--extract LIST", ["--extract", "LIST", native(padded)],
                  b"INFO" + chunk("INAM", b"hello", True) + chunk("ISFT", b"qu"))
    check_extract("--extract of an absent id", ["--extract", "JUNK", native(padded)], None)
    check_extract("--extract of a cut chunk", ["--extract", "INAM", native(fixture("cut.avi", PADDED[:44]))], None)
    check_extract("--extract past the walk's error", ["--extract", "data", native(fixture("cut2.avi", PADDED[:60]))],
                  None)
    check_extract("--extract, padded file read without pad", ["--pad", "no", "--extract", "data", native(padded)],
                  None)

    # Inputs that cannot be used, and command lines that are wrong.
    for name, arguments, status, reason in [
        ("a missing file", [native(os.path.join(directory, "absent.wav"))], 1, "absent.wav"),
        ("a directory", [native(directory)], 1, "directory"),
        ("--pad maybe", ["--pad", "maybe", native(padded)], 2, "--pad"),
        ("--extract of 5 characters", ["--extract", "abcde", native(padded)], 2, "--extract"),
        ("--extract of nothing", ["--extract", "", native(padded)], 2, "--extract"),
        ("no file", [], 2, "FILE"),
    ]:
        code, out, err = run(arguments)
        if code != status or out or reason not in err or not err.startswith("quor riff: "):
            failures.append(f"{name}: exit {code}, wrote {out!r} and {err!r}; expected exit {status} naming {reason}")

    code, out, err = run(["--help"])
    help_text = out.decode("latin-1")
    for needed in ("--pad", "auto", "Example", "Exit status", "2 when"):
        if code != 0 or needed not in help_text:
            failures.append(f"--help: exit {code}, {needed!r} not in it")

    if not WINDOWS:
        # A pipe has no size up front: it is read into memory up to the end its
        # RIFF header gives (no further: bytes after it are never waited for),
        # then walked the same as the file. (name, arguments, standard input,
        # exit status, standard output, words of the message)
        for name, arguments, data, status, expected, words in [
            ("a pipe", ["/dev/stdin"], PADDED, 0, text_of(PADDED_TREE).encode("latin-1"), ""),
            ("standard input", ["-"], PADDED, 0, text_of(PADDED_TREE).encode("latin-1"), ""),
            ("standard input cut inside a chunk", ["-"], PADDED[:44], 1,
             text_of(PADDED_TREE[:3] + [(2, 36, "INAM", 5, None, False)]).encode("latin-1"),
             'quor riff: -: at offset 36, chunk "INAM"'),
            ("a chunk from standard input", ["--extract", "ISFT", "-"], PADDED, 0, b"qu", ""),
            ("standard input that is no RIFF", ["-"], b"OggS" + bytes(40), 1, b"",
             'quor riff: -: at offset 0: not a RIFF file: it starts with "OggS"'),
        ]:
            result = subprocess.run(QUOR + ["riff"] + arguments, input=data, capture_output=True, timeout=120)
            err = result.stderr.decode("latin-1")
            if (result.returncode, result.stdout) != (status, expected) or words not in err or (status == 0) != (not err):
                failures.append(f"{name}: exit {result.returncode}, printed {result.stdout!r}, said {err!r}")
        # A writer that keeps the pipe open after the RIFF's last byte: the walk
        # starts without waiting for more.
        process = subprocess.Popen(QUOR + ["riff", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        process.stdin.write(PADDED + b"JUNK")
        process.stdin.flush()
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            failures.append("a pipe left open after the RIFF: the command waited for its end")
        process.stdin.close()
        out = process.stdout.read()
        if (process.returncode, out.decode("latin-1")) != (0, text_of(PADDED_TREE)):
            failures.append(f"a pipe left open after the RIFF: exit {process.returncode}, printed {out!r}")
        # A full disk: a message and exit 1, for the tree and for a chunk's data.
        for arguments in (["--json", padded], ["--extract", "INAM", padded]):
            with open("/dev/full", "wb") as full:
                code, out, err = run(arguments, stdout=full)
            if code != 1 or "cannot write" not in err:
                failures.append(f"{' '.join(arguments)} > /dev/full: exit {code}, {err!r}")

if failures:
    print("\n\n".join(failures))
    sys.exit(1)
print("quor riff: every tree, error, extract and refusal as expected")

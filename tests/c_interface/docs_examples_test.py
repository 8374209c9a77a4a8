#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""docs_examples_test.py C_COMPILER LIBRARY INCLUDE_DIR: runs the examples of
docs/c.md as a reader would. The Python example (ctypes over the shared
library, no compiled extension) prints the chunk tree of a RIFF file written
here; the C example is compiled as C99 against the library and run. Each runs
in a temporary directory of its own, and its output is compared with what
the page says it prints."""
import os
import struct
import subprocess
import sys
import tempfile

PAGE = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "c.md")


def blocks(language):
    """The page's fenced blocks of `language` ("" for those that name none)."""
    found, lines, inside, keep = [], [], False, False
    with open(PAGE, encoding="utf-8") as page:
        for line in page:
            if not inside and line.startswith("```"):
                inside, keep, lines = True, line[3:].strip() == language, []
            elif inside and line.rstrip("\n") == "```":
                inside = False
                if keep:
                    found.append("".join(lines))
            elif inside:
                lines.append(line)
    return found


def chunk(code, data):
    return code + struct.pack("<I", len(data)) + data


def riff_file():
    """RIFF AVI { LIST hdrl { avih }, LIST movi { 00dc }, idx1 }."""
    hdrl = chunk(b"LIST", b"hdrl" + chunk(b"avih", b"\x01\x02\x03\x04"))
    movi = chunk(b"LIST", b"movi" + chunk(b"00dc", b"frame!"))
    return chunk(b"RIFF", b"AVI " + hdrl + movi + chunk(b"idx1", b"\x00\x00"))


def run(command, cwd):
    done = subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        sys.exit(f"{command[0]} exited with {done.returncode}:\n{done.stdout}{done.stderr}")
    return done.stdout


def python_example(library):
    code = blocks("python")
    expected = [block for block in blocks("") if block.startswith("RIFF ")]
    if len(code) != 1 or len(expected) != 1:
        sys.exit("docs/c.md should hold one Python example and the tree it prints")
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "riff_tree.py"), "w", encoding="utf-8") as script:
            script.write(code[0])
        with open(os.path.join(work, "movie.avi"), "wb") as movie:
            movie.write(riff_file())
        printed = run([sys.executable, "riff_tree.py", library, "movie.avi"], work)
        if printed != expected[0]:
            sys.exit(f"the Python example printed:\n{printed}\nwhere the page shows:\n{expected[0]}")
        # A file that is no RIFF: refused with the library's reason.
        with open(os.path.join(work, "text.txt"), "wb") as text:
            text.write(b"not a RIFF file at all")
        refused = subprocess.run([sys.executable, "riff_tree.py", library, "text.txt"], cwd=work,
                                 capture_output=True, text=True, timeout=120)
        if refused.returncode == 0 or "0x20000102" not in refused.stderr:
            sys.exit(f"the Python example took a text file: {refused.stdout}{refused.stderr}")


def c_example(compiler, library, include_dir):
    code = blocks("c")
    if len(code) != 1:
        sys.exit("docs/c.md should hold one C example")
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "example.c"), "w", encoding="utf-8") as source:
            source.write(code[0])
        library_dir = os.path.dirname(os.path.abspath(library))
        run([compiler, "-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Werror", "-I" + include_dir, "example.c",
             os.path.abspath(library), "-Wl,-rpath," + library_dir, "-o", "example"], work)
        printed = run([os.path.join(work, "example"), "tone.wav"], work)
        wanted = "fmt  16\ndata 400\nlooped 1000 bytes, the last one 195\n"
        if printed != wanted:
            sys.exit(f"the C example printed:\n{printed}\nnot:\n{wanted}")
        with open(os.path.join(work, "example.log"), encoding="latin-1", newline="") as log:
            lines = log.read().split("\r\n")
        if len(lines) != 6 or "wrote tone.wav, looped 1000 bytes" not in lines[0]:
            sys.exit(f"the C example's log holds: {lines}")


def main():
    compiler = sys.argv[1]
    library, include_dir = (os.path.abspath(path) for path in sys.argv[2:4])
    python_example(library)
    c_example(compiler, library, include_dir)
    print("docs/c.md: the Python and C examples print what the page says")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""quor path: results on standard output, exit 0; a function's refusal exits 1
with the reason; a wrong command line exits 2; every message starts with
"quor path: ".

Usage: path_test.py [EMULATOR...] PATH/TO/quor
"""
import os
import subprocess
import sys
import tempfile

QUOR = sys.argv[1:]
BASE = "C:\\a\\b\\f.txt"

# (arguments, exit status, standard output or None for a refusal)
CASES = [
    (["rel", BASE, "C:\\a\\c\\g.txt"], 0, "\\..\\c\\g.txt"),
    (["rel", BASE, "C:\\g.txt"], 0, "\\..\\..\\g.txt"),
    (["rel", BASE, "C:\\a\\bc\\g.txt"], 0, "\\..\\bc\\g.txt"),
    (["rel", BASE, "D:\\a\\g.txt"], 1, None),
    (["rel", "f.txt", "C:\\a\\g.txt"], 1, None),
    (["rel", "C:\\" + "d" * 256 + "\\f.txt", "C:\\g.txt"], 1, None),
    (["abs", BASE, "\\..\\c\\g.txt"], 0, "C:\\a\\c\\g.txt"),
    (["abs", BASE, "\\..\\..\\..\\..\\y"], 0, "C:\\y"),
    (["abs", BASE, "\\.."], 1, None),
    (["abs", BASE, "\\"], 1, None),
    (["abs", "\\f.txt", "\\g.txt"], 1, None),
    (["is-relative", "\\..\\x"], 0, "1"),
    (["is-relative", "C:\\x"], 1, "0"),
    (["same-drive", "C:\\x", "C:\\y"], 0, "1"),
    (["same-drive", "C:\\x", "c:\\y"], 1, "0"),
    (["add-drive", "C:\\a\\f.txt", "\\x\\y.txt"], 0, "C:\\x\\y.txt"),
    (["add-drive", "C:", "\\x"], 1, None),
    (["strip-drive", "C:\\a\\f.txt"], 0, "\\a\\f.txt"),
    (["strip-drive", "C:"], 1, None),
    (["file-name", "C:\\a\\f.txt"], 0, "f.txt"),
    (["file-name", "C:\\a\\"], 0, ""),
    (["file-name", "\\f.txt"], 1, None),
    (["directory", "C:\\a\\f.txt"], 0, "C:\\a\\"),
    (["directory", "C:"], 1, None),
    (["strip-extension", "x.tar.gz"], 0, "x.tar."),
    (["strip-extension", ".txt"], 1, None),
    (["has-extension", "a.TXT", "txt"], 0, "1"),
    (["has-extension", "a.txt", ".txt"], 1, "0"),
    (["exists", ""], 1, "0"),
    ([], 2, None),
    (["rel", BASE], 2, None),
    (["no-such-function", "x"], 2, None),
]

failures = []


def run(arguments):
    result = subprocess.run(QUOR + ["path"] + arguments, capture_output=True, timeout=120)
    out = result.stdout.decode("latin-1").replace("\r\n", "\n")
    err = result.stderr.decode("latin-1").replace("\r\n", "\n")
    return result.returncode, out, err


def check(arguments, status, output):
    code, out, err = run(arguments)
    where = "quor path " + " ".join(arguments)
    if code != status:
        failures.append(f"{where}: exit {code}, expected {status} ({err.strip()})")
    if output is not None and out != output + "\n":
        failures.append(f"{where}: printed {out!r}, expected {output!r}")
    if output is None and out:
        failures.append(f"{where}: printed {out!r} on a refusal")
    if status != 0 and not err.startswith("quor path: "):
        failures.append(f"{where}: message {err!r} does not start with 'quor path: '")
    if status == 0 and err:
        failures.append(f"{where}: wrote {err!r} on success")


for arguments, status, output in CASES:
    check(arguments, status, output)

# A file and a directory of this test's own, named with backslashes.
with tempfile.TemporaryDirectory() as directory:
    with open(os.path.join(directory, "f.txt"), "w") as file:
        file.write("x")
    if QUOR[-1].endswith(".exe"):
        # The Windows build, under Wine, sees this machine's root as drive Z:.
        native = "Z:" + directory.replace("/", "\\")
    else:
        native = directory.replace("/", "\\")
    check(["exists", native + "\\f.txt"], 0, "1")
    check(["exists", native], 0, "1")
    check(["exists", native + "\\absent"], 1, "0")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("quor path: all commands behaved")

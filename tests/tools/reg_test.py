#!/usr/bin/env python3
"""quor reg: values written, read, listed and deleted, with its exit codes.

Usage: reg_test.py [EMULATOR...] PATH/TO/quor

Works below a key of its own, HKCU\\Software\\quor-tests\\tool-<random>, deleted
at the end. On POSIX the registry is a database file in a temporary directory
(the layer's QUOR_REGISTRY_FILE); under Wine it is Wine's own registry.
"""
import os
import random
import subprocess
import sys
import tempfile

COMMAND = sys.argv[1:]
failures = []


def quor(*arguments):
    done = subprocess.run(COMMAND + ["reg", *arguments], capture_output=True, timeout=120)
    text = lambda data: data.decode("latin-1").replace("\r\n", "\n")
    return done.returncode, text(done.stdout), text(done.stderr)


def expect(arguments, status, out=None, err=None):
    got_status, got_out, got_err = quor(*arguments)
    problems = []
    if got_status != status:
        problems.append(f"exit {got_status}, expected {status}")
    if out is not None and got_out != out:
        problems.append(f"printed {got_out!r}, expected {out!r}")
    if err is not None and not (got_err.startswith("quor reg: ") and err in got_err):
        problems.append(f"said {got_err!r}, expected 'quor reg: ...{err}...'")
    if status != 0 and not got_err.startswith("quor reg: "):
        problems.append(f"said {got_err!r} without 'quor reg: '")
    if problems:
        failures.append(f"quor reg {' '.join(arguments)}: " + "; ".join(problems))


def main():
    with tempfile.TemporaryDirectory() as directory:
        os.environ["QUOR_REGISTRY_FILE"] = os.path.join(directory, "registry.db")
        base = "HKCU\\Software\\quor-tests\\tool-%d" % random.getrandbits(48)
        deep = base + "\\Deep\\Deeper"
        try:
            expect(["set", deep, "greeting", "hello, world"], 0, "")
            expect(["set", deep, "count", "--dword", "4294967295"], 0, "")
            expect(["set", deep, "mask", "--dword", "0x1F"], 0, "")
            expect(["set", base, "blob", "--binary", "00ff10Ab"], 0, "")
            expect(["set", base, "empty", "--binary", ""], 0, "")
            expect(["set", base, "", "the default"], 0, "")
            expect(["get", deep, "greeting"], 0, "hello, world\n")
            expect(["get", deep.lower().replace("hkcu", "HKEY_CURRENT_USER"), "COUNT"], 0, "4294967295\n")
            expect(["get", deep, "mask"], 0, "31\n")
            expect(["get", base, "blob"], 0, "00ff10ab\n")
            expect(["get", base, "empty"], 0, "\n")
            expect(["get", base, ""], 0, "the default\n")
            expect(["get", base, "missing"], 1, "", "no value 'missing'")
            expect(["get", base + "\\nothing", "x"], 1, "", "no such key")
            expect(["list", base + "\\Deep"], 0, "Deeper\\\n")
            got = quor("list", base)
            if got[0] != 0 or not got[1].startswith("Deep\\\n") or "blob\tREG_BINARY\t00ff10ab\n" not in got[1] \
                    or "(default)\tREG_SZ\tthe default\n" not in got[1]:
                failures.append(f"quor reg list {base}: {got!r}")
            expect(["list", base + "\\nothing"], 1, "", "no such key")
            # Usage errors.
            expect(["set", "HKXX\\x", "n", "v"], 2, "", "unknown root")
            expect(["set", base, "n"], 2, "", "one value")
            expect(["set", base, "n", "v", "--dword", "1"], 2, "", "one value")
            expect(["set", base, "n", "--dword", "4294967296"], 2, "", "not a number")
            expect(["set", base, "n", "--dword", "-1"], 2, "", "not a number")
            expect(["set", base, "n", "--binary", "abc"], 2, "", "hex digits")
            expect(["delete", "HKCU"], 2, "", "never deleted")
            expect(["get", base], 2)
            expect([], 2)
            # Deleting a value, then the key with its tree.
            expect(["delete", base, "blob"], 0, "")
            expect(["delete", base, "blob"], 1, "", "no value 'blob'")
            expect(["delete", base], 0, "")
            expect(["list", base], 1, "", "no such key")
            expect(["delete", base], 1, "", "no such key")
        finally:
            quor("delete", base)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


sys.exit(main())

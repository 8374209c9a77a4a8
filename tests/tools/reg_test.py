#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""quor reg: values written, read, listed and deleted, with its exit codes.

Usage: reg_test.py [EMULATOR...] PATH/TO/quor

Works below a key of its own, HKCU\\Software\\quor-tests\\tool-<random>, deleted
at the end. On POSIX the registry is a database file in a temporary directory
(the layer's QUOR_REGISTRY_FILE); under Wine it is Wine's own registry.
"""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

COMMAND = sys.argv[1:]
failures = []


def quor(*arguments, **options):
    done = subprocess.run(COMMAND + ["reg", *arguments], capture_output=True, timeout=120, **options)
    text = lambda data: data.decode("latin-1").replace("\r\n", "\n")
    return done.returncode, text(done.stdout), text(done.stderr)


def expect(arguments, status, out=None, err=None, **options):
    got_status, got_out, got_err = quor(*arguments, **options)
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


def check(condition, what):
    if not condition:
        failures.append(what)


def store_file_checks(directory):
    """The database file: made by the first write only, alone between uses,
    and named with the reason whenever it fails."""
    folder = os.path.join(directory, "store")
    os.mkdir(folder)
    store = os.path.join(folder, "registry.db")
    os.environ["QUOR_REGISTRY_FILE"] = store
    key = "HKCU\\Software\\Example"
    expect(["get", key, "v"], 1, "", f"no such key (nothing is stored yet: {store} does not exist)")
    expect(["list", "HKCU"], 0, "", "HKCU: empty (nothing is stored yet")
    expect(["delete", key], 1, "", "no such key")
    check(os.listdir(folder) == [], f"reading a missing store made {os.listdir(folder)}")
    # One write, then the file alone holds the registry: a copy reads back.
    expect(["set", key, "kept", "by the file alone"], 0, "")
    check(os.listdir(folder) == ["registry.db"], f"after a write the store's folder holds {os.listdir(folder)}")
    copy = os.path.join(directory, "copy.db")
    shutil.copyfile(store, copy)
    expect(["get", key, "kept"], 0, "by the file alone\n", env=dict(os.environ, QUOR_REGISTRY_FILE=copy))
    # Names and data with breaks, tabs and backslashes cannot pass for the
    # listing's structure; JSON gives them back as they are.
    expect(["set", key, "two\nlines", "tab\there\r\nback\\slash\x01"], 0, "")
    expect(["set", key + "\\Sub", "x", "y"], 0, "")
    expect(["list", key], 0,
           "Sub\\\nkept\tREG_SZ\tby the file alone\n"
           "two\\nlines\tREG_SZ\ttab\\there\\r\\nback\\\\slash\\x01\n")
    got = quor("list", "--json", key)
    try:
        listing = json.loads(got[1])
    except ValueError:
        listing = None
    check(got[0] == 0 and listing == {
        "key": key, "subkeys": ["Sub"],
        "values": [{"name": "kept", "type": "REG_SZ", "data": "by the file alone"},
                   {"name": "two\nlines", "type": "REG_SZ", "data": "tab\there\r\nback\\slash\x01"}]},
        f"quor reg list --json: {got!r}")
    expect(["set", key, "n" * 16384, "w"], 1, "", "a name is too long")
    # A file that is no registry store: every command names it and says why,
    # prints nothing, and leaves the file as it was.
    junk = os.path.join(directory, "junk.db")
    with open(junk, "wb") as out:
        out.write(b"g" * 4096)
    os.environ["QUOR_REGISTRY_FILE"] = junk
    for arguments in (["get", key, "v"], ["list", "HKCU"], ["list", key], ["set", key, "v", "w"],
                      ["delete", key], ["delete", key, "v"]):
        expect(arguments, 1, "", f"{junk} is not a registry store (damaged or another kind of file)")
    with open(junk, "rb") as data:
        check(data.read() == b"g" * 4096, "a junk store was changed")
    # A store whose folder does not exist, and one that may not be read.
    missing = os.path.join(directory, "missing", "registry.db")
    os.environ["QUOR_REGISTRY_FILE"] = missing
    expect(["set", key, "v", "w"], 1, "",
           f"{missing}: its folder cannot be made ({os.path.dirname(missing)} does not exist)")
    check(not os.path.exists(os.path.dirname(missing)), "a write made the store's missing folder")
    if os.geteuid() == 0:
        def as_nobody():
            os.setgid(65534)
            os.setuid(65534)
        os.environ["QUOR_REGISTRY_FILE"] = store
        os.chmod(directory, 0o755)
        os.chmod(folder, 0o755)
        expect(["get", key, "kept"], 1, "", f"{store}: permission denied", preexec_fn=as_nobody)
    del os.environ["QUOR_REGISTRY_FILE"]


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
            expect(["set", base + "\\" + "n" * 300, "v", "w"], 1, "", "a name is too long")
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
    if len(COMMAND) == 1:  # the library's own registry file, on POSIX
        with tempfile.TemporaryDirectory() as directory:
            store_file_checks(directory)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


sys.exit(main())

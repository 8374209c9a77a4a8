#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""quor get against a loopback HTTP server of this test's own, on a random port.

Usage: get_test.py PATH/TO/quor

The server takes its behaviour from the path: a whole file, a 404, a body cut
short of its announced length, a body without a length, a slow body and an
endless one (for an interrupt). It also answers requests sent to it as a proxy.
"""
import http.server
import os
import random
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

QUOR = sys.argv[1]
PAYLOAD = random.Random(7).randbytes(600_000)  # three passes of the download's worker
SHORT_ANNOUNCED, SHORT_SENT = 100_000, 40_000
SLOW_PIECES, SLOW_PIECE, SLOW_PAUSE = 70, 1000, 0.1  # 7 s: longer than one progress interval

requests = {}  # tag -> (request line target, User-Agent)
releases = {}  # tag -> the event that lets a cut-short body's connection close
failures = []


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"  # every response ends with its connection

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if "tag" in query:
            requests[query["tag"][0]] = (self.path, self.headers.get("User-Agent", ""))
        try:
            self.answer(url.path, query.get("tag", [""])[0])
        except (BrokenPipeError, ConnectionResetError):
            pass

    def head(self, length=None):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()

    def answer(self, path, tag):
        if path == "/file.bin":
            self.head(len(PAYLOAD))
            self.wfile.write(PAYLOAD)
        elif path == "/nolength.bin":
            self.head()
            self.wfile.write(PAYLOAD)
        elif path == "/short.bin":
            # The connection closes once the test has seen what was sent
            # arrive: a body broken off after the download has taken it in.
            self.head(SHORT_ANNOUNCED)
            self.wfile.write(PAYLOAD[:SHORT_SENT])
            self.wfile.flush()
            releases.setdefault(tag, threading.Event()).wait(30)
        elif path == "/slow.bin":
            self.head(SLOW_PIECES * SLOW_PIECE)
            for i in range(SLOW_PIECES):
                self.wfile.write(PAYLOAD[i * SLOW_PIECE:(i + 1) * SLOW_PIECE])
                self.wfile.flush()
                time.sleep(SLOW_PAUSE)
        elif path == "/endless.bin":
            self.head(len(PAYLOAD) * 100)
            deadline = time.monotonic() + 120  # ends even if the client never goes
            while time.monotonic() < deadline:
                self.wfile.write(PAYLOAD[:1000])
                self.wfile.flush()
                time.sleep(0.05)
        else:
            self.send_error(404)


def check(condition, what, run=None):
    if condition:
        return
    detail = ""
    if run is not None:
        detail = f"\n    exit {run.returncode}\n    stdout: {run.stdout!r}\n    stderr: {run.stderr!r}"
    failures.append(what + detail)
    print("FAIL: " + what + detail, file=sys.stderr)


# Without --proxy the tool takes the environment's proxy settings: the test's
# loopback requests must not go to a proxy of the machine's. Trust comes from
# the system's store unless a case sets it.
ENVIRONMENT = {k: v for k, v in os.environ.items()
               if not k.lower().endswith("_proxy") and k not in ("SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE")}


def start(*args, env=None):
    """Starts quor with its output kept as bytes: text mode would turn a CR into a newline."""
    return subprocess.Popen([QUOR, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=dict(ENVIRONMENT, **(env or {})))


def quor_get(*args):
    return finish(start("get", *args))


def finish(process, timeout=60):
    """Waits for a started quor; one that does not end in time is killed and fails."""
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        err += b"\n(killed: it did not end in time)"
    return subprocess.CompletedProcess(process.args, process.returncode, out.decode(errors="replace"),
                                       err.decode(errors="replace"))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def wait_until(condition, seconds=30):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def refused_port():
    """A loopback port that nothing listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def openssl(*args):
    return subprocess.run(["openssl", *args], capture_output=True).returncode == 0


def tls_server(cert, key):
    """An https server on loopback with this certificate; its base URL."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"https://127.0.0.1:{server.server_address[1]}"


def certificates(work):
    """A test authority and, in `work`, certificates made with openssl: one it
    signed for 127.0.0.1, one it signed for another name, and a self-signed one
    for 127.0.0.1. None where openssl is missing or fails."""
    if not shutil.which("openssl"):
        return None
    made = {name: (os.path.join(work, name + ".pem"), os.path.join(work, name + ".key"))
            for name in ("ca", "signed", "other", "self")}
    ca, ca_key = made["ca"]
    ok = openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "2",
                 "-subj", "/CN=quor test authority", "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    for name, subject, alt in (("signed", "127.0.0.1", "IP:127.0.0.1"), ("other", "other.example", "DNS:other.example")):
        cert, key = made[name]
        request, extensions = cert + ".csr", cert + ".ext"
        with open(extensions, "w") as f:
            f.write(f"subjectAltName={alt}\nbasicConstraints=CA:FALSE\n")
        ok = ok and openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
                            "-subj", "/CN=" + subject)
        ok = ok and openssl("x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
                            "-out", cert, "-days", "1", "-extfile", extensions)
    cert, key = made["self"]
    ok = ok and openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1")
    if not ok:
        return None
    # SSL_CERT_DIR's form: each authority under the hash of its name.
    folder = os.path.join(work, "authorities")
    os.mkdir(folder)
    name_hash = subprocess.run(["openssl", "x509", "-hash", "-noout", "-in", ca], capture_output=True, text=True)
    shutil.copyfile(ca, os.path.join(folder, name_hash.stdout.strip() + ".0"))
    made["folder"] = folder
    return made


def trust_checks(work, local):
    """https: a certificate is trusted through the system's store, or through
    SSL_CERT_FILE / SSL_CERT_DIR, or else CURL_CA_BUNDLE; never one for
    another name or a self-signed one."""
    made = certificates(work)
    if made is None:
        print("note: openssl is missing or failed: the certificate cases are skipped")
        return None
    signed, other, selfsigned = (tls_server(*made[n]) + "/file.bin" for n in ("signed", "other", "self"))
    ca, folder = made["ca"][0], made["folder"]
    cases = [
        (signed, {}, False, "an authority the system does not know"),
        (signed, {"SSL_CERT_FILE": ca}, True, "SSL_CERT_FILE names the authority"),
        (signed, {"SSL_CERT_DIR": folder}, True, "SSL_CERT_DIR holds the authority"),
        (signed, {"CURL_CA_BUNDLE": ca}, True, "CURL_CA_BUNDLE names the authority"),
        (signed, {"SSL_CERT_FILE": made["self"][0], "CURL_CA_BUNDLE": ca}, False,
         "SSL_CERT_FILE comes before CURL_CA_BUNDLE"),
        (other, {"SSL_CERT_FILE": ca}, False, "a certificate for another name"),
        (selfsigned, {"SSL_CERT_FILE": ca}, False, "a self-signed certificate"),
    ]
    for i, (url, extra, whole, what) in enumerate(cases):
        path = local(f"trust{i}.bin")
        run = finish(start("get", url, path, "-q", env=extra))
        if whole:
            check(run.returncode == 0 and read(path) == PAYLOAD, f"https: {what}: the download succeeds", run)
        else:
            check(run.returncode == 1 and not os.path.exists(path), f"https: {what}: the download fails", run)
    return selfsigned


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"

    with tempfile.TemporaryDirectory() as work:
        def local(name):
            return os.path.join(work, name)

        # The slow download runs beside the others: off a terminal, it prints a
        # plain progress line every few seconds.
        slow = start("get", base + "/slow.bin", local("slow.bin"))

        # A file that is there stays unless --force; with it, a whole download
        # replaces it exactly (over a longer one), by way of FILE.part.
        with open(local("file.bin"), "wb") as f:
            f.write(b"x" * (len(PAYLOAD) + 5000))
        run = quor_get(base + "/file.bin", local("file.bin"))
        check(run.returncode == 1 and "file.bin exists: give --force" in run.stderr
              and read(local("file.bin")) == b"x" * (len(PAYLOAD) + 5000), "an existing file needs --force", run)
        run = quor_get(base + "/file.bin?tag=whole", local("file.bin"), "--force")
        check(run.returncode == 0 and read(local("file.bin")) == PAYLOAD, "a whole file arrives as it is", run)
        check(not os.path.exists(local("file.bin.part")), "the temporary file is renamed into place", run)
        check(run.stdout.startswith(local("file.bin") + ": 600000 bytes"), "a download ends with its size", run)
        check(requests.get("whole", ("", ""))[1].startswith("quor"), "the default agent name is the tool's")

        # A body without a length is whole when the connection ends it.
        run = quor_get(base + "/nolength.bin?tag=agent", local("nolength.bin"), "--agent", "get-test/1.0", "--quiet")
        check(run.returncode == 0 and read(local("nolength.bin")) == PAYLOAD, "a body without a length arrives", run)
        check(requests.get("agent", ("", ""))[1] == "get-test/1.0", "--agent names the agent")
        check(run.stdout == "" and run.stderr == "", "--quiet prints nothing on success", run)

        # Through a proxy: the request goes to the proxy in absolute form. The
        # URL's host (127.0.0.2) has no server: reaching it directly would fail.
        run = quor_get("http://127.0.0.2:9/file.bin?tag=proxied", local("proxied.bin"), "--proxy",
                       f"127.0.0.1:{server.server_address[1]}", "-q")
        check(run.returncode == 0 and read(local("proxied.bin")) == PAYLOAD, "a download goes through --proxy", run)
        check(requests.get("proxied", ("", ""))[0].startswith("http://127.0.0.2:9/"),
              "the proxy is asked for the absolute URL")
        run = quor_get(base + "/file.bin", local("bypassed.bin"), "--proxy", f"127.0.0.1:{refused_port()}",
                       "--bypass", "127.0.0.1", "-q")
        check(run.returncode == 0 and read(local("bypassed.bin")) == PAYLOAD, "--bypass hosts go direct", run)

        # Failed downloads: exit 1, a message saying what is known, no file left
        # unless --keep-partial.
        failed = [
            (base + "/missing.bin", [], "the server sent nothing"),
            (f"http://127.0.0.1:{refused_port()}/file.bin", [], "the server sent nothing"),
            # The announced total is named when the tool saw it while the
            # download ran; a body that arrives and breaks within one poll
            # ends before the tool could see it.
            (base + "/short.bin?tag=short0", [], f"broke off after {SHORT_SENT} "),
            (base + "/short.bin?tag=short1", ["--keep-partial"], f"broke off after {SHORT_SENT} "),
        ]
        for i, (url, extra, message) in enumerate(failed):
            path = local(f"failed{i}.bin")
            part = path + ".part"
            process = start("get", url, path, *extra)
            if "tag=" in url:
                tag = url.split("tag=")[1]
                check(wait_until(lambda: os.path.exists(part) and os.path.getsize(part) == SHORT_SENT),
                      "a cut-short body arrives up to the break")
                releases.setdefault(tag, threading.Event()).set()
            run = finish(process)
            check(run.returncode == 1 and run.stderr.startswith("quor get: ") and message in run.stderr,
                  f"{url} {extra} fails with \"{message}\"", run)
            check(not os.path.exists(path), f"{url}: a failed download never makes its file", run)
            if extra:
                check(os.path.exists(part) and read(part) == PAYLOAD[:SHORT_SENT]
                      and f"kept as {part}" in run.stderr, "--keep-partial keeps what arrived as FILE.part", run)
            else:
                check(not os.path.exists(part), f"{url}: a failed download leaves no file", run)

        # A failed download leaves a file that was there byte for byte, --force
        # or not, and a stranger's FILE.part as it was.
        kept = local("kept.txt")
        with open(kept, "wb") as f:
            f.write(b"the user's own\n")
        with open(kept + ".part", "wb") as f:
            f.write(b"someone else's\n")
        broken = [base + "/missing.bin", f"http://127.0.0.1:{refused_port()}/file.bin"]
        tls = trust_checks(work, local)
        if tls:
            broken.append(tls)
        for url in broken:
            run = quor_get(url, kept, "--force")
            check(run.returncode == 1 and read(kept) == b"the user's own\n", f"{url}: the existing file stays", run)
            check(read(kept + ".part") == b"someone else's\n" and not os.path.exists(kept + ".part.1"),
                  f"{url}: the temporary file goes, a stranger's stays", run)
        run = quor_get(base + "/file.bin", kept, "--force")
        check(run.returncode == 0 and read(kept) == PAYLOAD and read(kept + ".part") == b"someone else's\n",
              "--force replaces the file after a whole download, beside a stranger's FILE.part", run)

        # What the tool can tell before it starts: the command line (exit 2) or
        # the output's place (exit 1). Nothing is created either way.
        os.mkdir(local("folder"))
        before = sorted(os.listdir(work))
        refused = [
            ([base + "/file.bin"], 2, "FILE is required"),
            ([base + "/file.bin", local("u.bin"), "--bypass", "localhost"], 2, "--bypass requires --proxy"),
            (["127.0.0.1/file.bin", local("u.bin")], 2, "a URL starts with its scheme"),
            (["gopher://127.0.0.1/file.bin", local("u.bin")], 2, "\"gopher\" is not supported"),
            (["http:///file.bin", local("u.bin")], 2, "names no host"),
            (["http://127.0.0.1/" + "a" * 2040, local("u.bin")], 2, "at most 2047"),
            ([base + "/file.bin", local("u" * 260)], 2, "at most 259"),
            ([base + "/file.bin", local("folder")], 1, "is a directory"),
            ([base + "/file.bin", local("nowhere/u.bin")], 1, "does not exist"),
            ([base + "/file.bin", os.devnull], 1, "is not a regular file"),
        ]
        for args, status, message in refused:
            run = quor_get(*args)
            check(run.returncode == status and run.stderr.startswith("quor get: ") and message in run.stderr,
                  f"{[a[:40] for a in args]} exits {status} with \"{message}\"", run)
        check(sorted(os.listdir(work)) == before and os.listdir(local("folder")) == [],
              "a refused command creates nothing")

        # An interrupt cancels: exit 1, "cancelled", and the partial file goes
        # unless --keep-partial.
        for keep in (False, True):
            path = local(f"cancelled{int(keep)}.bin")
            process = start("get", base + "/endless.bin", path, *(["--keep-partial"] if keep else []))
            started = wait_until(lambda: os.path.exists(path + ".part") and os.path.getsize(path + ".part") > 0)
            check(started, "the endless download writes")
            process.send_signal(signal.SIGINT)
            run = finish(process)
            check(run.returncode == 1 and "quor get: cancelled after" in run.stderr, "an interrupt cancels", run)
            check(os.path.exists(path + ".part") == keep and not os.path.exists(path),
                  f"a cancelled download {'keeps' if keep else 'removes'} its file", run)

        run = finish(slow, 120)
        err = run.stderr
        check(run.returncode == 0 and read(local("slow.bin")) == PAYLOAD[:SLOW_PIECES * SLOW_PIECE],
              "a slow download arrives whole", run)
        lines = err.splitlines()
        check(len(lines) >= 1 and all(re.fullmatch(r"quor get: \d+ of 70000 bytes \(\d+%\), .*", l) for l in lines),
              "off a terminal, progress comes as plain lines", run)
        check("\r" not in err, "off a terminal, no line is redrawn", run)

    server.shutdown()
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    print("quor get: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

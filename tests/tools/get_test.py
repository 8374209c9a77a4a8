#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""quor get against a loopback HTTP server of this test's own, on a random port.

Usage: get_test.py PATH/TO/quor

The server takes its behaviour from the path: a whole file (with ranges), one
without ranges, a status, a redirect loop, a body cut short of its announced
length, a body without a length, a slow body, an endless one, and a body or
headers that stall (for the signals that stop the tool). It also answers
requests sent to it as a proxy.
"""
import http.server
import os
import random
import re
import resource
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

STALL_ANNOUNCED, STALL_SENT = 1_000_000, 1000

requests = {}  # tag -> (request line target, User-Agent, Range)
released = threading.Event()  # ends every stalled answer once the test is done
failures = []


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"  # every response ends with its connection

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if "tag" in query:
            requests[query["tag"][0]] = (self.path, self.headers.get("User-Agent", ""), self.headers.get("Range"))
        try:
            self.answer(url.path, query)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def head(self, length=None):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()

    def ranged(self):
        """PAYLOAD, or its rest from a "bytes=N-" range: 206 with its
        Content-Range, or 416 when nothing is left."""
        match = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range", ""))
        start = int(match.group(1)) if match else 0
        if start >= len(PAYLOAD) and match:
            self.send_response(416)
            self.send_header("Content-Range", f"bytes */{len(PAYLOAD)}")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(206 if match else 200)
        if match:
            self.send_header("Content-Range", f"bytes {start}-{len(PAYLOAD) - 1}/{len(PAYLOAD)}")
        self.send_header("Content-Length", str(len(PAYLOAD) - start))
        self.end_headers()
        self.wfile.write(PAYLOAD[start:])

    def stall(self, seconds=120):
        released.wait(seconds)

    def answer(self, path, query):
        if path == "/file.bin":
            self.ranged()
        elif path == "/norange.bin":
            self.head(len(PAYLOAD))
            self.wfile.write(PAYLOAD)
        elif path == "/badrange.bin":
            # A range that does not start where the local file ends.
            self.send_response(206)
            self.send_header("Content-Range", f"bytes 0-{len(PAYLOAD) - 1}/{len(PAYLOAD)}")
            self.send_header("Content-Length", str(len(PAYLOAD)))
            self.end_headers()
            self.wfile.write(PAYLOAD)
        elif path == "/nolength.bin":
            self.head()
            self.wfile.write(PAYLOAD)
        elif path == "/cut.bin":
            # The whole length announced, the body cut at ?at=N.
            self.head(len(PAYLOAD))
            self.wfile.write(PAYLOAD[:int(query["at"][0])])
        elif path == "/short.bin":
            self.head(SHORT_ANNOUNCED)
            self.wfile.write(PAYLOAD[:SHORT_SENT])
        elif path.startswith("/status/"):
            self.send_error(int(path[len("/status/"):]))
        elif path == "/loop":
            self.send_response(302)
            self.send_header("Location", "/loop")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/slow.bin":
            self.head(SLOW_PIECES * SLOW_PIECE)
            for i in range(SLOW_PIECES):
                self.wfile.write(PAYLOAD[i * SLOW_PIECE:(i + 1) * SLOW_PIECE])
                self.wfile.flush()
                time.sleep(SLOW_PAUSE)
        elif path == "/endless.bin":
            self.head(len(PAYLOAD) * 100)
            deadline = time.monotonic() + 120  # ends even if the client never goes
            while time.monotonic() < deadline and not released.is_set():
                self.wfile.write(PAYLOAD[:1000])
                self.wfile.flush()
                time.sleep(0.05)
        elif path == "/stall-body.bin":
            self.head(STALL_ANNOUNCED)
            self.wfile.write(PAYLOAD[:STALL_SENT])
            self.wfile.flush()
            self.stall()
        elif path == "/stall-head.bin":
            self.stall()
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


def start(*args, env=None, preexec_fn=None, stderr=subprocess.PIPE):
    """Starts quor with its output kept as bytes: text mode would turn a CR into a newline."""
    return subprocess.Popen([QUOR, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr,
                            env=dict(ENVIRONMENT, **(env or {})), preexec_fn=preexec_fn)


def quor_get(*args):
    return finish(start("get", *args))


def finish(process, timeout=60):
    """Waits for a started quor; one that does not end in time is killed and fails."""
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        err = (err or b"") + b"\n(killed: it did not end in time)"
    return subprocess.CompletedProcess(process.args, process.returncode, out.decode(errors="replace"),
                                       (err or b"").decode(errors="replace"))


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
    # One the authority signed for 127.0.0.1 whose dates are long past: only
    # openssl's ca command sets both dates.
    made["expired"] = (os.path.join(work, "expired.pem"), os.path.join(work, "expired.key"))
    cert, key = made["expired"]
    config = os.path.join(work, "ca.cnf")
    with open(config, "w") as f:
        f.write(f"[ca]\ndefault_ca=test\n[test]\ndatabase={work}/index.txt\nnew_certs_dir={work}\n"
                f"serial={work}/serial\ndefault_md=sha256\npolicy=any\n[any]\ncommonName=supplied\n")
    open(os.path.join(work, "index.txt"), "w").close()
    with open(os.path.join(work, "serial"), "w") as f:
        f.write("1000\n")
    with open(cert + ".ext", "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    ok = ok and openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert + ".csr",
                        "-subj", "/CN=127.0.0.1")
    ok = ok and openssl("ca", "-batch", "-config", config, "-cert", ca, "-keyfile", ca_key, "-in", cert + ".csr",
                        "-out", cert, "-startdate", "20200101000000Z", "-enddate", "20200102000000Z",
                        "-extfile", cert + ".ext", "-notext")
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
    signed, other, selfsigned, expired = (tls_server(*made[n]) + "/file.bin"
                                          for n in ("signed", "other", "self", "expired"))
    ca, folder = made["ca"][0], made["folder"]
    untrusted = "not signed by a trusted authority"
    cases = [
        (signed, {}, untrusted, "an authority the system does not know"),
        (signed, {"SSL_CERT_FILE": ca}, None, "SSL_CERT_FILE names the authority"),
        (signed, {"SSL_CERT_DIR": folder}, None, "SSL_CERT_DIR holds the authority"),
        (signed, {"CURL_CA_BUNDLE": ca}, None, "CURL_CA_BUNDLE names the authority"),
        (signed, {"SSL_CERT_FILE": made["self"][0], "CURL_CA_BUNDLE": ca}, untrusted,
         "SSL_CERT_FILE comes before CURL_CA_BUNDLE"),
        (other, {"SSL_CERT_FILE": ca}, "is for another name", "a certificate for another name"),
        (selfsigned, {"SSL_CERT_FILE": ca}, untrusted, "a self-signed certificate"),
        (expired, {"SSL_CERT_FILE": ca}, "has expired", "a certificate out of its dates"),
    ]
    for i, (url, extra, reason, what) in enumerate(cases):
        path = local(f"trust{i}.bin")
        run = finish(start("get", url, path, "-q", env=extra))
        if reason is None:
            check(run.returncode == 0 and read(path) == PAYLOAD, f"https: {what}: the download succeeds", run)
        else:
            check(run.returncode == 1 and not os.path.exists(path) and reason in run.stderr,
                  f"https: {what}: the download fails saying \"{reason}\"", run)
    return selfsigned


def signals_pending(pid):
    """The mask of signals sent to the process and not delivered yet."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("ShdPnd:"):
                return int(line.split()[1], 16)
    return 0


def limit_file_size():
    """In the child before quor runs: files may grow to 100000 bytes, and a write
    beyond fails with EFBIG instead of ending the process."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (100_000, 100_000))


def fault_checks(base, local):
    """Every failure exits 1 with "quor get: URL: " and its reason, and leaves no
    file; with --keep-partial what arrived stays as FILE.part, byte for byte."""
    refused = f"http://127.0.0.1:{refused_port()}/file.bin"
    faults = [
        (base + "/status/404", {}, [], None, "the server answered 404 Not Found"),
        (base + "/status/500", {}, [], None, "the server answered 500 Internal Server Error"),
        (refused, {}, [], None, "could not be reached"),
        ("http://quor-get-test.invalid/file.bin", {}, [], None, "name does not resolve"),
        (base + "/loop", {}, [], None, "redirected more than 20 times"),
        (base + "/short.bin", {}, [], None, f"the body ended after {SHORT_SENT} of {SHORT_ANNOUNCED} bytes"),
        (base + "/short.bin", {}, ["--keep-partial"], None, f"the body ended after {SHORT_SENT} of {SHORT_ANNOUNCED}"),
        (base + "/file.bin", {"http_proxy": refused.rsplit("/", 1)[0]}, [], None, "the proxy could not be reached"),
        (base + "/file.bin", {}, ["--keep-partial"], limit_file_size, "could not be written"),
    ]
    for i, (url, env, extra, preexec, message) in enumerate(faults):
        path = local(f"fault{i}.bin")
        run = finish(start("get", url, path, *extra, env=env, preexec_fn=preexec))
        what = f"{url} {extra}{' (files limited)' if preexec else ''}"
        check(run.returncode == 1 and run.stderr.startswith(f"quor get: {url}: ") and message in run.stderr,
              f"{what} fails with \"{message}\"", run)
        check(not os.path.exists(path), f"{what}: a failed download never makes its file", run)
        if "--keep-partial" in extra:
            kept = read(path + ".part") if os.path.exists(path + ".part") else b""
            check(len(kept) > 0 and kept == PAYLOAD[:len(kept)] and f"kept as {path}.part" in run.stderr,
                  f"{what}: --keep-partial keeps what arrived as FILE.part", run)
        else:
            check(not os.path.exists(path + ".part"), f"{what}: a failed download leaves no file", run)
    # Without the environment's proxy, the same download goes straight through.
    path = local("direct.bin")
    run = finish(start("get", base + "/file.bin", path, "--no-proxy", "-q",
                       env={"http_proxy": refused.rsplit("/", 1)[0]}))
    check(run.returncode == 0 and read(path) == PAYLOAD, "--no-proxy goes past the environment's proxy", run)


def continue_checks(base, local):
    """-C continues FILE.part, else FILE, asking for the rest with a range: the
    result is the exact file; a failed continuation loses nothing."""
    # Cut at random points, kept, then continued.
    for i, at in enumerate(sorted(random.Random().sample(range(1, len(PAYLOAD)), 3))):
        path = local(f"cut{i}.bin")
        run = quor_get(base + f"/cut.bin?at={at}", path, "--keep-partial", "-q")
        check(run.returncode == 1 and read(path + ".part") == PAYLOAD[:at],
              f"a download cut at {at} keeps its first {at} bytes", run)
        run = quor_get(base + f"/file.bin?tag=cut{i}", path, "-C")
        check(run.returncode == 0 and read(path) == PAYLOAD and not os.path.exists(path + ".part"),
              f"-C after a cut at {at} gives the exact file", run)
        check(requests.get(f"cut{i}", ("", "", None))[2] == f"bytes={at}-", f"-C asks for the rest from {at}")
        check(f"{len(PAYLOAD) - at} of them new" in run.stdout, "-C says how much was new", run)

    half = len(PAYLOAD) // 2
    # (what, FILE before, FILE.part before, path, exit, FILE after, FILE.part after, message)
    cases = [
        ("a complete FILE", PAYLOAD, None, "/file.bin", 0, PAYLOAD, None, "already complete"),
        ("a complete FILE.part", None, PAYLOAD, "/file.bin", 0, PAYLOAD, None, "already complete"),
        ("half of FILE", PAYLOAD[:half], None, "/file.bin", 0, PAYLOAD, None, "of them new"),
        ("FILE.part beside an older FILE", b"old", PAYLOAD[:half], "/file.bin", 0, PAYLOAD, None, "of them new"),
        ("nothing yet", None, None, "/file.bin", 0, PAYLOAD, None, "600000 bytes"),
        ("a server without ranges", PAYLOAD[:half], None, "/norange.bin", 0, PAYLOAD, None, "sent again"),
        ("half of FILE, a 404", PAYLOAD[:half], None, "/status/404", 1, PAYLOAD[:half], None, "left as it was"),
        ("half of FILE, sent again and cut", PAYLOAD[:half], None, "/cut.bin?at=1000", 1, PAYLOAD[:half], None,
         "left as it was"),
        ("FILE.part, a 404", None, PAYLOAD[:half], "/status/404", 1, None, PAYLOAD[:half], "kept as"),
        ("FILE.part, a wrong range", None, PAYLOAD[:half], "/badrange.bin", 1, None, PAYLOAD[:half],
         "does not continue the local file"),
        ("half of FILE, a wrong range", PAYLOAD[:half], None, "/badrange.bin", 1, PAYLOAD[:half], None,
         "left as it was"),
    ]
    for i, (what, file_before, part_before, url, status, file_after, part_after, message) in enumerate(cases):
        path = local(f"continued{i}.bin")
        for name, content in ((path, file_before), (path + ".part", part_before)):
            if content is not None:
                with open(name, "wb") as f:
                    f.write(content)
        run = quor_get(base + url, path, "--continue")
        check(run.returncode == status and message in run.stdout + run.stderr, f"-C on {what}: exit {status}", run)
        for name, content in ((path, file_after), (path + ".part", part_after)):
            check((read(name) if os.path.exists(name) else None) == content, f"-C on {what}: {name} as expected", run)


def stop_checks(base, local):
    """Ctrl-C, SIGTERM and SIGHUP stop the download in every state, with
    128 + the signal; a second signal changes nothing; the partial file goes
    unless --keep-partial."""
    stops = [
        # (signals, path, extra, what must have happened first)
        ([signal.SIGINT], "/endless.bin", [], "body"),
        ([signal.SIGINT], "/endless.bin", ["--keep-partial"], "body"),
        ([signal.SIGTERM], "/stall-body.bin", [], "body"),
        ([signal.SIGHUP], "/stall-body.bin", ["--keep-partial"], "body"),
        ([signal.SIGTERM, signal.SIGINT], "/stall-body.bin", [], "body"),
        ([signal.SIGINT, signal.SIGINT], "/stall-head.bin", [], "request"),
    ]
    for i, (signals, url, extra, state) in enumerate(stops):
        path, tag = local(f"stopped{i}.bin"), f"stop{i}"
        process = start("get", f"{base}{url}?tag={tag}", path, *extra)
        if state == "body":
            ready = wait_until(lambda: os.path.exists(path + ".part") and os.path.getsize(path + ".part") > 0)
        else:
            ready = wait_until(lambda: tag in requests)
        what = f"{[s.name for s in signals]} during {url} {extra}"
        check(ready, f"{what}: the download is under way")
        for sig in signals:
            # Each once the one before has been delivered: two pending at once
            # would be delivered lowest number first, or merged into one.
            check(wait_until(lambda: signals_pending(process.pid) == 0), f"{what}: the signal is delivered")
            process.send_signal(sig)
        # Generous: a stop that waited for the client's time-out would take 60 s.
        run = finish(process, timeout=10)
        first = signals[0]
        check(run.returncode == 128 + first and f"stopped by {first.name}" in run.stderr,
              f"{what}: exit {128 + first}", run)
        keep = "--keep-partial" in extra and state == "body"
        check(os.path.exists(path + ".part") == keep and not os.path.exists(path),
              f"{what}: the partial file is {'kept' if keep else 'removed'}", run)
        if keep:
            check(f"kept as {path}.part" in run.stderr, f"{what}: it says what it kept", run)


def terminal_check(base, local):
    """On a terminal the progress bar is redrawn in place, with the rate and the
    time left."""
    leader, follower = os.openpty()
    process = start("get", base + "/slow.bin", local("terminal.bin"), stderr=follower)
    os.close(follower)
    drawn = b""
    while True:
        try:
            piece = os.read(leader, 4096)
        except OSError:  # the terminal's last holder has gone
            break
        if not piece:
            break
        drawn += piece
    os.close(leader)
    run = finish(process)
    text = drawn.decode(errors="replace")
    check(run.returncode == 0 and "\r" in text and "/s" in text and " left" in text,
          "on a terminal the bar is redrawn with the rate and the time left", run)


def nginx_resume_checks(work):
    """Against a real web server, nginx on loopback (started as the benchmark
    starts it): a file cut at random points and continued with -C is the exact
    file, and -C on a whole file changes nothing. Skipped, and said so, where
    nginx is missing (.ci/install-deps.sh tests installs it)."""
    nginx = shutil.which("nginx") or ("/usr/sbin/nginx" if os.access("/usr/sbin/nginx", os.X_OK) else None)
    if nginx is None:
        print("note: nginx is missing: the resume checks against it are skipped")
        return
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
    import get_vs_curl  # noqa: E402 (the benchmark's own way of starting nginx)
    folder = os.path.join(work, "nginx")
    os.makedirs(os.path.join(folder, "www"))
    body = bytes(random.Random(17).getrandbits(8) for _ in range(300_000))
    with open(os.path.join(folder, "www", "file.bin"), "wb") as f:
        f.write(body)
    started = get_vs_curl.start_nginx(nginx, folder)
    if started is None:
        check(False, "nginx starts")
        return
    server, port = started
    try:
        url = f"http://127.0.0.1:{port}/file.bin"
        cuts = [1, len(body) - 1] + random.Random(2026).sample(range(2, len(body) - 1), 3)
        for cut in cuts:
            path = os.path.join(work, f"nginx{cut}.bin")
            with open(path + ".part", "wb") as f:
                f.write(body[:cut])
            run = quor_get(url, path, "-C")
            check(run.returncode == 0 and read(path) == body and not os.path.exists(path + ".part"),
                  f"nginx: a file cut at {cut} and continued is the exact file", run)
        run = quor_get(url, os.path.join(work, f"nginx{cuts[0]}.bin"), "-C")
        check(run.returncode == 0 and read(os.path.join(work, f"nginx{cuts[0]}.bin")) == body,
              "nginx: continuing a whole file keeps it as it is", run)
    finally:
        get_vs_curl.stop(server)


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
        check(run.returncode == 1 and "file.bin: exists: give --force" in run.stderr
              and read(local("file.bin")) == b"x" * (len(PAYLOAD) + 5000), "an existing file needs --force", run)
        run = quor_get(base + "/file.bin?tag=whole", local("file.bin"), "--force")
        check(run.returncode == 0 and read(local("file.bin")) == PAYLOAD, "a whole file arrives as it is", run)
        check(not os.path.exists(local("file.bin.part")), "the temporary file is renamed into place", run)
        check(re.fullmatch(re.escape(local("file.bin")) + r": 600000 bytes in \d+\.\d s \(.+/s\)\n", run.stdout),
              "a download ends with its size, time and rate", run)
        run = quor_get(base + "/file.bin", local("paced.bin"), "--paced", "-q")
        check(run.returncode == 0 and read(local("paced.bin")) == PAYLOAD, "--paced downloads the whole file", run)
        check(requests.get("whole", ("", "", None))[1].startswith("quor"), "the default agent name is the tool's")

        # A body without a length is whole when the connection ends it.
        run = quor_get(base + "/nolength.bin?tag=agent", local("nolength.bin"), "--agent", "get-test/1.0", "--quiet")
        check(run.returncode == 0 and read(local("nolength.bin")) == PAYLOAD, "a body without a length arrives", run)
        check(requests.get("agent", ("", "", None))[1] == "get-test/1.0", "--agent names the agent")
        check(run.stdout == "" and run.stderr == "", "--quiet prints nothing on success", run)

        # Through a proxy: the request goes to the proxy in absolute form. The
        # URL's host (127.0.0.2) has no server: reaching it directly would fail.
        run = quor_get("http://127.0.0.2:9/file.bin?tag=proxied", local("proxied.bin"), "--proxy",
                       f"127.0.0.1:{server.server_address[1]}", "-q")
        check(run.returncode == 0 and read(local("proxied.bin")) == PAYLOAD, "a download goes through --proxy", run)
        check(requests.get("proxied", ("", "", None))[0].startswith("http://127.0.0.2:9/"),
              "the proxy is asked for the absolute URL")
        run = quor_get(base + "/file.bin", local("bypassed.bin"), "--proxy", f"127.0.0.1:{refused_port()}",
                       "--bypass", "127.0.0.1", "-q")
        check(run.returncode == 0 and read(local("bypassed.bin")) == PAYLOAD, "--bypass hosts go direct", run)

        # The URL's bound at its exact edge: 2047 bytes are downloaded, 2048 refused.
        for length, status in ((2047, 0), (2048, 2)):
            url = base + "/file.bin?tag=edge&pad="
            url += "x" * (length - len(url))
            run = quor_get(url, local(f"edge{length}.bin"), "-q")
            check(run.returncode == status and (status != 0 or read(local(f"edge{length}.bin")) == PAYLOAD)
                  and (status == 0 or "at most 2047" in run.stderr), f"a URL of {length} bytes exits {status}", run)

        fault_checks(base, local)
        continue_checks(base, local)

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
            ([base + "/file.bin", local("u.bin"), "--no-proxy", "--proxy", "h:1"], 2, "excludes"),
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

        stop_checks(base, local)
        terminal_check(base, local)
        nginx_resume_checks(work)

        run = finish(slow, 120)
        err = run.stderr
        check(run.returncode == 0 and read(local("slow.bin")) == PAYLOAD[:SLOW_PIECES * SLOW_PIECE],
              "a slow download arrives whole", run)
        lines = err.splitlines()
        check(len(lines) >= 1 and all(re.fullmatch(r"quor get: \d+ of 70000 bytes \(\d+%\), .*", l) for l in lines),
              "off a terminal, progress comes as plain lines", run)
        check("\r" not in err, "off a terminal, no line is redrawn", run)
        check(any(l.endswith(" left") for l in lines), "a progress line gives the time left", run)

    released.set()
    server.shutdown()
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    print("quor get: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

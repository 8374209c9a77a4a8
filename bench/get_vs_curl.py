#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""get_vs_curl.py PATH/TO/quor [--mib N] [--runs N]: quor get at full speed
(its default) against curl -o, both downloading the same sparse file of N MiB
(1024 unless given) from nginx, which this script starts on loopback on a free
port with a configuration of its own in a temporary folder (no root needed).
After one download that is not counted, the two clients take turns, N runs
each (3 unless given); the best time of each is compared, as curl time / quor
time (1 or more: quor is as fast), and so are the medians; the peak resident
memory of quor get over its runs is given in MiB (as GNU time measures it).

With QUOR_BENCH_RESULTS naming a file, the figures are appended to it as the
benchmark programs append theirs (bench/ratio_reporter.h). Without nginx,
curl or GNU time it says so and exits 0 (.ci/install-deps.sh bench installs
them). Exits 1 when a download fails or nginx does not start."""
import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAM = "get_vs_curl"
START_SECONDS = 10  # for nginx to listen
RUN_SECONDS = 600  # for one download; a 1 GiB file takes seconds on loopback

# The requests go to loopback directly: no proxy of the machine's stands between.
ENVIRONMENT = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}


def say(text):
    print(f"{PROGRAM}: {text}", flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def nginx_config(folder, port):
    """A server of static files from folder/www on 127.0.0.1:port, in one
    process that stays in the foreground, with every file it writes in folder."""
    temp = {name: os.path.join(folder, name) for name in ("client", "proxy", "fastcgi", "uwsgi", "scgi")}
    return f"""daemon off;
master_process off;
worker_processes 1;
pid {folder}/nginx.pid;
error_log {folder}/error.log warn;
events {{ worker_connections 64; }}
http {{
    access_log off;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path {temp["client"]};
    proxy_temp_path {temp["proxy"]};
    fastcgi_temp_path {temp["fastcgi"]};
    uwsgi_temp_path {temp["uwsgi"]};
    scgi_temp_path {temp["scgi"]};
    types {{ }}
    default_type application/octet-stream;
    server {{
        listen 127.0.0.1:{port};
        root {folder}/www;
    }}
}}
"""


def start_nginx(nginx, folder):
    """nginx serving folder/www; (process, port), or None with the reason said."""
    for _ in range(3):  # a port found free may be taken before nginx binds it
        port = free_port()
        config = os.path.join(folder, "nginx.conf")
        with open(config, "w") as f:
            f.write(nginx_config(folder, port))
        server = subprocess.Popen([nginx, "-p", folder, "-e", os.path.join(folder, "error.log"), "-c", config],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline and server.poll() is None and not listening(port):
            time.sleep(0.05)
        if server.poll() is None and listening(port):
            return server, port
        stop(server)
    with open(os.path.join(folder, "error.log"), errors="replace") as log:
        say("nginx did not start: " + (log.read().strip().splitlines() or ["no reason logged"])[-1])
    return None


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def timed(time_program, args, output, size, folder):
    """Runs one download: (seconds, peak resident KiB), or None with the reason said.
    The peak is measured by GNU time, whose own few hundred KiB are all a child
    inherits: a child of this script would start its count at the script's own
    peak, which the kernel carries across exec."""
    peak_file = os.path.join(folder, "peak.txt")
    started = time.monotonic()
    try:
        run = subprocess.run([time_program, "-f", "%M", "-o", peak_file, *args], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=ENVIRONMENT, timeout=RUN_SECONDS)
        status, error = run.returncode, run.stderr.decode(errors="replace").strip()
    except subprocess.TimeoutExpired:
        status, error = -1, f"it did not end in {RUN_SECONDS} s"
    seconds = time.monotonic() - started
    got = os.path.getsize(output) if os.path.exists(output) else -1
    if os.path.exists(output):
        os.remove(output)
    if status != 0 or got != size:
        say(f"{os.path.basename(args[0])} failed (exit {status}, {got} of {size} bytes): {error}")
        return None
    with open(peak_file) as f:
        return seconds, int(f.read().split()[-1])  # KiB


def record(case, value, unit):
    results = os.environ.get("QUOR_BENCH_RESULTS")
    if results:
        with open(results, "a") as f:
            f.write(f"{PROGRAM}\t{case}\t{value:.6g}\t{unit}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("quor")
    parser.add_argument("--mib", type=int, default=1024, help="the file's size in MiB (1 to 2047)")
    parser.add_argument("--runs", type=int, default=3, help="downloads by each client")
    options = parser.parse_args()
    if not 1 <= options.mib <= 2047 or options.runs < 1:
        parser.error("--mib takes 1 to 2047 (a file stream holds less than 2 GiB), --runs 1 or more")
    nginx = shutil.which("nginx") or ("/usr/sbin/nginx" if os.access("/usr/sbin/nginx", os.X_OK) else None)
    curl = shutil.which("curl")
    time_program = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None
    missing = [name for name, path in (("nginx", nginx), ("curl", curl), ("GNU time", time_program)) if path is None]
    if missing:
        say(f"{' and '.join(missing)} not installed (.ci/install-deps.sh bench installs them): skipped")
        return 0
    size = options.mib << 20
    with tempfile.TemporaryDirectory(prefix="quor-get-vs-curl.") as folder:
        os.mkdir(os.path.join(folder, "www"))
        with open(os.path.join(folder, "www", "big.bin"), "wb") as f:
            f.truncate(size)  # sparse: nginx reads zeros that take no disk
        started = start_nginx(nginx, folder)
        if started is None:
            return 1
        server, port = started
        url = f"http://127.0.0.1:{port}/big.bin"
        output = os.path.join(folder, "out.bin")
        clients = {
            "quor": [options.quor, "get", "--quiet", url, output],
            "curl": [curl, "--silent", "--show-error", "--fail", "--noproxy", "*", "-o", output, url],
        }
        figures = {name: [] for name in clients}
        try:
            # The first download after nginx starts is slow whoever makes it:
            # one that is not counted keeps that from the first client's figure.
            if timed(time_program, clients["curl"], output, size, folder) is None:
                return 1
            for run in range(options.runs):
                # Taking turns, and starting with each in turn, keeps a drifting
                # machine from favouring one of them.
                for name in (("quor", "curl") if run % 2 == 0 else ("curl", "quor")):
                    figure = timed(time_program, clients[name], output, size, folder)
                    if figure is None:
                        return 1
                    figures[name].append(figure)
        finally:
            stop(server)

    best = {name: min(seconds for seconds, _ in runs) for name, runs in figures.items()}
    median = {name: statistics.median(seconds for seconds, _ in runs) for name, runs in figures.items()}
    peak_mib = max(kib for _, kib in figures["quor"]) / 1024
    print(f"== quor get (full speed) against curl -o: {options.mib} MiB from nginx on loopback, "
          f"{options.runs} runs each, taking turns")
    for name, runs in figures.items():
        times = "  ".join(f"{seconds:.2f}" for seconds, _ in runs)
        rate = size / best[name] / (1 << 20)
        print(f"  {name:5} best {best[name]:7.2f} s ({rate:6.0f} MiB/s)   runs: {times} s   "
              f"peak memory {max(kib for _, kib in runs) / 1024:.1f} MiB")
    ratio = best["curl"] / best["quor"]
    typical = median["curl"] / median["quor"]
    print(f"  curl/quor time ratio {ratio:.2f} (best of each), {typical:.2f} (median of each); "
          f"peak memory of quor get {peak_mib:.1f} MiB")
    record("full speed, curl time / quor time", ratio, "curl/quor")
    record("full speed, curl time / quor time (medians)", typical, "curl/quor")
    record("full speed, peak memory of quor get", peak_mib, "MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())

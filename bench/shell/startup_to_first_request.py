#!/usr/bin/env python3
"""Start-up to the first content request.

Starts the real browser several times with a page on a loopback server given on
the command line, each time with a fresh profile on a private virtual display,
and measures from the start of the process to the moment the server receives
the page's request. Prints every run and the median of the warm runs (the first
run fills the system's caches and is reported apart).

    bench/shell/startup_to_first_request.py [--runs N] [--binary build/src/app/velmorin]

To compare with another browser, point --binary at it and give it the run's
fresh profile folder with --arg, where "{profile}" stands for the folder:

    bench/shell/startup_to_first_request.py --binary /usr/bin/epiphany --arg=--profile={profile}

Run it inside `dbus-run-session --` as the tests do; it needs Xvfb.
"""

import argparse
import contextlib
import http.server
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PAGE = b"<!doctype html><html><head><title>Bench</title></head><body>bench</body></html>"


class PageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    page = PAGE  # what /page answers

    def __init__(self):
        self.arrivals = []
        self.arrived = threading.Condition()
        super().__init__(("127.0.0.1", 0), PageHandler)


class PageHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/page"):
            with self.server.arrived:
                self.server.arrivals.append((self.path, time.monotonic()))
                self.server.arrived.notify_all()
            body = self.server.page
            self.send_response(200)
        else:
            body = b"not found"
            self.send_response(404)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1400x900x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 10
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], 0.5)
        if ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.strip():
        xvfb.kill()
        sys.exit("Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def stop(process):
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(timeout=5)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


def one_run(binary, extra_args, display, server, run, limit, home):
    path = "/page?run=%d" % run
    url = "http://127.0.0.1:%d%s" % (server.server_address[1], path)
    with contextlib.ExitStack() as cleanup:
        if home is None:
            home = cleanup.enter_context(tempfile.TemporaryDirectory(prefix="velmorin-bench-"))
        env = dict(os.environ, DISPLAY=display, LOCALAPPDATA=home, GSK_RENDERER="cairo",
                   WEBKIT_DISABLE_COMPOSITING_MODE="1")
        started = time.monotonic()
        command = [binary] + [arg.replace("{profile}", home) for arg in extra_args] + [url]
        browser = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        try:
            with server.arrived:
                ok = server.arrived.wait_for(lambda: any(p == path for p, _ in server.arrivals), timeout=limit)
            if not ok:
                return None
            arrived = next(t for p, t in server.arrivals if p == path)
            return arrived - started
        finally:
            stop(browser)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=8, help="runs in all, the first one cold (default 8)")
    parser.add_argument("--binary", default=os.path.join("build", "src", "app", "velmorin"))
    parser.add_argument("--arg", action="append", default=[],
                        help='an argument put before the address; "{profile}" becomes the run\'s profile folder')
    parser.add_argument("--keep-profile", action="store_true",
                        help="one profile for all runs, made by the first, instead of a fresh one each run")
    parser.add_argument("--limit", type=float, default=60, help="seconds to wait for one request")
    args = parser.parse_args()
    if not os.access(args.binary, os.X_OK):
        sys.exit("no browser program at %s (build it first)" % args.binary)

    server = PageServer()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    xvfb, display = start_display()
    times = []
    kept = tempfile.TemporaryDirectory(prefix="velmorin-bench-") if args.keep_profile else None
    try:
        for run in range(args.runs):
            elapsed = one_run(args.binary, args.arg, display, server, run, args.limit, kept and kept.name)
            label = "cold" if run == 0 else "warm"
            if elapsed is None:
                print("run %d (%s): no request within %.0f s" % (run + 1, label, args.limit))
                continue
            print("run %d (%s): %.3f s" % (run + 1, label, elapsed))
            if run > 0:
                times.append(elapsed)
    finally:
        stop(xvfb)
        server.shutdown()
        if kept:
            kept.cleanup()
    if not times:
        sys.exit("no warm run reached the server")
    print("median of %d warm runs: %.3f s (min %.3f s, max %.3f s)"
          % (len(times), statistics.median(times), min(times), max(times)))


if __name__ == "__main__":
    main()

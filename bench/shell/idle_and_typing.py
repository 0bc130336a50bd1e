#!/usr/bin/env python3
"""What a loaded page costs while nothing happens, and how fast typing shows.

Starts the real browser with a page on a loopback server, on a private virtual
display with a fresh profile, the way a user starts it (no renderer variables
unless --env adds them). Once the page is drawn and has settled:

- idle CPU: the CPU-seconds (user + system, from /proc/<pid>/stat) that the
  browser's whole process tree uses in --idle seconds, with the share of each
  process. CPU-seconds hardly depend on what else the machine is doing, unlike
  wall-clock shares;
- typing latency: the page's text field is clicked, then for each of --keys
  key presses the time from `xdotool key` returning to the field's pixels on
  the screen changing.

    bench/shell/idle_and_typing.py [--runs 3] [--binary build/src/app/velmorin]

To compare with another browser, point --binary at it; "{profile}" in an --arg
becomes the run's profile folder, and --env sets a variable for it:

    bench/shell/idle_and_typing.py --binary /usr/bin/epiphany --arg=--profile={profile}

Run it inside `dbus-run-session --` as the tests do; it needs Xvfb and xdotool.
"""

import argparse
import contextlib
import ctypes
import ctypes.util
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from startup_to_first_request import PageServer, start_display, stop

# An orange page with one large white text field in the middle; the caret is
# transparent so that its blinking does not count as a change.
PAGE = (b"<!doctype html><html><head><title>Bench</title><style>"
        b"html,body{margin:0;height:100%;background:#ff7a00}"
        b"body{display:grid;place-items:center}"
        b"input{width:640px;height:96px;font:48px monospace;border:0;outline:0;padding:0 16px;"
        b"background:#fff;color:#000;caret-color:transparent}"
        b"</style></head><body><input id=field autocomplete=off></body></html>")
PAGE_COLOR = (0xff, 0x7a, 0x00)
FIELD_SIZE = (640, 96)
SCREEN = (1400, 900)

PageServer.page = PAGE


class Screen:
    """Reads the pixels of an X display through Xlib."""

    ZPIXMAP = 2
    ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                    ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int)]

    def __init__(self, name):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(Screen.XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(name.encode())
        if not self.display:
            sys.exit("cannot open display %s" % name)
        self.root = self.x11.XDefaultRootWindow(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def grab(self, x, y, width, height):
        """The rectangle's pixels as bytes, 4 per pixel (B, G, R, x)."""
        image = self.x11.XGetImage(self.display, self.root, x, y, width, height, Screen.ALL_PLANES,
                                   Screen.ZPIXMAP)
        if not image:
            return b""
        size = image.contents.bytes_per_line * height
        data = ctypes.string_at(image.contents.data, size)
        # XDestroyImage is a macro over the image's own destructor; freeing
        # the data and the record does the same for a ZPixmap from XGetImage.
        self.x11.XFree(ctypes.cast(image.contents.data, ctypes.c_void_p))
        self.x11.XFree(ctypes.cast(image, ctypes.c_void_p))
        return data

    def find_field(self):
        """The top-left corner of the white field on the orange page, if drawn."""
        width, height = SCREEN
        data = self.grab(0, 0, width, height)
        if not data:
            return None

        def rgb(x, y):
            i = (y * width + x) * 4
            return data[i + 2], data[i + 1], data[i]

        def near(color, target):
            return all(abs(a - b) <= 8 for a, b in zip(color, target))

        for y in range(0, height, 4):
            for x in range(0, width - FIELD_SIZE[0], 4):
                if near(rgb(x, y), PAGE_COLOR) and near(rgb(x + 8, y), (255, 255, 255)):
                    left = x + 1
                    while not near(rgb(left, y), (255, 255, 255)):
                        left += 1
                    top = y
                    while top > 0 and near(rgb(left + 4, top - 1), (255, 255, 255)):
                        top -= 1
                    if near(rgb(left + FIELD_SIZE[0] // 2, top + FIELD_SIZE[1] // 2), (255, 255, 255)):
                        return left, top
        return None


def descendants(root_pid):
    """The process and all its descendants: pid -> (name, CPU clock ticks)."""
    parents = {}
    stats = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text[text.rindex(")") + 2:].split()
        pid = int(entry)
        parents[pid] = int(fields[1])
        stats[pid] = (name, int(fields[11]) + int(fields[12]))  # utime + stime
    tree = {root_pid}
    grew = True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in tree and pid not in tree:
                tree.add(pid)
                grew = True
    return {pid: stats[pid] for pid in tree if pid in stats}


def idle_cpu(root_pid, seconds):
    """CPU-seconds of the tree over `seconds`, in all and per process."""
    ticks = os.sysconf("SC_CLK_TCK")
    before = descendants(root_pid)
    time.sleep(seconds)
    after = descendants(root_pid)
    per_process = []
    for pid, (name, used) in after.items():
        spent = (used - before.get(pid, (name, 0))[1]) / ticks
        per_process.append((spent, "%s[%d]" % (name, pid)))
    per_process.sort(reverse=True)
    return sum(spent for spent, _ in per_process), per_process


def typing_latencies(screen, display, field, keys, limit):
    x, y = field
    width, height = FIELD_SIZE
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"],
                   env=env, check=True)
    time.sleep(1.0)  # the focus ring and the click's own repaint settle
    latencies = []
    for n in range(keys):
        before = screen.grab(x, y, width, height)
        subprocess.run(["xdotool", "key", "a" if n % 2 == 0 else "BackSpace"], env=env, check=True)
        sent = time.monotonic()
        while time.monotonic() - sent < limit:
            if screen.grab(x, y, width, height) != before:
                latencies.append(time.monotonic() - sent)
                break
        time.sleep(0.3)
    return latencies


def one_run(args, display, screen, server, run):
    url = "http://127.0.0.1:%d/page?run=%d" % (server.server_address[1], run)
    with contextlib.ExitStack() as cleanup:
        home = cleanup.enter_context(tempfile.TemporaryDirectory(prefix="velmorin-bench-"))
        env = {k: v for k, v in os.environ.items() if k not in ("GSK_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE")}
        env.update(DISPLAY=display, LOCALAPPDATA=home)
        env.update(item.split("=", 1) for item in args.env)
        command = [args.binary] + [arg.replace("{profile}", home) for arg in args.arg] + [url]
        browser = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        cleanup.callback(stop, browser)
        deadline = time.monotonic() + args.limit
        field = None
        while field is None and time.monotonic() < deadline:
            time.sleep(0.2)
            field = screen.find_field()
        if field is None:
            print("run %d: the page was not drawn within %.0f s" % (run + 1, args.limit))
            return None
        time.sleep(args.settle)
        cpu, per_process = idle_cpu(browser.pid, args.idle)
        latencies = typing_latencies(screen, display, field, args.keys, args.limit)
        busiest = ", ".join("%s %.2f" % (name, spent) for spent, name in per_process[:4])
        print("run %d: idle %.2f CPU-s in %.0f s (%s); typing median %.3f s over %d of %d keys"
              % (run + 1, cpu, args.idle, busiest,
                 statistics.median(latencies) if latencies else float("nan"), len(latencies), args.keys))
        return cpu, latencies


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3, help="browser starts (default 3)")
    parser.add_argument("--binary", default=os.path.join("build", "src", "app", "velmorin"))
    parser.add_argument("--arg", action="append", default=[],
                        help='an argument put before the address; "{profile}" becomes the run\'s profile folder')
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE set for the browser")
    parser.add_argument("--idle", type=float, default=10, help="seconds of idle measured (default 10)")
    parser.add_argument("--settle", type=float, default=3, help="seconds waited after the page is drawn")
    parser.add_argument("--keys", type=int, default=20, help="key presses timed per run (default 20)")
    parser.add_argument("--limit", type=float, default=60, help="seconds to wait for the page or a key")
    args = parser.parse_args()
    if not os.access(args.binary, os.X_OK):
        sys.exit("no browser program at %s (build it first)" % args.binary)

    server = PageServer()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    xvfb, display = start_display()
    screen = Screen(display)
    results = []
    try:
        for run in range(args.runs):
            result = one_run(args, display, screen, server, run)
            if result:
                results.append(result)
    finally:
        screen.close()
        stop(xvfb)
        server.shutdown()
    if not results:
        sys.exit("the page was never drawn")
    cpus = [cpu for cpu, _ in results]
    latencies = [latency for _, run in results for latency in run]
    print("idle CPU-seconds in %.0f s, median of %d runs: %.3f (min %.3f, max %.3f)"
          % (args.idle, len(cpus), statistics.median(cpus), min(cpus), max(cpus)))
    if latencies:
        print("typing latency, median of %d keys: %.3f s (min %.3f s, max %.3f s)"
              % (len(latencies), statistics.median(latencies), min(latencies), max(latencies)))


if __name__ == "__main__":
    main()

"""What the browser benchmarks share: a loopback page server, a private virtual
display and a reader of its pixels, the common arguments, and starting the
browser the way a user does (fresh profile, no renderer variables unless
--env adds them)."""

import argparse
import contextlib
import ctypes
import ctypes.util
import http.server
import os
import select
import signal
import subprocess
import sys
import tempfile
import threading
import time

SCREEN = (1400, 900)

# Variables the test suite sets to spare memory; a user has none of them.
RENDERER_VARIABLES = ("GSK_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE")


class PageServer(http.server.ThreadingHTTPServer):
    """Answers /page... with `page` and keeps when each such request arrived;
    answers the paths of `files` (path: bytes) with their bytes."""

    daemon_threads = True

    def __init__(self, page, files=None):
        self.page = page
        self.files = files or {}
        self.arrivals = []
        self.arrived = threading.Condition()
        super().__init__(("127.0.0.1", 0), PageHandler)

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server_address[1], path)

    def wait_for(self, path, limit):
        """When `path` was first requested, or None if not within `limit` seconds."""
        with self.arrived:
            self.arrived.wait_for(lambda: any(p == path for p, _ in self.arrivals), timeout=limit)
            return next((t for p, t in self.arrivals if p == path), None)


class PageHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/page"):
            with self.server.arrived:
                self.server.arrivals.append((self.path, time.monotonic()))
                self.server.arrived.notify_all()
            body = self.server.page
            self.send_response(200)
        elif self.path in self.server.files:
            body = self.server.files[self.path]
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
    """An Xvfb of our own: (process, ":N")."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp"],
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
    """Ends a process started in a session of its own, with all its children."""
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(timeout=5)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


@contextlib.contextmanager
def page_and_display(page):
    """A running page server and a private display, for the whole benchmark."""
    server = PageServer(page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    xvfb, display = start_display()
    try:
        yield server, display
    finally:
        stop(xvfb)
        server.shutdown()


class Screen:
    """Reads rectangles of an X display's root window through Xlib, as bytes
    with 4 per pixel (B, G, R, x)."""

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
        """The rectangle's pixels; empty when the display would not give them."""
        image = self.x11.XGetImage(self.display, self.root, x, y, width, height, Screen.ALL_PLANES,
                                   Screen.ZPIXMAP)
        if not image:
            return b""
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * height)
        # XDestroyImage is a macro over the image's own destructor; freeing
        # the data and the record does the same for a ZPixmap from XGetImage.
        self.x11.XFree(ctypes.cast(image.contents.data, ctypes.c_void_p))
        self.x11.XFree(ctypes.cast(image, ctypes.c_void_p))
        return data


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


def near(color, target, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(color, target))


def share_of_color(bgrx, color, step=1, tolerance=12):
    """Share of the pixels (every step-th one) of a grab within a tolerance of a colour."""
    red, green, blue = color
    indexes = range(0, len(bgrx), 4 * step)
    hits = sum(1 for i in indexes if abs(bgrx[i + 2] - red) <= tolerance and abs(bgrx[i + 1] - green) <= tolerance
               and abs(bgrx[i] - blue) <= tolerance)
    return hits / len(indexes) if indexes else 0


def argument_parser(description, runs):
    """The arguments every browser benchmark takes."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=runs, help="browser starts (default %d)" % runs)
    parser.add_argument("--binary", default=os.path.join("build", "src", "app", "velmorin"))
    parser.add_argument("--arg", action="append", default=[],
                        help='an argument put before the address; "{profile}" becomes the run\'s profile folder')
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE set for the browser")
    parser.add_argument("--limit", type=float, default=60, help="seconds to wait for one moment of a run")
    return parser


def parse_arguments(parser):
    args = parser.parse_args()
    if not os.access(args.binary, os.X_OK):
        sys.exit("no browser program at %s (build it first)" % args.binary)
    for item in args.env:
        if "=" not in item:
            sys.exit("--env takes NAME=VALUE, not %s" % item)
    return args


def start_browser(args, display, home, url):
    """The browser on `url`, in a session of its own (so stop() ends its whole
    tree), with the run's profile folder and no renderer variables but --env's."""
    env = {k: v for k, v in os.environ.items() if k not in RENDERER_VARIABLES}
    env.update(DISPLAY=display, LOCALAPPDATA=home)
    env.update(item.split("=", 1) for item in args.env)
    command = [args.binary] + [arg.replace("{profile}", home) for arg in args.arg] + [url]
    return subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)


def fresh_profile(cleanup):
    """A temporary profile folder removed with the ExitStack `cleanup`."""
    return cleanup.enter_context(tempfile.TemporaryDirectory(prefix="velmorin-bench-"))

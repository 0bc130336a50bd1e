#!/usr/bin/env python3
"""How fast a new tab shows in the chrome, and what 1, 5 and 10 tabs cost.

Starts the real browser with a page on a loopback server, on a private virtual
display with a fresh profile, and once the page is drawn:

- new tab: the time from the request for a new tab (a real click on the
  chrome's new-tab button, or the new-tab keys for a browser driven by keys)
  to the first change of the window's chrome on the screen; the tab is then
  closed again (its close cross, or the close-tab keys) and the next one timed;
- memory: the proportional set size (PSS, from /proc/<pid>/smaps_rollup) of the
  browser's whole process tree with 1, 5 and 10 tabs of the same page, each
  opened as a person does: a new tab, the address typed, Enter.

Where Velmorin's buttons and address field sit is read from its chrome page
(the chrome_layout_probe program built beside the browser). GNOME Web, for
comparison in the same run, is driven by keys (Ctrl+T, Ctrl+W); the runs of
the configurations take turns:

    bench/shell/tabs_and_memory.py [--runs 3] [--also-unsandboxed] [--gnome-web /usr/bin/epiphany]
                                   [--block-lists DIR]

With --block-lists, Velmorin fetches its tracker and ad lists (DIR's
easyprivacy.txt and easylist.txt) from the loopback server at start, as it
fetches the real ones from their host, and blocks with them as a user's
browser does; without, it has only its short built-in list.

Every browser gets the same renderer variables as the tests (cairo, no
compositing). Run it inside `dbus-run-session --` as the tests do; it needs
Xvfb and xdotool.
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

from browser_bench import PageServer, Screen, descendants, start_display, stop

PAGE = (b"<!doctype html><html><head><title>Bench</title></head>"
        b"<body style=\"margin:0;background:#ff7a00\"><h1>bench</h1></body></html>")
TAB_COUNTS = (1, 5, 10)
CHROME_HEIGHT = 84  # Velmorin's title bar and toolbar; other browsers: the top rows watched


class Window:
    """The browser's top-level window on the display, found by its process."""

    def __init__(self, display, pid, limit):
        self.env = dict(os.environ, DISPLAY=display)
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "."],
                                   env=self.env, capture_output=True, text=True).stdout.split()
            for window in found:
                geometry = self.geometry(window)
                if geometry and geometry[2] >= 400 and geometry[3] >= 300:
                    self.id = window
                    self.x, self.y, self.width, self.height = geometry
                    return
            time.sleep(0.2)
        raise TimeoutError("no window of process %d" % pid)

    def geometry(self, window):
        text = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                              capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in text.split() if "=" in line)
        try:
            return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])
        except (KeyError, ValueError):
            return None

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.env, check=True)

    def click(self, box):
        x, y, width, height = box
        self.xdotool("mousemove", "--sync", str(self.x + x + width // 2), str(self.y + y + height // 2),
                     "click", "1")

    def point_at(self, box):
        x, y, width, height = box
        self.xdotool("mousemove", "--sync", str(self.x + x + width // 2), str(self.y + y + height // 2))


class FakeInput:
    """A press of a mouse button or of keys sent straight through XTest on the
    screen's connection, so that the clock starts when the input leaves (an
    xdotool process takes 30 - 80 ms to start on a busy machine)."""

    def __init__(self, screen):
        self.x11, self.display = screen.x11, screen.display
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]

    def click(self):
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.x11.XFlush(self.display)

    def keys(self, combination):
        """Keys as xdotool names them: "ctrl+t"."""
        names = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}
        codes = [self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(names.get(k, k).encode()))
                 for k in combination.split("+")]
        for code in codes:
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)


class ChromeControls:
    """Velmorin's chrome controls with 1 to 10 tabs, read once from its chrome page."""

    SELECTORS = ("#new-tab", "#url", ".tab.active .close")

    def __init__(self, probe, width, most_tabs):
        text = subprocess.run([probe, str(width), str(most_tabs)] + list(self.SELECTORS), capture_output=True,
                              text=True, timeout=300).stdout
        self.boxes = {}
        for line in text.splitlines():
            count, rest = line.split(" ", 1)
            for name in self.SELECTORS:
                if rest.startswith(name + " "):
                    numbers = rest[len(name) + 1:].split()
                    if len(numbers) == 4:
                        self.boxes[(name, int(count))] = tuple(map(int, numbers))

    def box(self, selector, tabs):
        if (selector, tabs) not in self.boxes:
            sys.exit("the chrome page has no %s with %d tabs" % (selector, tabs))
        return self.boxes[(selector, tabs)]


def tree_pss_kib(root_pid, listing=None):
    """PSS of the process and all its descendants, in KiB, and how many they
    are; each process's name and PSS go to `listing` when one is given."""
    total = 0
    tree = descendants(root_pid)
    for pid in tree:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        if listing is not None:
                            with open("/proc/%d/comm" % pid) as name:
                                listing.append((name.read().strip(), int(line.split()[1]), pid))
                        break
        except OSError:
            pass  # ended meanwhile, or not ours to read
    return total, len(tree)


def print_processes(label, listing):
    print("  %s:" % label)
    for name, kib, pid in sorted(listing, key=lambda item: -item[1]):
        print("    %7.1f MiB  %-20s %d" % (kib / 1024, name, pid))


def settled(screen, region, quiet, limit):
    """The region's pixels once they stayed the same for `quiet` seconds."""
    deadline = time.monotonic() + limit
    last, since = screen.grab(*region), time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.05)
        now = screen.grab(*region)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return last
    return None


def until_changed(screen, region, before, started, limit):
    """Seconds from `started` until the region differs from `before`, or None."""
    while time.monotonic() - started < limit:
        if screen.grab(*region) != before:
            return time.monotonic() - started
    return None


def wait_for_requests(server, count, limit):
    with server.arrived:
        return server.arrived.wait_for(lambda: len(server.arrivals) >= count, timeout=limit)


def time_new_tabs(args, browser, window, screen, fake_input, controls):
    """New-tab latencies: request to the first change of the chrome on screen."""
    chrome = (window.x, window.y, window.width, CHROME_HEIGHT)
    latencies = []
    for _ in range(args.new_tabs):
        # The baseline is taken with the pointer on the page. For a click the
        # pointer moves onto the button just before it: its hover look is
        # drawn inside the button, which is left out of the region watched,
        # and its tooltip has no time to come.
        window.xdotool("mousemove", "--sync", str(window.x + window.width // 2), str(window.y + 400))
        if controls:
            plus = controls.box("#new-tab", 1)
            region = (window.x, window.y, plus[0] - 2, CHROME_HEIGHT)
        else:
            region = chrome
        before = settled(screen, region, 0.5, args.limit)
        if before is None:
            print("  the chrome never stood still; no new tab timed")
            return latencies
        if controls:
            window.point_at(plus)
            started = time.monotonic()
            fake_input.click()
        else:
            started = time.monotonic()
            fake_input.keys(browser.new_tab_key)
        latency = until_changed(screen, region, before, started, args.limit)
        if latency is None:
            print("  no chrome change within %.0f s" % args.limit)
            return latencies
        latencies.append(latency)
        # Close the new tab and let the one-tab chrome come back.
        time.sleep(0.3)
        if controls:
            window.click(controls.box(".tab.active .close", 2))
            window.xdotool("mousemove", str(window.x + window.width // 2), str(window.y + 400))
        else:
            window.xdotool("key", browser.close_tab_key)
        settled(screen, chrome, 0.5, args.limit)
    return latencies


def open_tab_with_page(args, browser, window, screen, controls, tabs_now, url):
    # The chrome settles first, so that every tab is opened from the same look.
    settled(screen, (window.x, window.y, window.width, CHROME_HEIGHT), 0.5, args.limit)
    if controls:
        window.click(controls.box("#new-tab", tabs_now))
        time.sleep(0.3)
        window.click(controls.box("#url", tabs_now + 1))
        window.xdotool("key", "--clearmodifiers", "ctrl+a")
    else:
        window.xdotool("key", browser.new_tab_key)
        time.sleep(0.5)  # the new tab's address field takes the keys
    window.xdotool("type", "--delay", "5", url)
    window.xdotool("key", "Return")


class Browser:
    """One configuration measured: a program, its arguments and variables, and
    how it is driven (Velmorin's chrome by clicks, others by keys)."""

    def __init__(self, name, binary, args=(), env=(), new_tab_key=None, close_tab_key=None):
        self.name, self.binary, self.args, self.env = name, binary, list(args), list(env)
        self.new_tab_key, self.close_tab_key = new_tab_key, close_tab_key


def one_run(args, browser, display, screen, server, run, controls):
    controls = None if browser.new_tab_key else controls
    base = "http://127.0.0.1:%d/page?run=%d&tab=" % (server.server_address[1], run)
    with server.arrived:
        server.arrivals.clear()
    with contextlib.ExitStack() as cleanup:
        home = cleanup.enter_context(tempfile.TemporaryDirectory(prefix="velmorin-bench-"))
        env = dict(os.environ, DISPLAY=display, LOCALAPPDATA=home, GSK_RENDERER="cairo",
                   WEBKIT_DISABLE_COMPOSITING_MODE="1")
        env.update(item.split("=", 1) for item in browser.env)
        command = [browser.binary] + [arg.replace("{profile}", home) for arg in browser.args] + [base + "1"]
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        cleanup.callback(stop, process)
        if not wait_for_requests(server, 1, args.limit):
            print("%s, run %d: the page was never requested" % (browser.name, run + 1))
            return None
        window = Window(display, process.pid, args.limit)
        time.sleep(args.settle)

        latencies = time_new_tabs(args, browser, window, screen, FakeInput(screen), controls)
        def measure(tabs):
            listing = [] if args.processes else None
            result = tree_pss_kib(process.pid, listing)
            if listing is not None:
                print_processes("%s, run %d, %d tabs" % (browser.name, run + 1, tabs), listing)
            return result

        memory = {1: measure(1)}
        tabs = 1
        for target in TAB_COUNTS[1:]:
            while tabs < target:
                open_tab_with_page(args, browser, window, screen, controls, tabs, base + str(tabs + 1))
                tabs += 1
                if not wait_for_requests(server, tabs, args.limit):
                    print("%s, run %d: tab %d never requested its page" % (browser.name, run + 1, tabs))
                    return None
            time.sleep(args.settle)
            memory[target] = measure(target)
        print("%s, run %d: new tab %s s; PSS %s" % (
            browser.name, run + 1, " ".join("%.3f" % t for t in latencies),
            ", ".join("%d tabs %.0f MiB in %d processes" % (n, kib / 1024, processes)
                      for n, (kib, processes) in memory.items())), flush=True)
        return latencies, memory


def summary(name, results):
    print("%s:" % name)
    latencies = [t for run, _ in results for t in run]
    if latencies:
        print("  new tab to first chrome change, median of %d: %.3f s (min %.3f s, max %.3f s)"
              % (len(latencies), statistics.median(latencies), min(latencies), max(latencies)))
    for n in TAB_COUNTS:
        values = [memory[n][0] / 1024 for _, memory in results]
        print("  PSS with %2d tabs, median of %d runs: %.0f MiB (min %.0f, max %.0f)"
              % (n, len(values), statistics.median(values), min(values), max(values)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3, help="browser starts per configuration (default 3)")
    parser.add_argument("--binary", default=os.path.join("build", "src", "app", "velmorin"))
    parser.add_argument("--probe", default=os.path.join("build", "bench", "shell", "chrome_layout_probe"),
                        help="the chrome layout probe built beside the browser")
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE set for Velmorin")
    parser.add_argument("--also-unsandboxed", action="store_true",
                        help="also measure Velmorin with the engine's sandbox off")
    parser.add_argument("--gnome-web", metavar="PATH",
                        help="also measure GNOME Web from this program (sandbox off: it needs that here)")
    parser.add_argument("--new-tabs", type=int, default=8, help="new tabs timed per run (default 8)")
    parser.add_argument("--settle", type=float, default=3, help="seconds waited before each measurement")
    parser.add_argument("--processes", action="store_true", help="list each process's PSS at each count")
    parser.add_argument("--limit", type=float, default=60, help="seconds to wait for a page or a change")
    parser.add_argument("--block-lists", metavar="DIR",
                        help="Velmorin's block lists: easyprivacy.txt and easylist.txt in DIR (Debian ships them in "
                             "/usr/share/chromium/extensions/ublock-origin/assets/thirdparties/easylist)")
    args = parser.parse_args()
    for program in (args.binary, args.probe, args.gnome_web):
        if program and not os.access(program, os.X_OK):
            sys.exit("no program at %s (build it first)" % program)

    files = {}
    if args.block_lists:
        for name in ("easyprivacy.txt", "easylist.txt"):
            with open(os.path.join(args.block_lists, name), "rb") as f:
                files["/easylist/" + name] = f.read()
    server = PageServer(PAGE, files)
    velmorin_env = list(args.env)
    if files:
        velmorin_env.append("VELMORIN_LIST_SOURCE=" + server.url(""))

    unsandboxed = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1"
    browsers = [Browser("velmorin", args.binary, env=velmorin_env)]
    if args.also_unsandboxed:
        browsers.append(Browser("velmorin, sandbox off", args.binary, env=velmorin_env + [unsandboxed]))
    if args.gnome_web:
        browsers.append(Browser("GNOME Web, sandbox off", args.gnome_web, args=["--profile={profile}"],
                                env=[unsandboxed], new_tab_key="ctrl+t", close_tab_key="ctrl+w"))

    threading.Thread(target=server.serve_forever, daemon=True).start()
    xvfb, display = start_display()
    screen = Screen(display)
    results = {browser.name: [] for browser in browsers}
    try:
        controls = ChromeControls(args.probe, 1280, TAB_COUNTS[-1])
        # Runs take turns, so that a change in the machine's load falls on all.
        for run in range(args.runs):
            for browser in browsers:
                result = one_run(args, browser, display, screen, server, run, controls)
                if result:
                    results[browser.name].append(result)
    finally:
        screen.close()
        stop(xvfb)
        server.shutdown()
    for name, done in results.items():
        if done:
            summary(name, done)
        else:
            print("%s: no run finished" % name)


if __name__ == "__main__":
    main()

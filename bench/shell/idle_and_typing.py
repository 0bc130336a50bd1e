#!/usr/bin/env python3
"""What a loaded page costs while nothing happens, and how fast typing shows.

Starts the real browser with a page on a loopback server, on a private virtual
display with a fresh profile, the way a user starts it (no renderer variables
unless --env adds them). Once the page is drawn and has settled:

- idle CPU: the CPU-seconds (time on the processor of every thread) that the
  browser's whole process tree uses in --idle seconds, with the share of each
  process. CPU-seconds hardly depend on what else the machine is doing, unlike
  wall-clock shares;
- typing latency: the page's text field is clicked, then for each of --keys
  key presses the time from `xdotool key` returning to the field's pixels on
  the screen changing, and the CPU-seconds the whole tree spends on the key
  presses, per key: unlike the latency, that hardly depends on the machine's
  load.

    bench/shell/idle_and_typing.py [--runs 3] [--binary build/src/app/velmorin]

To compare with another browser, point --binary at it; "{profile}" in an --arg
becomes the run's profile folder, and --env sets a variable for it:

    bench/shell/idle_and_typing.py --binary /usr/bin/epiphany --arg=--profile={profile}

Browsers open windows of different sizes, and on a display without direct
rendering every frame costs by its pixels: --window-size WIDTHxHEIGHT gives
the browser's windows that size once the page is drawn, so that two browsers
are measured on the same area.

Run it inside `dbus-run-session --` as the tests do; it needs Xvfb and xdotool.
"""

import contextlib
import os
import statistics
import subprocess
import sys
import time

from browser_bench import (SCREEN, Screen, argument_parser, descendants, fresh_profile, near, page_and_display,
                           parse_arguments, start_browser, stop)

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


def find_field(screen):
    """The top-left corner of the white field on the orange page, if drawn."""
    width, height = SCREEN
    data = screen.grab(0, 0, width, height)
    if not data:
        return None

    def rgb(x, y):
        i = (y * width + x) * 4
        return data[i + 2], data[i + 1], data[i]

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


def resize_windows(display, size):
    """Gives every visible window on the private display (the browser's only) the size "WIDTHxHEIGHT"."""
    env = dict(os.environ, DISPLAY=display)
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=env,
                             capture_output=True, text=True).stdout.split()
    width, height = size.split("x")
    for window in windows:
        subprocess.run(["xdotool", "windowsize", "--sync", window, width, height], env=env)


def thread_cpu_seconds(root_pid):
    """CPU-seconds each thread of the process tree has used so far: (pid, thread) -> (label, seconds).

    Read from each thread's schedstat, which counts time on the processor in
    nanoseconds; /proc/<pid>/stat counts in clock ticks, too coarse for the
    hundredths of a second an idle browser spends."""
    spent = {}
    for pid, (name, _) in descendants(root_pid).items():
        try:
            threads = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for thread in threads:
            try:
                with open("/proc/%d/task/%s/schedstat" % (pid, thread)) as f:
                    spent[(pid, thread)] = ("%s[%d]" % (name, pid), int(f.read().split()[0]) / 1e9)
            except (OSError, ValueError, IndexError):
                continue
    return spent


def cpu_spent(before, after):
    """CPU-seconds spent between two looks, in all and per process (busiest first). A thread that
    ended between the looks is missed from its first look on; one that started counts whole."""
    per_process = {}
    for key, (label, seconds) in after.items():
        per_process[label] = per_process.get(label, 0) + seconds - before.get(key, (label, 0))[1]
    ranked = sorted(((spent, label) for label, spent in per_process.items()), reverse=True)
    return sum(spent for spent, _ in ranked), ranked


def typing(screen, display, field, keys, limit, browser_pid):
    """The latency of each key press seen, and the CPU spent on all of them (in all and per process)."""
    x, y = field
    width, height = FIELD_SIZE
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"],
                   env=env, check=True)
    time.sleep(1.0)  # the focus ring and the click's own repaint settle
    cpu_before = thread_cpu_seconds(browser_pid)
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
    return latencies, cpu_spent(cpu_before, thread_cpu_seconds(browser_pid))


def one_run(args, display, screen, server, run):
    """(idle CPU-seconds, typing CPU-seconds per key, latencies), or None when the page never showed."""
    with contextlib.ExitStack() as cleanup:
        home = fresh_profile(cleanup)
        browser = start_browser(args, display, home, server.url("/page?run=%d" % run))
        cleanup.callback(stop, browser)
        deadline = time.monotonic() + args.limit
        field = None
        while field is None and time.monotonic() < deadline:
            time.sleep(0.2)
            field = find_field(screen)
        if field is not None and args.window_size:
            resize_windows(display, args.window_size)
            time.sleep(0.5)  # the page is laid out again at the new size
            field = find_field(screen)
        if field is None:
            print("run %d: the page was not drawn within %.0f s" % (run + 1, args.limit))
            return None
        time.sleep(args.settle)
        before = thread_cpu_seconds(browser.pid)
        time.sleep(args.idle)
        idle, per_process = cpu_spent(before, thread_cpu_seconds(browser.pid))
        latencies, (typed, typing_per_process) = typing(screen, display, field, args.keys, args.limit,
                                                        browser.pid)
        per_key = typed / args.keys

        def busiest(per_process):
            return ", ".join("%s %.3f" % (name, spent) for spent, name in per_process[:3])

        print("run %d: idle %.3f CPU-s in %.0f s (%s); typing median %.3f s over %d of %d keys, "
              "%.3f CPU-s a key (%s)"
              % (run + 1, idle, args.idle, busiest(per_process),
                 statistics.median(latencies) if latencies else float("nan"), len(latencies), args.keys, per_key,
                 busiest(typing_per_process)), flush=True)
        return idle, per_key, latencies


def main():
    parser = argument_parser(__doc__, runs=3)
    parser.add_argument("--idle", type=float, default=10, help="seconds of idle measured (default 10)")
    parser.add_argument("--settle", type=float, default=3, help="seconds waited after the page is drawn")
    parser.add_argument("--keys", type=int, default=16, help="key presses timed per run (default 16)")
    parser.add_argument("--window-size", metavar="WIDTHxHEIGHT",
                        help="the size given to the browser's windows once the page is drawn")
    args = parse_arguments(parser)

    results = []
    with page_and_display(PAGE) as (server, display):
        screen = Screen(display)
        try:
            for run in range(args.runs):
                result = one_run(args, display, screen, server, run)
                if result:
                    results.append(result)
        finally:
            screen.close()
    if not results:
        sys.exit("the page was never drawn")
    idles = [idle for idle, _, _ in results]
    per_keys = [per_key for _, per_key, _ in results]
    latencies = [latency for _, _, run in results for latency in run]
    print("idle CPU-seconds in %.0f s, median of %d runs: %.3f (min %.3f, max %.3f)"
          % (args.idle, len(idles), statistics.median(idles), min(idles), max(idles)))
    print("typing CPU-seconds a key, whole tree, median of %d runs: %.4f (min %.4f, max %.4f)"
          % (len(per_keys), statistics.median(per_keys), min(per_keys), max(per_keys)))
    if latencies:
        print("typing latency, median of %d keys: %.3f s (min %.3f s, max %.3f s)"
              % (len(latencies), statistics.median(latencies), min(latencies), max(latencies)))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Start-up to the first content request, the page's first paint and the chrome.

Starts the real browser several times with a page on a loopback server given on
the command line, each time with a fresh profile on a private virtual display,
and measures from the start of the process to four moments:

  request  the server receives the page's request;
  window   the window's first frame is on the screen;
  page     the page's first paint: its colour fills a patch of the page area;
  chrome   the chrome is complete: the band above the page first looks as it
           does at the end, up to small details (under 2% of its pixels, such
           as the tab's title text and the loading indicators, which follow
           the page's load).

The screen is read from the display server many times a second while the
browser starts (through libX11, in this process). Prints every run and the
medians of the warm runs (the first run fills the system's caches and is
reported apart).

    bench/shell/startup_to_first_request.py [--runs N] [--binary build/src/app/velmorin]

The browser starts the way a user starts it (no renderer variables unless
--env adds them). To compare with another browser, point --binary at it and
give it the run's fresh profile folder with --arg, where "{profile}" stands
for the folder:

    bench/shell/startup_to_first_request.py --binary /usr/bin/epiphany --arg=--profile={profile}

Run it inside `dbus-run-session --` as the tests do; it needs Xvfb.
"""


import contextlib
import os
import statistics
import sys
import threading
import time

from browser_bench import (SCREEN, Screen, argument_parser, fresh_profile, page_and_display, parse_arguments,
                           share_of_color, start_browser, stop)

PAGE_COLOR = (0xff, 0x7a, 0x00)
PAGE = (b"<!doctype html><html><head><title>Bench</title><style>html,body{margin:0;height:100%;"
        b"background:#ff7a00}</style></head><body></body></html>")
BAND_ROWS = 200                    # the window's top rows, where any browser has its chrome
PATCH = (300, 500, 400, 20)        # x, y, width, height: inside the page area of any browser


class ScreenWatch(threading.Thread):
    """Keeps every change of the band and the first paint of the page, with times."""

    def __init__(self, display):
        super().__init__(daemon=True)
        self.screen = Screen(display)
        self.stopping = threading.Event()
        self.bands = []           # (time, band rows) whenever the band changed
        self.page_painted = None  # time
        self.last_change = time.monotonic()

    def run(self):
        try:
            previous = None
            while not self.stopping.is_set():
                now = time.monotonic()
                band = self.screen.grab(0, 0, SCREEN[0], BAND_ROWS)
                if band is not None and band != previous:
                    self.bands.append((now, band))
                    self.last_change = now
                    previous = band
                if self.page_painted is None:
                    patch = self.screen.grab(*PATCH)
                    if patch is not None and share_of_color(patch, PAGE_COLOR, step=4) > 0.9:
                        self.page_painted = now
                time.sleep(0.004)
        finally:
            self.screen.close()

    def stop(self):
        self.stopping.set()
        self.join()


def differing_pixels(one, other, threshold=8):
    """Pixels of two grabs that differ by more than a threshold in a channel."""
    count = 0
    for i in range(0, min(len(one), len(other)), 4):
        if (abs(one[i] - other[i]) > threshold or abs(one[i + 1] - other[i + 1]) > threshold
                or abs(one[i + 2] - other[i + 2]) > threshold):
            count += 1
    return count


def chrome_rows(final_band, width=SCREEN[0]):
    """The rows above the page in the final grab: those before the first row
    that is page-coloured under the patch, from which the page goes down."""
    stride = width * 4
    for row in range(len(final_band) // stride):
        line = final_band[row * stride + PATCH[0] * 4:row * stride + (PATCH[0] + PATCH[2]) * 4]
        if share_of_color(line, PAGE_COLOR, step=4) > 0.9:
            return row
    return len(final_band) // stride


def chrome_complete_time(bands):
    """When the band above the page first looks as it does at the end, up to
    small details: under 2% of the window's band pixels differ."""
    if len(bands) < 2:
        return None
    cut = chrome_rows(bands[-1][1]) * SCREEN[0] * 4
    empty, final = bands[0][1][:cut], bands[-1][1][:cut]
    window = sum(1 for i in range(0, cut, 4) if final[i:i + 4] != empty[i:i + 4])
    for moment, band in bands[1:]:
        if differing_pixels(band[:cut], final) < 0.02 * window:
            return moment
    return None


def write_bands(bands, started, folder, run):
    """Every look of the band as a PPM file named after its time since the start."""
    os.makedirs(folder, exist_ok=True)
    for moment, band in bands:
        rgb = bytearray(len(band) // 4 * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = band[2::4], band[1::4], band[0::4]
        name = os.path.join(folder, "run%d-%05dms.ppm" % (run + 1, max(0, (moment - started) * 1000)))
        with open(name, "wb") as out:
            out.write(b"P6 %d %d 255\n" % (SCREEN[0], len(band) // (SCREEN[0] * 4)) + bytes(rgb))


def window_shown_time(bands):
    """The first grab that differs from the empty screen of the first one."""
    if len(bands) < 2:
        return None
    return bands[1][0]


def one_run(args, display, server, run, home):
    """The run's times from the process start, in seconds; a moment not seen is None."""
    path = "/page?run=%d" % run
    with contextlib.ExitStack() as cleanup:
        home = home or fresh_profile(cleanup)
        watch = ScreenWatch(display)
        watch.start()
        started = time.monotonic()
        browser = start_browser(args, display, home, server.url(path))
        try:
            arrived = server.wait_for(path, args.limit)
            # The screen has settled once the page is painted and nothing has changed for a while.
            settle = args.settle
            deadline = started + args.limit
            while time.monotonic() < deadline:
                now = time.monotonic()
                if watch.page_painted is not None and now - watch.last_change >= settle:
                    break
                time.sleep(0.05)
        finally:
            watch.stop()
            stop(browser)

    if args.frames:
        write_bands(watch.bands, started, args.frames, run)

    def since_start(moment):
        return None if moment is None else moment - started

    return {"request": since_start(arrived), "window": since_start(window_shown_time(watch.bands)),
            "page": since_start(watch.page_painted), "chrome": since_start(chrome_complete_time(watch.bands))}


MOMENTS = ("request", "window", "page", "chrome")


def describe(times):
    return "  ".join("%s %s" % (name, "-" if times[name] is None else "%.3f s" % times[name]) for name in MOMENTS)


def main():
    parser = argument_parser(__doc__, runs=8)
    parser.add_argument("--keep-profile", action="store_true",
                        help="one profile for all runs, made by the first, instead of a fresh one each run")
    parser.add_argument("--settle", type=float, default=2.0,
                        help="seconds without a change on the screen after which a run has ended (default 2)")
    parser.add_argument("--frames", help="a folder to write every look of the band into, as PPM files")
    args = parse_arguments(parser)

    warm = []
    with contextlib.ExitStack() as cleanup:
        kept = fresh_profile(cleanup) if args.keep_profile else None
        server, display = cleanup.enter_context(page_and_display(PAGE))
        for run in range(args.runs):
            times = one_run(args, display, server, run, kept)
            label = "cold" if run == 0 else "warm"
            print("run %d (%s): %s" % (run + 1, label, describe(times)), flush=True)
            if run > 0:
                warm.append(times)
    if not any(times["request"] is not None for times in warm):
        sys.exit("no warm run reached the server")
    for name in MOMENTS:
        seen = [times[name] for times in warm if times[name] is not None]
        if not seen:
            print("%-8s not seen in any warm run" % name)
            continue
        print("%-8s median of %d warm runs: %.3f s (min %.3f s, max %.3f s)"
              % (name, len(seen), statistics.median(seen), min(seen), max(seen)))
    gaps = [times["chrome"] - times["page"] for times in warm if times["chrome"] is not None
            and times["page"] is not None]
    if gaps:
        print("chrome complete after the page's first paint, median of %d warm runs: %+.3f s (min %+.3f s, "
              "max %+.3f s)" % (len(gaps), statistics.median(gaps), min(gaps), max(gaps)))


if __name__ == "__main__":
    main()

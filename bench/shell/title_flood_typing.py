#!/usr/bin/env python3
"""How late typed text reaches the address bar while a page changes its title
as fast as it can.

Starts the real browser with a page on a loopback server, on a private virtual
display with a fresh profile for every round, the way a user starts it (no
renderer variables unless --env adds them). The page sets `document.title`
from a MessageChannel loop, a few thousand times a second, in the rounds
"with flood"; in the rounds "without" the same page leaves its title alone.
The two kinds of round take turns. In each round, once the page is drawn and
--settle seconds have passed, Ctrl+L focuses the address bar; once the bar
shows its focus, `xdotool type` types a fixed text, and the round measures the
time from xdotool returning (the last key sent) until the address bar shows
the whole text on the screen, and from the first key sent until then.

Whole means: the bar looks as it did in a calibration browser started first
without the flood, where the same text was typed and left to settle. Where
the text appears is found there too, without knowing the browser's layout:
the topmost band of rows that typing changed. The looks are compared pixel by
pixel, leaving out the few columns that changed by themselves while the
calibration browser sat still (the blinking caret) and allowing each pixel a
small colour difference (--tolerance; the field's focus ring can come out a
shade apart from one start to the next, while a letter missing changes dozens
of pixels by far more). The calibration checks that the text short of its
last letter does not pass for whole, and that typing it again does.

After each round's measurement the page stops its loop, and the round waits
for the bar to show the whole text once more: a round whose text was never
shown whole within --limit (40 s) is reported "> LIMIT", with the time it
took once the loop had stopped, or as lost if it never came.

To show where the time goes, each round also prints what the browser's
process tree spent in the --settle seconds before typing (CPU-seconds a
second, the busiest processes; --threads N adds the N busiest threads), how
many times a second the window above the page changed then (the title drawn
anew), how many titles the page set, and the CPU-seconds from the first key
until the text was whole. --second-tab opens a quiet tab first, so that a
browser that shows no tab strip for a single tab draws the title too.

    dbus-run-session -- bench/shell/title_flood_typing.py [--rounds 4] [--binary build/src/app/velmorin]

Another browser the same way, e.g. GNOME Web:

    dbus-run-session -- bench/shell/title_flood_typing.py --binary /usr/bin/epiphany --arg=--profile={profile} \\
        --env WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1

It needs Xvfb and xdotool. --no-flood or --flood-only runs one kind of round.
"""

import contextlib
import copy
import os
import statistics
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
import zlib

from browser_bench import (SCREEN, PageHandler, Screen, argument_parser, fresh_profile, near, page_and_display,
                           parse_arguments, share_of_color, start_browser, stop)
from idle_and_typing import cpu_spent, thread_cpu_seconds

# A plain green page; with ?flood=1 it renames itself from a message loop
# until the server answers its /hold request, then reports how many titles it
# set. The title is drawn nowhere in the page, so the page itself never changes.
PAGE = b"""<!doctype html><html><head><title>Bench</title><style>
html,body{margin:0;height:100%;background:#1f8f5f}
</style></head><body><script>
const q = new URLSearchParams(location.search);
if (q.get('flood') === '1') {
  let n = 0, stopped = false;
  const started = performance.now();
  const c = new MessageChannel();
  c.port1.onmessage = () => {
    if (stopped) return;
    document.title = 't' + (n++);
    c.port2.postMessage(0);
  };
  c.port2.postMessage(0);
  fetch('/hold?round=' + q.get('round')).finally(() => {
    stopped = true;
    document.title = 'Bench';
    fetch('/count?round=' + q.get('round') + '&n=' + n + '&ms=' + Math.round(performance.now() - started));
  });
}
</script></body></html>"""
PAGE_COLOR = (0x1f, 0x8f, 0x5f)

# Letters that complete to nothing a fresh profile knows, with a space, of
# varied shapes so that each one missing changes the look.
TEXT = "zephyr quilt vixen"


class FloodHandler(PageHandler):
    """The page server's handler, plus /hold (answered when the round lets the
    page's loop stop) and /count (what the loop did)."""

    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path not in ("/hold", "/count"):
            return super().do_GET()
        fields = dict(urllib.parse.parse_qsl(query))
        state = self.server.flood
        if path == "/hold":
            with state["changed"]:
                state["changed"].wait_for(lambda: fields.get("round") in state["released"])
        else:
            with state["changed"]:
                state["counts"][fields.get("round")] = (int(fields.get("n", 0)), int(fields.get("ms", 0)))
                state["changed"].notify_all()
        try:
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")
        except OSError:
            pass  # the round's browser is gone


def release(server, name):
    with server.flood["changed"]:
        server.flood["released"].add(name)
        server.flood["changed"].notify_all()


def flood_count(server, name, limit):
    """(titles set, milliseconds the loop ran) as the page reported them, or None."""
    state = server.flood
    with state["changed"]:
        state["changed"].wait_for(lambda: name in state["counts"], timeout=limit)
        return state["counts"].get(name)


def xdotool(display, *arguments):
    subprocess.run(["xdotool"] + list(arguments), env=dict(os.environ, DISPLAY=display), check=True)


def wait_for_page(screen, limit):
    """Whether the page's colour fills much of the screen within `limit` seconds."""
    width, height = SCREEN
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if share_of_color(screen.grab(0, 0, width, height), PAGE_COLOR, step=97) > 0.25:
            return True
        time.sleep(0.1)
    return False


def page_top(screen, region):
    """The first row of the page below the address bar, at the bar's middle column."""
    x = region[0] + region[2] // 2
    column = screen.grab(x, 0, 1, SCREEN[1])
    for y in range(region[1] + region[3], SCREEN[1]):
        if near((column[4 * y + 2], column[4 * y + 1], column[4 * y]), PAGE_COLOR):
            return y
    return region[1] + region[3]


def count_changes(screen, band, duration):
    """How many times a second the band changed in `duration` seconds, looked at every 10 ms."""
    start = time.monotonic()
    last = screen.grab(*band)
    changes = 0
    while time.monotonic() - start < duration:
        time.sleep(0.01)
        look = screen.grab(*band)
        if look != last:
            changes += 1
            last = look
    return changes / duration


def wait_for_change(screen, region, before, limit):
    """Seconds until the region no longer looks like `before`, or None."""
    start = time.monotonic()
    while time.monotonic() - start < limit:
        if screen.grab(*region) != before:
            return time.monotonic() - start
        time.sleep(0.005)
    return None


def write_png(path, bgrx, width, height):
    """Writes a grab as a PNG, so that a look can be checked by eye."""
    rows = b"".join(b"\0" + bytes(v for i in range(y * width * 4, (y + 1) * width * 4, 4)
                                   for v in (bgrx[i + 2], bgrx[i + 1], bgrx[i]))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Reference:
    """What the address bar looks like with the whole text typed: a region of
    the screen, its look, and the columns left out of the comparison."""

    def __init__(self, region, look, loose_columns, tolerance):
        self.region = region
        self.look = look
        self.tolerance = tolerance
        x, y, width, height = region
        # Byte ranges of each row that must match, between the loose columns.
        kept = [column for column in range(width) if column not in loose_columns]
        runs = []
        for column in kept:
            if runs and runs[-1][1] == column:
                runs[-1][1] = column + 1
            else:
                runs.append([column, column + 1])
        self.spans = [(row * width * 4 + start * 4, row * width * 4 + end * 4)
                      for row in range(height) for start, end in runs]
        self.loose_columns = sorted(loose_columns)

    def differing(self, look, enough=None):
        """How many pixels outside the loose columns differ by more than the
        tolerance in a colour channel (a letter missing differs by far more;
        the field's focus ring can come out a shade apart between browsers),
        counting up to `enough`."""
        if len(look) != len(self.look):
            return len(self.look) // 4
        count = 0
        reference, tolerance = self.look, self.tolerance
        for a, b in self.spans:
            if look[a:b] == reference[a:b]:
                continue
            for start in range(a, b, 256):  # 64 pixels at a time, compared whole first
                end = min(start + 256, b)
                if look[start:end] == reference[start:end]:
                    continue
                for i in range(start, end, 4):
                    if (abs(look[i] - reference[i]) > tolerance or abs(look[i + 1] - reference[i + 1]) > tolerance
                            or abs(look[i + 2] - reference[i + 2]) > tolerance):
                        count += 1
                        if enough is not None and count >= enough:
                            return count
        return count

    def matches(self, look):
        return self.differing(look, enough=1) == 0


def changed_pixels(a, b, width):
    """(x, y) of every pixel that differs between two grabs of one size."""
    changed = []
    for i in range(0, min(len(a), len(b)), 4):
        if a[i:i + 3] != b[i:i + 3]:
            pixel = i // 4
            changed.append((pixel % width, pixel // width))
    return changed


def topmost_band(pixels, gap=3, least=20):
    """The rows (first, last) of the topmost band of changed rows that holds
    at least `least` changed pixels; bands are split by `gap` unchanged rows."""
    per_row = {}
    for _, y in pixels:
        per_row[y] = per_row.get(y, 0) + 1
    band = None
    for y in sorted(per_row):
        if band and y - band[1] <= gap:
            band = [band[0], y, band[2] + per_row[y]]
            continue
        if band and band[2] >= least:
            break
        band = [y, y, per_row[y]]
    return (band[0], band[1]) if band and band[2] >= least else None


def calibrate(args, display, screen, server):
    """Finds where typed text shows and how it looks whole, in a browser without the flood."""
    width, height = SCREEN
    with contextlib.ExitStack() as cleanup:
        home = fresh_profile(cleanup)
        opening = args
        if args.second_tab:
            opening = copy.copy(args)
            opening.arg = args.arg + [server.url("/page?flood=0&round=calibration-quiet")]
        browser = start_browser(opening, display, home, server.url("/page?flood=0&round=calibration"))
        cleanup.callback(stop, browser)
        if not wait_for_page(screen, args.limit):
            sys.exit("calibration: the page was not drawn within %.0f s" % args.limit)
        time.sleep(args.settle)
        xdotool(display, "key", "ctrl+l")
        time.sleep(1.5)
        focused = screen.grab(0, 0, width, height)
        xdotool(display, "type", "--delay", str(args.key_delay), TEXT)
        time.sleep(2.0)
        typed = screen.grab(0, 0, width, height)
        changed = changed_pixels(focused, typed, width)
        band = topmost_band(changed)
        if band is None:
            sys.exit("calibration: typing changed nothing on the screen")
        columns = [x for x, y in changed if band[0] <= y <= band[1]]
        left, right = max(0, min(columns) - 6), min(width, max(columns) + 7)
        top, bottom = max(0, band[0] - 3), min(height, band[1] + 4)
        region = (left, top, right - left, bottom - top)

        # Watch the settled bar for a while: what changes by itself is the caret.
        looks = []
        end = time.monotonic() + args.watch
        while time.monotonic() < end:
            looks.append(screen.grab(*region))
            time.sleep(0.02)
        loose = set()
        for look in looks[1:]:
            loose.update(x for x, _ in changed_pixels(looks[0], look, region[2]))
        if len(loose) > max(8, region[2] // 16):
            sys.exit("calibration: %d of the region's %d columns change by themselves" % (len(loose), region[2]))
        reference = Reference(region, looks[0], loose, args.tolerance)

        # The text short of its last letter must not pass for whole, and the
        # whole text typed again must.
        xdotool(display, "key", "BackSpace")
        time.sleep(1.5)
        short = screen.grab(*region)
        xdotool(display, "type", TEXT[-1])
        time.sleep(1.5)
        again = screen.grab(*region)
        if args.frames:
            write_png(os.path.join(args.frames, "reference.png"), reference.look, region[2], region[3])
            write_png(os.path.join(args.frames, "short.png"), short, region[2], region[3])
            write_png(os.path.join(args.frames, "screen-typed.png"), typed, width, height)
        if reference.differing(short) < args.least_difference:
            sys.exit("calibration: the text short of its last letter differs from the whole text in only %d "
                     "pixels of %s" % (reference.differing(short), region))
        if not reference.matches(again):
            sys.exit("calibration: the text typed again does not look as it did the first time")
        print("calibration: text shows in x %d-%d, y %d-%d; short of its last letter it differs in %d pixels; "
              "%d caret columns left out (%s)"
              % (left, right - 1, top, bottom - 1, reference.differing(short), len(loose),
                 ", ".join(str(left + x) for x in reference.loose_columns)), flush=True)
        return reference


def one_round(args, display, screen, server, reference, flood, number, attempt=0):
    """A dict of the round's figures, or None when the page never showed."""
    name = "%d%s%s" % (number, "f" if flood else "n", ".%d" % attempt if attempt else "")
    binary_time = os.stat(args.binary).st_mtime
    with open("/proc/loadavg") as f:
        load = float(f.read().split()[0])
    with contextlib.ExitStack() as cleanup:
        cleanup.callback(release, server, name)  # whatever happens, the page's request is answered
        home = fresh_profile(cleanup)
        opening = args
        if args.second_tab:
            # A quiet tab opened first, so that the window shows a tab strip
            # (and the flooding page's title in it) in every browser.
            opening = copy.copy(args)
            opening.arg = args.arg + [server.url("/page?flood=0&round=%s-quiet" % name)]
        browser = start_browser(opening, display, home,
                                server.url("/page?flood=%d&round=%s" % (1 if flood else 0, name)))
        cleanup.callback(stop, browser)
        if not wait_for_page(screen, args.limit):
            print("round %s: the page was not drawn within %.0f s" % (name, args.limit), flush=True)
            return None
        region = reference.region
        settling = thread_cpu_seconds(browser.pid)
        redraws = count_changes(screen, (0, 0, SCREEN[0], page_top(screen, region)), args.settle)
        settled = thread_cpu_seconds(browser.pid)

        unfocused = screen.grab(*region)
        xdotool(display, "key", "ctrl+l")
        focus = wait_for_change(screen, region, unfocused, args.limit)
        time.sleep(0.3)  # the focus drawn whole (the address selected)
        before = screen.grab(*region)

        cpu_before = thread_cpu_seconds(browser.pid)
        first_key = time.monotonic()
        xdotool(display, "type", "--delay", str(args.key_delay), TEXT)
        last_key = time.monotonic()
        first_change = whole = None
        look = before
        while time.monotonic() - last_key < args.limit:
            look = screen.grab(*region)
            now = time.monotonic()
            if first_change is None and look != before:
                first_change = now
            if reference.matches(look):
                whole = now
                break
            time.sleep(0.005)
        cpu_after = thread_cpu_seconds(browser.pid)
        stopped = time.monotonic()
        release(server, name)
        count = flood_count(server, name, args.limit) if flood else None

        late = None
        if whole is None:
            if args.frames:
                write_png(os.path.join(args.frames, "round-%s-at-limit.png" % name), look, region[2], region[3])
            while time.monotonic() - stopped < args.limit:
                if reference.matches(screen.grab(*region)):
                    late = time.monotonic()
                    break
                time.sleep(0.02)
        elif flood:
            # The loop has stopped: the bar stays whole (nothing undid the text).
            time.sleep(1.0)
            if not reference.matches(screen.grab(*region)):
                print("round %s: the bar no longer looked whole after the loop stopped" % name, flush=True)

        spent, per_process = cpu_spent(cpu_before, cpu_after)
        idle, idle_per_process = cpu_spent(settling, settled)
        result = dict(name=name, flood=flood, focus=focus, load=load, redraws=redraws,
                      idle=idle / args.settle, idle_busiest=[(spent / args.settle, label)
                                                             for spent, label in idle_per_process[:3]],
                      threads=busiest_threads(settling, settled, browser.pid, args.threads, args.settle),
                      typing=last_key - first_key,
                      first=None if first_change is None else first_change - last_key,
                      whole=None if whole is None else whole - last_key,
                      late=None if late is None else late - last_key,
                      count=count, cpu=spent, busiest=per_process[:3],
                      rebuilt=os.stat(args.binary).st_mtime != binary_time)
        print_round(args, result)
        return result


def busiest_threads(before, after, root_pid, count, duration):
    """The `count` busiest threads between two looks, as (CPU-seconds a second, "process[pid]/thread")."""
    ranked = []
    for (pid, thread), (label, spent) in after.items():
        try:
            with open("/proc/%d/task/%s/comm" % (pid, thread)) as f:
                name = f.read().strip()
        except OSError:
            name = thread
        ranked.append(((spent - before.get((pid, thread), (label, 0))[1]) / duration, "%s/%s" % (label, name)))
    return sorted(ranked, reverse=True)[:count]


def wait_for_steady_binary(path, quiet=10):
    """Waits until the browser program exists and has not changed for `quiet`
    seconds (someone may be building it)."""
    while True:
        try:
            age = time.time() - os.stat(path).st_mtime
        except OSError:
            age = 0
        if age >= quiet:
            return
        time.sleep(quiet - age + 0.5)


def seconds(value, limit=None):
    return ("> %.0f s" % limit) if value is None and limit else ("-" if value is None else "%.3f s" % value)


def print_round(args, r):
    if r["whole"] is not None:
        outcome = "whole %s after the last key (%s after the first)" % (seconds(r["whole"]),
                                                                       seconds(r["whole"] + r["typing"]))
    elif r["late"] is not None:
        outcome = "not whole within %.0f s; whole %.1f s after the last key, %.1f s after the loop stopped" % (
            args.limit, r["late"], r["late"] - args.limit)
    else:
        outcome = "never whole, not even %.0f s after the loop stopped (text lost?)" % args.limit
    flood = ""
    if r["count"]:
        flood = ", %d titles in %.1f s (%.0f/s)" % (r["count"][0], r["count"][1] / 1000,
                                                   r["count"][0] / max(r["count"][1], 1) * 1000)
    elif r["flood"]:
        flood = ", the page never reported its loop"
    print("round %s %s (load %.1f): before typing %.2f CPU-s a second (%s), the band above the page "
          "changed %.0f times a second; focus shown %s; typing took %.3f s; "
          "first change %s; %s; CPU %.2f s from the first key to then (%s)%s%s"
          % (r["name"], "with flood" if r["flood"] else "without", r["load"], r["idle"],
             ", ".join("%s %.2f" % (label, spent) for spent, label in r["idle_busiest"]), r["redraws"],
             seconds(r["focus"]), r["typing"], seconds(r["first"]), outcome, r["cpu"],
             ", ".join("%s %.2f" % (label, spent) for spent, label in r["busiest"]), flood,
             "; THE BINARY CHANGED DURING THE ROUND" if r["rebuilt"] else ""), flush=True)
    if r["threads"]:
        print("    busiest threads before typing, CPU-s a second: %s"
              % ", ".join("%s %.2f" % (label, spent) for spent, label in r["threads"]), flush=True)


def summary(args, results, flood):
    rounds = [r for r in results if r["flood"] == flood]
    if not rounds:
        return
    label = "with flood" if flood else "without flood"
    drawn = sorted(r["whole"] for r in rounds if r["whole"] is not None)
    missed = len(rounds) - len(drawn)
    if drawn and not missed:
        print("%s: whole after the last key, median of %d: %.3f s (%.3f - %.3f s); after the first key %.3f s"
              % (label, len(rounds), statistics.median(drawn), drawn[0], drawn[-1],
                 statistics.median(r["whole"] + r["typing"] for r in rounds)))
    else:
        # Rounds past the limit count as longer than every drawn one.
        ordered = drawn + [None] * missed
        middle = ordered[(len(ordered) - 1) // 2:len(ordered) // 2 + 1]
        median = ("> %.0f s" % args.limit if None in middle else "%.3f s" % statistics.median(middle))
        print("%s: whole after the last key, median of %d: %s (%s - > %.0f s); %d of %d rounds not whole within %.0f s"
              % (label, len(rounds), median, seconds(drawn[0]) if drawn else "> %.0f s" % args.limit,
                 args.limit, missed, len(rounds), args.limit))
    before = [r["idle"] for r in rounds]
    print("%s: CPU-seconds a second of the whole tree before typing, median %.2f (%.2f - %.2f)"
          % (label, statistics.median(before), min(before), max(before)))
    cpu = [r["cpu"] for r in rounds]
    print("%s: CPU-seconds of the whole tree from the first key to whole (or the limit), median %.2f (%.2f - %.2f)"
          % (label, statistics.median(cpu), min(cpu), max(cpu)))


def main():
    parser = argument_parser(__doc__, runs=4)
    parser.set_defaults(limit=40)
    parser.add_argument("--rounds", type=int, default=None, help="rounds of each kind (default: --runs, 4)")
    parser.add_argument("--no-flood", action="store_true", help="only rounds without the flood")
    parser.add_argument("--flood-only", action="store_true", help="only rounds with the flood")
    parser.add_argument("--settle", type=float, default=3, help="seconds waited after the page is drawn")
    parser.add_argument("--key-delay", type=int, default=15, help="milliseconds between typed keys (default 15)")
    parser.add_argument("--watch", type=float, default=3,
                        help="seconds the calibration watches the settled bar for what changes by itself")
    parser.add_argument("--tolerance", type=int, default=48,
                        help="colour difference a pixel may have from the whole text's look (default 48 of 255)")
    parser.add_argument("--least-difference", type=int, default=12,
                        help="pixels by which the text short of its last letter must differ (default 12)")
    parser.add_argument("--second-tab", action="store_true",
                        help="opens a quiet tab of the page before the measured one (calibration too)")
    parser.add_argument("--threads", type=int, default=0, metavar="N",
                        help="also prints the N busiest threads of the settling seconds before typing")
    parser.add_argument("--frames", metavar="FOLDER", help="writes the reference and missed looks as PNGs")
    args = parse_arguments(parser)
    rounds = args.rounds if args.rounds is not None else args.runs
    kinds = [False] if args.no_flood else [True] if args.flood_only else [True, False]
    if args.frames:
        os.makedirs(args.frames, exist_ok=True)

    results = []
    with page_and_display(PAGE) as (server, display):
        server.RequestHandlerClass = FloodHandler
        server.flood = dict(changed=threading.Condition(), released=set(), counts={})
        screen = Screen(display)
        try:
            reference = calibrate(args, display, screen, server)
            for number in range(rounds):
                for flood in kinds:
                    for attempt in range(3):
                        wait_for_steady_binary(args.binary)
                        result = one_round(args, display, screen, server, reference, flood, number + 1, attempt)
                        if not result or not result["rebuilt"]:
                            break
                        print("round %s again: the browser program was rebuilt during it" % result["name"])
                    if result:
                        results.append(result)
        finally:
            screen.close()
            release(server, "calibration")
    if not results:
        sys.exit("the page was never drawn")
    for flood in kinds:
        summary(args, results, flood)


if __name__ == "__main__":
    main()

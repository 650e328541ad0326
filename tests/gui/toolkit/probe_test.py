#!/usr/bin/env python3
"""Drives VelmorProbe (see VelmorProbe.cpp) under X, natively or under Wine.

    probe_test.py --exe PATH [--wine [--wineprefix DIR]] --artifacts DIR --case repaint|errors

Exit codes: 0 passed, 1 failed, 77 skipped (no X display).
"""
import argparse
import os
import signal
import subprocess
import sys
import time

from velmorgui import display, wine
from velmorgui.verdict import finish

CAPTION = "^VelmorCheck toolkit probe$"
# The application's title: the executable's name, cut at its first '.',
# lower case after the first character.
ERROR_BOX = "^Velmorprobe$"
BLOCKS = {"red": ((255, 0, 0), (70, 50)), "green": ((0, 255, 0), (190, 50)),
          "yellow": ((255, 255, 0), (310, 50))}


class Probe:
    def __init__(self, opts, mode):
        command = (["wine"] if opts.wine else []) + [opts.exe, mode]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, start_new_session=True)

    def alive(self):
        return self.process.poll() is None

    def window(self, timeout):
        def found():
            if not self.alive():
                raise AssertionError(f"the probe ended with code {self.process.returncode}")
            windows = display.visible_windows(CAPTION)
            return windows[0] if windows else None
        window = display.wait_until(found, timeout, 0.02)
        if not window:
            raise AssertionError("the probe's window did not appear")
        return window

    def close(self, window, errors):
        x11 = display.X11()
        x11.send_delete_window(window)
        x11.close()
        try:
            code = self.process.wait(30)
        except subprocess.TimeoutExpired:
            errors.append("the probe did not end on a close request")
            return
        if code != 0:
            errors.append(f"the probe ended with code {code}")

    def kill(self):
        if self.alive():
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def case_repaint(opts, errors):
    """Each block is on the screen while the thread is blocked after showing it."""
    probe = Probe(opts, "repaint")
    try:
        window = probe.window(opts.timeout)
        x, y, _, _ = display.window_geometry(window)
        seen = {}
        first_picture = None
        deadline = time.monotonic() + opts.timeout
        while time.monotonic() < deadline and len(seen) < len(BLOCKS):
            shot = display.screenshot()
            now = time.monotonic()
            for name, (colour, (bx, by)) in BLOCKS.items():
                if name not in seen and shot.pixel(x + bx, y + by) == colour:
                    seen[name] = now
                    if first_picture is None:
                        first_picture = shot
            time.sleep(0.05)
        if first_picture is not None:
            first_picture.save_png(os.path.join(opts.artifacts, "probe-repaint-first.png"),
                                   (x - 4, y - 4, 408, 208))
        if len(seen) < len(BLOCKS):
            errors.append(f"blocks seen: {sorted(seen)}; all of {sorted(BLOCKS)} must appear")
            return
        # The yellow block comes 2.5 s after the red and green ones when each
        # repaint reaches the screen at once; a held-back one shows up only
        # with the next paint or when the thread goes idle.
        for name in ("red", "green"):
            gap = seen["yellow"] - seen[name]
            if gap < 1.5:
                errors.append(f"the {name} block appeared only {gap:.2f} s before the yellow one: "
                              "it was not on the screen while the thread was blocked")
        probe.close(window, errors)
    finally:
        probe.kill()


def case_errors(opts, errors):
    """An exception from the timer and one from a click: the error box each
    time, with the application's title, and the program goes on."""
    probe = Probe(opts, "raise")
    try:
        window = probe.window(opts.timeout)
        x, y, _, _ = display.window_geometry(window)
        for cause in ("timer", "click"):
            if cause == "click":
                display.xdotool("mousemove", "--sync", x + 70, y + 140)
                display.xdotool("click", "1")
            box = display.wait_until(lambda: (display.visible_windows(ERROR_BOX) or [None])[0],
                                    opts.timeout, 0.1)
            if not box:
                errors.append(f"no error box titled {ERROR_BOX!r} after the {cause}'s exception "
                              f"(program {'running' if probe.alive() else 'ended'})")
                return
            time.sleep(0.5)
            shot = display.screenshot()
            bx, by, bw, bh = display.window_geometry(box)
            shot.save_png(os.path.join(opts.artifacts, f"probe-error-box-{cause}.png"),
                          (bx - 4, by - 4, bw + 8, bh + 8))
            if opts.wine:
                # MB_ICONERROR: the system's red error icon.
                red = sum(1 for yy in range(by, by + bh) for xx in range(bx, bx + min(bw, 90))
                          if (p := shot.pixel(xx, yy)) and p[0] > 180 and p[1] < 90 and p[2] < 90)
                if red < 40:
                    errors.append(f"the {cause}'s error box shows no error icon")
            display.xdotool("windowfocus", "--sync", box)
            display.xdotool("key", "Return")
            gone = display.wait_until(lambda: not display.visible_windows(ERROR_BOX), 10, 0.1)
            if not gone:
                errors.append(f"the {cause}'s error box did not close on Enter (its OK button)")
                return
            time.sleep(0.5)
            if not probe.alive():
                errors.append(f"the program ended after the {cause}'s error box")
                return
        probe.close(window, errors)
    finally:
        probe.kill()


CASES = {"repaint": case_repaint, "errors": case_errors}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--wineprefix")
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    opts = parser.parse_args()
    opts.timeout = 60 if opts.wine else 20
    if reason := display.no_display_reason():
        print(f"SKIPPED: {reason}")
        return 77
    os.makedirs(opts.artifacts, exist_ok=True)
    if opts.wine:
        wine.prepare_wine(opts.wineprefix)
    errors = []
    try:
        CASES[opts.case](opts, errors)
    except AssertionError as failure:
        errors.append(str(failure))
    return finish(opts.case, errors)


if __name__ == "__main__":
    sys.exit(main())

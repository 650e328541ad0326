#!/usr/bin/env python3
"""Drives the real check window under X (Xvfb) and compares its pixels with
the design: the native Linux build directly, the Windows build under Wine.

    window_test.py --exe PATH [--wine] --artifacts DIR --case NAME

Exit codes: 0 passed, 1 failed, 77 skipped (no X display).

The whole window is compared pixel by pixel with a model of what it must show
(gradient, frame, title band, close face and label), leaving out only the
pixels of text, whose glyphs depend on the fonts installed (Wine has no
"Segoe UI"). Screenshots are kept in DIR for a person to look at.
"""
import argparse
import math
import os
import signal
import subprocess
import sys
import time
import traceback

from velmorgui import display, wine
from velmorgui.verdict import Checks, Failure, Skip, finish

CLIENT_W, CLIENT_H = 746, 473
CAPTION = "^RAVEDEVURA Licenc"

GRADIENT_START = (0, 83, 128)
GRADIENT_END = (0, 138, 213)
FRAME = (155, 220, 255)
TITLE_BAND = (0, 69, 106)
CLOSE_FACE = (0, 83, 128)
CLOSE_LABEL = (0, 84, 128)
WHITE = (255, 255, 255)

# Client rectangles (left, top, width, height).
TITLE = (13, 7, 346, 25)
# The title is sized to its text, which is wider in the fonts that stand in
# for "Segoe UI" (Wine, Linux): its pixels may reach further right, always
# white on the band.
TITLE_TEXT = (13, 7, 720, 26)
CONNECTING = (32, 54, 228, 21)
RESULT = (32, 86, 164, 21)
MESSAGE = (32, 121, 689, 283)
PROXY_BOX = (168, 136, 409, 201)
# Inside the proxy box.
EDITS = {"host": (144, 16, 241, 28), "port": (144, 48, 241, 28),
         "username": (144, 80, 241, 28), "password": (144, 112, 241, 28)}
EDIT_LABELS = {"host": (64, 19, 71, 20), "port": (64, 51, 71, 20),
               "username": (28, 83, 107, 20), "password": (29, 115, 106, 20)}
BUTTON = (144, 153, 121, 33)


def rounded(value):
    """Both results where `value` lies exactly on a half, else the nearest."""
    low = math.floor(value)
    if value - low == 0.5:
        return {low, low + 1}
    return {math.floor(value + 0.5)}


def gradient_columns(width):
    """For each column, every colour the 100-band gradient may show there."""
    edges = [rounded(k * width / 100) for k in range(101)]
    columns = []
    for x in range(width):
        colours = set()
        for k in range(100):
            if min(edges[k]) <= x < max(edges[k + 1]):
                for g in rounded(GRADIENT_START[1] + k * (GRADIENT_END[1] - GRADIENT_START[1]) / 100):
                    for b in rounded(GRADIENT_START[2] + k * (GRADIENT_END[2] - GRADIENT_START[2]) / 100):
                        colours.add((GRADIENT_START[0], g, b))
        columns.append(colours)
    return columns


def inside(rect, x, y):
    left, top, w, h = rect
    return left <= x < left + w and top <= y < top + h


class Scene:
    """What each client pixel of a window of `width` x `height` must be.

    Controls keep their anchors when the client area grows: the title band
    stretches with the right edge, the close face and label move with the
    bottom edge.
    """

    def __init__(self, width, height, proxy_box, hidden_texts_strict):
        self.width, self.height = width, height
        self.gradient = gradient_columns(width)
        dy = height - CLIENT_H
        self.band = (1, 1, width - 2, 39)
        self.face = (281, 419 + dy, 184, 29)
        self.label = (321, 422 + dy, 104, 21)
        self.proxy_box = proxy_box
        # Where a status text would be: nothing may show there unless the
        # check may already have started.
        # The two status labels are sized to their texts, which run wider in
        # the fonts that stand in for "Segoe UI": they may reach as far right
        # as the message.
        self.status_texts = [] if hidden_texts_strict else [
            (CONNECTING[0], CONNECTING[1], MESSAGE[2], CONNECTING[3]),
            (RESULT[0], RESULT[1], MESSAGE[2], RESULT[3]),
            (MESSAGE[0], MESSAGE[1], MESSAGE[2], MESSAGE[3] + dy)]

    def rule(self, x, y):
        """('exact', colours) or ('text', background) or None (not modelled)."""
        if self.proxy_box and inside(PROXY_BOX, x, y):
            return None
        if inside(self.label, x, y):
            return ("text", CLOSE_LABEL)
        if inside(self.face, x, y):
            left, top, w, h = self.face
            edge = x in (left, left + w - 1) or y in (top, top + h - 1)
            return ("exact", {FRAME} if edge else {CLOSE_FACE})
        if inside(TITLE_TEXT, x, y):
            return ("title", None)
        if inside(self.band, x, y):
            return ("exact", {TITLE_BAND})
        if x in (0, self.width - 1) or y in (0, self.height - 1):
            return ("exact", {FRAME})
        if any(inside(r, x, y) for r in self.status_texts):
            return ("text", None)
        return ("exact", self.gradient[x])


def is_text_pixel(pixel, background):
    """White text anti-aliased onto `background`: every channel between the two."""
    return all(b <= p <= 255 for p, b in zip(pixel, background))


class WindowRun:
    """One start of the program, its window, and its end."""

    def __init__(self, opts, args, launcher=None, desktop=None):
        self.opts = opts
        self.desktop = desktop
        if opts.wine:
            wine.wine_desktop(desktop)
            command = launcher or ["wine", opts.exe]
        else:
            command = [opts.exe]
        self.process = subprocess.Popen(command + args, stdin=subprocess.DEVNULL,
                                        start_new_session=True)
        self.window = None

    def wait_for_window(self, timeout):
        def found():
            if self.process.poll() is not None:
                raise Failure(f"the program ended with code {self.process.returncode} "
                              "before showing its window")
            windows = display.visible_windows(CAPTION)
            return windows[0] if len(windows) == 1 else None
        self.window = display.wait_until(found, timeout, 0.02)
        if not self.window:
            raise Failure(f"no window captioned {CAPTION!r} appeared within {timeout} s")
        return self.window

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        if self.desktop:
            subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
            wine.wine_desktop(None)


class Checker(Checks):
    def __init__(self, opts, case):
        super().__init__()
        self.opts, self.case = opts, case
        self.shots = 0

    def save(self, shot, name, origin=None):
        self.shots += 1
        path = os.path.join(self.opts.artifacts, f"{self.case}-{self.shots}-{name}.png")
        shot.save_png(path)
        if origin:
            x, y = origin
            shot.save_png(path.replace(".png", "-window.png"),
                          (x - 4, y - 4, CLIENT_W + 8, CLIENT_H + 8))
        print(f"screenshot: {path}")

    # --- The window as a whole -------------------------------------------

    def compare(self, shot, origin, scene, title_background, limit=12):
        """Every modelled pixel of the window; returns the number that differ."""
        ox, oy = origin
        wrong = []
        title_ink = label_ink = 0
        for y in range(scene.height):
            for x in range(scene.width):
                pixel = shot.pixel(ox + x, oy + y)
                rule = scene.rule(x, y)
                if rule is None:
                    continue
                kind, value = rule
                if kind == "exact":
                    ok = pixel in value
                elif kind == "title":
                    ok = is_text_pixel(pixel, title_background)
                    title_ink += pixel != title_background
                else:
                    backgrounds = [value] if value else scene.gradient[x]
                    ok = any(is_text_pixel(pixel, b) for b in backgrounds)
                    if value == CLOSE_LABEL:
                        label_ink += pixel != CLOSE_LABEL
                if not ok:
                    wrong.append((x, y, pixel, kind, value))
        for x, y, pixel, kind, value in wrong[:limit]:
            want = sorted(value) if isinstance(value, set) else value
            self.errors.append(f"client pixel ({x}, {y}) is {pixel}, expected {kind} {want}")
        if len(wrong) > limit:
            self.errors.append(f"... {len(wrong)} pixels differ in all")
        # The texts themselves: some of their pixels must differ from their background.
        self.check(title_ink > 150, f"the title shows only {title_ink} pixels of text")
        self.check(label_ink > 60, f"the close label shows only {label_ink} pixels of text")
        return len(wrong)

    def check_outline(self, shot, origin, width, height):
        """The pixels just outside the window are not the window's."""
        ox, oy = origin
        ring = ([(ox + x, oy - 1) for x in range(0, width, 7)]
                + [(ox + x, oy + height) for x in range(0, width, 7)]
                + [(ox - 1, oy + y) for y in range(0, height, 7)]
                + [(ox + width, oy + y) for y in range(0, height, 7)])
        outside = [p for p in ring if shot.pixel(*p) is not None]
        framed = [p for p in outside if shot.pixel(*p) == FRAME]
        self.check(not framed, f"frame colour outside the window at {framed[:4]}: "
                               f"the window is larger than {width}x{height}")

    # --- The proxy box ----------------------------------------------------

    def box_pixel(self, shot, origin, x, y):
        return shot.pixel(origin[0] + PROXY_BOX[0] + x, origin[1] + PROXY_BOX[1] + y)

    def ink(self, shot, origin, rect, margin=3):
        """Dark pixels inside `rect` of the proxy box, `margin` in from its edges."""
        left, top, w, h = rect
        return [(x, y) for y in range(top + margin, top + h - margin)
                for x in range(left + margin, left + w - margin)
                if min(self.box_pixel(shot, origin, x, y)) < 110]

    def check_proxy_box(self, shot, origin):
        bw, bh = PROXY_BOX[2], PROXY_BOX[3]
        # White where nothing else sits: above the first edit, right of the
        # edits, left of and beside the button, below it, inside the box's
        # edge. (Captions in a wider stand-in font may reach further left.)
        white_areas = [(3, 3, bw - 6, 12), (bw - 20, 3, 17, bh - 6), (3, 142, 135, bh - 145),
                       (272, 150, 108, 40), (3, bh - 12, bw - 6, 9)]
        not_white = [(x, y) for left, top, w, h in white_areas
                     for y in range(top, top + h) for x in range(left, left + w)
                     if self.box_pixel(shot, origin, x, y) != WHITE]
        self.check(not not_white, f"the proxy box is not white at {not_white[:4]} "
                                  f"({len(not_white)} pixels)")
        # A raised edge: its bottom and right lines are a shade darker than
        # the white face, its top and left ones are not.
        def shade(points):
            return [self.box_pixel(shot, origin, x, y) for x, y in points]
        bottom = shade([(x, bh - 1) for x in range(10, bw - 10, 20)])
        right = shade([(bw - 1, y) for y in range(10, bh - 10, 20)])
        top = shade([(x, 0) for x in range(10, bw - 10, 20)])
        left = shade([(0, y) for y in range(10, bh - 10, 20)])
        self.check(all(p[0] == p[1] == p[2] and p[0] < 230 for p in bottom + right),
                   f"no shadow on the box's bottom and right edges: {set(bottom + right)}")
        self.check(all(min(p) > max(min(q) for q in bottom + right) for p in top + left),
                   f"the box's top and left edges are not lighter: {set(top + left)}")
        # Each edit has a visible border and an empty white inside.
        for name, (ex, ey, ew, eh) in EDITS.items():
            border = shade([(ex, ey + eh // 2), (ex + ew - 1, ey + eh // 2),
                            (ex + ew // 2, ey), (ex + ew // 2, ey + eh - 1)])
            self.check(all(p != WHITE for p in border), f"the {name} edit has no border: {border}")
        # The captions are right-aligned: their text ends at the right of their box.
        for name, rect in EDIT_LABELS.items():
            dots = self.ink(shot, origin, rect, margin=0)
            if self.check(len(dots) > 20, f"no text in the {name} caption"):
                right_end = max(x for x, _ in dots)
                slack = rect[0] + rect[2] - 1 - right_end
                self.check(slack <= 5, f"the {name} caption ends {slack} px left of its "
                                       "box's right side: not right-aligned")
        dots = self.ink(shot, origin, BUTTON, margin=4)
        self.check(len(dots) > 20, "no caption on the button")

    def check_no_proxy_box(self, shot, origin, scene):
        # Where the box would be, the gradient shows (the status texts aside).
        wrong = 0
        for y in range(PROXY_BOX[1], PROXY_BOX[1] + PROXY_BOX[3], 3):
            for x in range(PROXY_BOX[0], PROXY_BOX[0] + PROXY_BOX[2], 3):
                if not inside(MESSAGE, x, y):
                    wrong += shot.pixel(origin[0] + x, origin[1] + y) not in scene.gradient[x]
        self.check(wrong == 0, f"{wrong} sampled pixels of the hidden proxy box are not gradient")


# --- The cases --------------------------------------------------------------

def expected_origin(work_area, screen, size=(CLIENT_W, CLIENT_H)):
    """Centred in the work area, halves towards zero, not left of or above the desktop."""
    left, top, w, h = work_area
    x = left + int((w - size[0]) / 2)
    y = top + int((h - size[1]) / 2)
    return max(x, 0), max(y, 0)


def first_picture(checker, run, opts, scene_kwargs, work_area=None):
    """Waits for the window, then for a complete picture; checks it whole.

    The position is checked on the picture itself: the frame must be where
    the centring puts it (and xdotool must agree when the window is an X
    window of its own, not a part of Wine's virtual desktop).
    """
    run.wait_for_window(opts.timeout)
    probe = display.screenshot()
    screen = (0, 0, probe.width, probe.height)
    origin = expected_origin(work_area or screen, screen)
    if not run.desktop:
        geometry = display.window_geometry(run.window)
        checker.check(geometry[2:] == (CLIENT_W, CLIENT_H),
                      f"the window is {geometry[2]}x{geometry[3]}, not {CLIENT_W}x{CLIENT_H}")
        checker.check(geometry[:2] == origin,
                      f"the window is at {geometry[:2]}, expected {origin} (work area {work_area or screen})")
    scene = Scene(CLIENT_W, CLIENT_H, **scene_kwargs)

    # Poll until the title band is painted (the frame alone could be a
    # half-drawn picture); each picture with the band must already be whole.
    shot = None
    partial = []
    deadline = time.monotonic() + opts.timeout
    while time.monotonic() < deadline:
        candidate = display.screenshot()
        if candidate.pixel(origin[0] + 600, origin[1] + 20) == TITLE_BAND:
            shot = candidate
            if scene.proxy_box:
                box_white = checker.box_pixel(shot, origin, 8, 100) == WHITE
                if not box_white:
                    partial.append(shot)
                    time.sleep(0.05)
                    continue
            break
        time.sleep(0.05)
    if shot is None:
        shot = display.screenshot()
        checker.save(shot, "never-painted", origin)
        raise Failure("the window's title band never appeared where expected")
    if partial:
        checker.save(partial[0], "without-proxy-box", origin)
        checker.check(False, "a picture of the window without the proxy box was on the screen")
    # The picture that is compared: once the window's paint has ended.
    shot = display.settled(display.screenshot, (origin[0], origin[1], CLIENT_W, CLIENT_H), opts.timeout)
    checker.save(shot, "first", origin)
    title_background = shot.pixel(origin[0] + TITLE[0], origin[1] + TITLE[1])
    checker.check(title_background in (TITLE_BAND,) + opts.opaque_title,
                  f"the title's background is {title_background}, neither transparent "
                  f"over the band {TITLE_BAND} nor one of {opts.opaque_title}")
    checker.compare(shot, origin, scene, title_background)
    checker.check_outline(shot, origin, CLIENT_W, CLIENT_H)
    if scene.proxy_box:
        checker.check_proxy_box(shot, origin)
    else:
        checker.check_no_proxy_box(shot, origin, scene)
    return shot, origin, scene


def close_by_system(checker, run, opts, how="delete-window"):
    if how == "alt+F4":
        target = run.window
        if run.desktop:
            target = display.visible_windows("^velmor - Wine desktop$")[0]
        display.xdotool("windowfocus", "--sync", target)
        display.xdotool("key", "--clearmodifiers", "alt+F4")
    else:
        x11 = display.X11()
        x11.send_delete_window(run.window)
        x11.close()
    code = run.wait_exit(opts.exit_timeout)
    if checker.check(code is not None, f"the program did not end within {opts.exit_timeout} s "
                                       f"of a system close request ({how})"):
        checker.check(code == 0, f"the program ended with code {code}, not 0")


def case_plain(checker, opts):
    """No parameters: the window, then the check starts by itself; closed by the system."""
    run = WindowRun(opts, [])
    try:
        first_picture(checker, run, opts, dict(proxy_box=False, hidden_texts_strict=False))
        close_by_system(checker, run, opts)
    finally:
        run.kill()


def case_proxy(checker, opts):
    """With /proxy: the box in the first picture, nothing else beyond the static parts."""
    run = WindowRun(opts, ["/proxy"])
    try:
        first_picture(checker, run, opts, dict(proxy_box=True, hidden_texts_strict=True))
        close_by_system(checker, run, opts)
    finally:
        run.kill()


def case_cursor(checker, opts):
    """The hand pointer over the close label's own rectangle, nowhere else."""
    x11 = display.X11()
    if x11.cursor_fingerprint() is None:
        x11.close()
        raise Skip("the X server cannot report the pointer's picture (no XFixes)")
    run = WindowRun(opts, ["/proxy"])
    try:
        _, origin, scene = first_picture(checker, run, opts,
                                         dict(proxy_box=True, hidden_texts_strict=True))
        lx, ly, lw, lh = scene.label
        fx, fy, fw, fh = scene.face
        places = [
            ("close label, middle", lx + lw // 2, ly + lh // 2, True),
            ("close label, top-left pixel", lx, ly, True),
            ("close label, bottom-right pixel", lx + lw - 1, ly + lh - 1, True),
            ("close face left of the label", lx - 3, ly + lh // 2, False),
            ("close face below the label", lx + lw // 2, ly + lh + 1, False),
            ("close face right of the label", lx + lw + 2, ly + lh // 2, False),
            ("gradient", 600, 300, False),
            ("title band", 600, 20, False),
        ]
        seen = {}
        for name, x, y, _ in places:
            display.xdotool("mousemove", "--sync", origin[0] + x, origin[1] + y)
            fingerprint = None
            # The pointer changes when the program answers the motion; wait for it to settle.
            for _ in range(20):
                time.sleep(0.1)
                now = x11.cursor_fingerprint()
                if now == fingerprint:
                    break
                fingerprint = now
            seen[name] = fingerprint
        hands = {seen[name] for name, _, _, hand in places if hand}
        others = {seen[name] for name, _, _, hand in places if not hand}
        checker.check(len(hands) == 1, f"the pointer changes within the close label: {seen}")
        checker.check(len(others) == 1, f"the pointer differs outside the close label: {seen}")
        checker.check(not hands & others,
                      "the pointer over the close label is the same as elsewhere (no hand)")
        close_by_system(checker, run, opts)
    finally:
        x11.close()
        run.kill()


def case_keyboard(checker, opts):
    """The host edit has the focus first; Tab follows the tab order; '*' hides the password."""
    run = WindowRun(opts, ["/proxy"])
    try:
        _, origin, _ = first_picture(checker, run, opts,
                                     dict(proxy_box=True, hidden_texts_strict=True))
        display.xdotool("windowfocus", "--sync", run.window)
        time.sleep(0.5)
        display.xdotool("type", "--delay", "40", "abc")
        display.xdotool("key", "Tab")
        display.xdotool("type", "--delay", "40", "12")
        for name in ("username", "password"):
            display.xdotool("key", "Tab")
            # Eight: Wine's asterisks are small and faint, three leave too
            # little ink to tell from an empty edit.
            display.xdotool("type", "--delay", "40", "________")
        # Onto the button, so that no edit shows its caret.
        display.xdotool("key", "Tab")
        # Neither Escape nor Enter does anything: the button is neither the
        # window's cancel button nor its default one.
        display.xdotool("key", "Escape")

        def typed_shown():
            # Every edit shows its text (the checks below say how much is
            # enough), in a picture the paint has finished.
            shot = display.settled(display.screenshot, (origin[0], origin[1], CLIENT_W, CLIENT_H), opts.timeout)
            dots = {name: checker.ink(shot, origin, EDITS[name]) for name in EDITS}
            return shot if (len({x for x, _ in dots["host"]}) >= 8 and len({x for x, _ in dots["port"]}) >= 5
                            and len(dots["username"]) > 10 and len(dots["password"]) > 10) else None
        shot = display.wait_until(typed_shown, opts.timeout, 0.1) or display.screenshot()
        checker.save(shot, "typed", origin)
        checker.check(run.process.poll() is None, "Escape ended the program")

        def rows(name):
            # Rows counted from the edit's own top.
            dots = checker.ink(shot, origin, EDITS[name])
            top = EDITS[name][1]
            return dots, (sum(y - top for _, y in dots) / len(dots) if dots else None)

        host, _ = rows("host")
        port, _ = rows("port")
        user, user_y = rows("username")
        secret, secret_y = rows("password")
        checker.check(len({x for x, _ in host}) >= 8,
                      "the host edit shows no typed text: it did not have the focus first")
        checker.check(len({x for x, _ in port}) >= 5, "Tab did not move on to the port edit")
        checker.check(len(user) > 10, "the user name edit shows no typed text")
        if checker.check(len(secret) > 10, "the password edit shows no typed text"):
            # Underscores typed into both: the user name edit shows the underscores
            # on the baseline, the password edit shows asterisks well above it.
            checker.check(secret_y < user_y - 3,
                          f"the password shows its characters (ink centred at row "
                          f"{secret_y:.1f} of its edit, the user name's at {user_y:.1f}), not '*'")
        close_by_system(checker, run, opts)
    finally:
        run.kill()


def case_work_area(checker, opts, area):
    """Centred in the work area that the desktop publishes, not in the screen."""
    x11 = display.X11()
    x11.set_root_cardinals("_NET_WORKAREA", area)
    run = WindowRun(opts, ["/proxy"])
    try:
        first_picture(checker, run, opts, dict(proxy_box=True, hidden_texts_strict=True),
                      work_area=tuple(area))
        close_by_system(checker, run, opts)
    finally:
        run.kill()
        x11.set_root_cardinals("_NET_WORKAREA", None)
        x11.close()


def case_alt_f4(checker, opts):
    run = WindowRun(opts, ["/proxy"])
    try:
        first_picture(checker, run, opts, dict(proxy_box=True, hidden_texts_strict=True))
        close_by_system(checker, run, opts, how="alt+F4")
    finally:
        run.kill()


# Wine's virtual desktop for the two cases that need a window manager. Odd
# sizes, so that centring has halves to round: (1001 - 746) / 2 = 127.5.
DESKTOP = (1001, 701)


def case_desktop(checker, opts):
    """In a desktop smaller than the screen: centred in its work area."""
    run = WindowRun(opts, ["/proxy"], desktop=DESKTOP)
    try:
        first_picture(checker, run, opts, dict(proxy_box=True, hidden_texts_strict=True),
                      work_area=(0, 0) + DESKTOP)
        close_by_system(checker, run, opts, how="alt+F4")
    finally:
        run.kill()


def case_maximized(checker, opts):
    """Started maximized (a shortcut's "Run: Maximized"): the window fills the
    desktop, the title band stretches, the close face and label move down,
    the proxy box stays where it was."""
    run = WindowRun(opts, ["/proxy"], desktop=DESKTOP,
                    launcher=["wine", "start", "/wait", "/max", "/unix", opts.exe])
    try:
        run.wait_for_window(opts.timeout)
        width, height = DESKTOP
        scene = Scene(width, height, proxy_box=True, hidden_texts_strict=True)

        def painted():
            shot = display.screenshot()
            corner = shot.pixel(width - 1, height - 1) == FRAME
            band = shot.pixel(width - 20, 20) == TITLE_BAND
            return shot if corner and band else None
        shot = display.wait_until(painted, opts.timeout, 0.1)
        if not shot:
            shot = display.screenshot()
            checker.save(shot, "not-maximized")
            raise Failure(f"the window does not fill the {width}x{height} desktop: not maximized")
        shot = display.settled(display.screenshot, (0, 0, width, height), opts.timeout)
        checker.save(shot, "maximized")
        title_background = shot.pixel(TITLE[0], TITLE[1])
        checker.compare(shot, (0, 0), scene, title_background)
        checker.check_proxy_box(shot, (0, 0))
        close_by_system(checker, run, opts, how="alt+F4")
    finally:
        run.kill()


CASES = {
    "plain": (case_plain, False),
    "proxy": (case_proxy, False),
    "cursor": (case_cursor, False),
    "keyboard": (case_keyboard, False),
    # Work areas (left, top, width, height) as a desktop's panels leave them;
    # the second one is lower than the window, so the half rounds towards
    # zero on the negative side: the top is 200 + int((300 - 473) / 2) = 114.
    "work-area-offset": (lambda c, o: case_work_area(c, o, [100, 40, 1101, 900]), False),
    "work-area-small": (lambda c, o: case_work_area(c, o, [300, 200, 700, 300]), False),
    # Wine only: a keyboard close request, and Wine's own desktop (its work
    # area, and the start-up show state that needs a window manager).
    "alt-f4": (case_alt_f4, True),
    "desktop": (case_desktop, True),
    "maximized": (case_maximized, True),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--wineprefix", help="Wine prefix of these tests alone (made when missing)")
    opts = parser.parse_args()
    opts.timeout = 60 if opts.wine else 20
    # A connection attempt may hold the GUI thread for up to 15 s (its time
    # limit) before the close request is seen.
    opts.exit_timeout = 45
    # Under the classic look (no visual styles, Wine's default) the toolkit
    # paints transparent labels opaque in the button face colour.
    opts.opaque_title = ((212, 208, 200), (240, 240, 240)) if opts.wine else ()

    if reason := display.no_display_reason():
        print(f"SKIPPED: {reason}")
        return 77
    if not os.path.isfile(opts.exe):
        print(f"FAILED: {opts.exe} has not been built")
        return 1
    function, wine_only = CASES[opts.case]
    if wine_only and not opts.wine:
        print("SKIPPED: this case is for the Windows executable")
        return 77
    os.makedirs(opts.artifacts, exist_ok=True)
    if opts.wine:
        wine.prepare_wine(opts.wineprefix)
    if display.visible_windows(CAPTION):
        print("FAILED: a window of the program is already on this display")
        return 1

    checker = Checker(opts, opts.case)
    try:
        function(checker, opts)
    except Skip as skip:
        print(f"SKIPPED: {skip}")
        return 77
    except Failure as failure:
        checker.errors.append(str(failure))
    except Exception:
        checker.errors.append(traceback.format_exc())
    return finish(opts.case, checker.errors)


if __name__ == "__main__":
    sys.exit(main())

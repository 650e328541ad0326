#!/usr/bin/env python3
"""The connection check end to end: the real program against the real MariaDB
and tinyproxy, driven as a person would drive it, its answer read off the
screen.

    check_test.py --exe PATH --refused-exe PATH --refused-port N --peers ENV
                  [--wine --wineprefix DIR] --artifacts DIR --case NAME

A person types into the proxy box, clicks "Bezár", reads the window (here
tesseract reads it, in Hungarian), answers an error box with its OK button
and ends the program with "Ablak bezárása". The native Linux build runs
directly, the Windows build under Wine; the exit code is the program's own
(wine's for the Windows build).

Exit codes: 0 passed, 1 failed, 77 skipped (no X display).
"""
import argparse
import collections
import difflib
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import traceback
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
import xtools  # noqa: E402

CAPTION = "^RAVEDEVURA Licenc"

# Client rectangles (left, top, width, height).
PROXY_BOX = (168, 136, 409, 201)
EDITS = {"host": (144, 16, 241, 28), "port": (144, 48, 241, 28),
         "username": (144, 80, 241, 28), "password": (144, 112, 241, 28)}
BUTTON = (144, 153, 121, 33)
CLOSE_LABEL = (321, 422, 104, 21)
# Where the three status texts appear, with room for fonts wider than the
# design's (the stand-ins for "Segoe UI").
STATUS_AREA = (28, 48, 700, 362)
CONNECTING_AREA = (28, 50, 700, 30)
RESULT_AREA = (28, 82, 700, 32)
MESSAGE_AREA = (28, 117, 700, 292)

CONNECTING = "Kapcsolódás a licenc szerverhez..."
SUCCESS = "SIKERES kapcsolódás!"
FAILURE = "SIKERTELEN kapcsolódás!"
# How much the pictures are enlarged for tesseract.
SCALE = 4

LAST_LINE = ("Az új típusú frissítések bevezetése a közeljövőben várható, melynek pontos "
             "időpontjáról valamennyi partnerünket e-mailben tájékoztatjuk.")


def server_line(ip, host):
    return f"IP cím: {ip} (ha név megadható, akkor {host})"


def port_line(port):
    return f"Port: {port} (ha szükséges)"


def success_message(ip, host, port):
    return [
        "GRATULÁLUNK! Ez az üzenet azt jelenti, hogy az Ön számítógépe, és az Ön által használt "
        "informatikai környezet megfelelő beállításokkal rendelkezik, így a RAVEDEVURA által "
        "biztosított szoftver frissítései a jövőben zökkenőmentesen települnek.",
        "",
        "Ha szükséges, továbbíthatja a helyi informatikus / rendszergazda részére, hogy az Ön "
        "számítógépéről folyamatosan biztosítva legyen a kapcsolódás az alábbi számítógéphez:",
        "",
        server_line(ip, host),
        port_line(port),
        "",
        LAST_LINE,
    ]


def failure_message(ip, host, port):
    return [
        "Ez az üzenet azt jelenti, hogy az Ön számítógépe, vagy az informatikai környezet jelenleg "
        "nem rendelkezik megfelelő beállításokkal, így a RAVEDEVURA által biztosított szoftver "
        "frissítései a jövőben nem települnek.",
        "Ha Önnél jelenleg nincs Internet kapcsolat, kérjük, próbálja újra később!",
        "Ha Önnél jelenleg van aktív Internet kapcsolat, akkor kérjük, vegye fel a kapcsolatot a "
        "helyi informatikussal / rendszergazdával / internetszolgáltatójával, és kérje meg, hogy az "
        "Ön számítógépéről folyamatosan biztosítva legyen a kapcsolódás az alábbi számítógéphez:",
        "",
        server_line(ip, host),
        port_line(port),
        "",
        LAST_LINE,
    ]


# --- The cases ---------------------------------------------------------------

# What the person types into the proxy box ({NAME} from peers.env), or None
# when no box may appear; what the window must end with: "success",
# "failure", or the error box's lines (the state Stopped).
Case = collections.namedtuple("Case", "args exe typed outcome")
WRONG_PROXY_PASSWORD = "Not-the-proxy-Kx5"

CASES = {
    "direct": Case([], "loopback", None, "success"),
    "unreachable": Case([], "refused", None, "failure"),
    "proxy-auth": Case(["/proxy"], "loopback",
                       {"host": "127.0.0.1", "port": "{AUTH_PROXY_PORT}",
                        "username": "{PROXY_USER}", "password": "{PROXY_PASSWORD}"}, "success"),
    "proxy-wrong-password": Case(["/proxy"], "loopback",
                                 {"host": "127.0.0.1", "port": "{AUTH_PROXY_PORT}",
                                  "username": "{PROXY_USER}", "password": WRONG_PROXY_PASSWORD},
                                 "failure"),
    "proxy-empty": Case(["/proxy"], "loopback", {}, "success"),
    "port-abc": Case(["/proxy"], "loopback", {"host": "127.0.0.1", "port": "abc"},
                     ["Invalid connection parameter value:", "Proxy Port=abc",
                      "'abc' is not a valid integer value."]),
    "unknown-key": Case(["/proxy"], "loopback", {"host": "x;foo"},
                        ["Connection parameter name is unknown: foo."]),
    "upper-proxy": Case(["/PROXY"], "loopback", None, "success"),
    "proxy-second": Case(["x", "/proxy"], "loopback", None, "success"),
}


# --- Reading the screen ---------------------------------------------------------

def normalise(text):
    text = unicodedata.normalize("NFC", text)
    text = re.sub("[\u2018\u2019\u201a\u201b`\u00b4]", "'", text)
    text = re.sub("[\u201c\u201d\u201e]", '"', text)
    text = text.replace("\u2014", "-").replace("\u2013", "-")
    return " ".join(text.split())


def similarity(a, b):
    return difflib.SequenceMatcher(None, normalise(a), normalise(b), autojunk=False).ratio()


def plain(text):
    """Without accents or case: for key words."""
    decomposed = unicodedata.normalize("NFD", normalise(text))
    return "".join(c for c in decomposed if not unicodedata.combining(c)).lower()


def window_shot(window):
    """What the X server holds for one window (xwd -id). On Xvfb, Wine's
    message box stays black in the root window's picture, though the window
    itself holds its text."""
    data = subprocess.run(["xwd", "-id", str(window), "-silent"], check=True,
                          stdout=subprocess.PIPE).stdout
    return xtools.Screenshot(data)


def ink_levels(shot, rect, light_text):
    """`rect` as dark text on white, one grey byte a pixel: how far each pixel
    is from the background (the commonest level) towards the text's colour,
    white text on the window, dark text in a box."""
    x0, y0, w, h = rect
    levels = []
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            p = shot.pixel(x, y) or (0, 0, 0)
            levels.append(min(p) if light_text else max(p))
    background = collections.Counter(levels).most_common(1)[0][0]
    out = bytearray(len(levels))
    for i, v in enumerate(levels):
        if light_text:
            ink = (v - background) / max(255 - background, 1)
        else:
            ink = (background - v) / max(background, 1)
        out[i] = 255 - int(255 * min(max(ink, 0.0), 1.0))
    if not light_text:
        # A box's focus frame is a dotted line around the OK button, which
        # keeps tesseract from seeing the word inside: runs of single dark
        # pixels, each with no dark pixel beside, above or below it, and the
        # next dot two pixels on. Glyphs have no such runs.
        dark = [v < 160 for v in out]

        def at(x, y):
            return 0 <= x < w and 0 <= y < h and dark[y * w + x]

        def lone(x, y):
            return at(x, y) and not (at(x - 1, y) or at(x + 1, y) or at(x, y - 1) or at(x, y + 1))
        def in_run(x, y, dx, dy):
            # Three dots in a row, this one first, middle or last.
            return any(lone(x + a * dx, y + a * dy) and lone(x + b * dx, y + b * dy)
                       for a, b in ((-2, 2), (2, 4), (-2, -4)))
        for i in range(len(out)):
            x, y = i % w, i // w
            if lone(x, y) and (in_run(x, y, 1, 0) or in_run(x, y, 0, 1)):
                out[i] = 255
    return out


def ink_count(shot, rect, light_text=True):
    return sum(1 for v in ink_levels(shot, rect, light_text) if v < 128)


class Artifacts:
    """Files for a person to look at afterwards, numbered in the order made."""

    def __init__(self, directory, case):
        self.directory, self.case = directory, case
        self.count = 0
        self.start = time.monotonic()

    def path(self, name):
        self.count += 1
        return os.path.join(self.directory, f"check-{self.case}-{self.count}-{name}")

    def note(self, what):
        print(f"[{time.monotonic() - self.start:5.1f} s] {what}")


class Reader:
    """OCR of a part of the screen: dark text on white, SCALE times the size,
    then tesseract."""

    def __init__(self, artifacts):
        self.artifacts = artifacts
        # One thread: tesseract's OpenMP threads spin against each other on
        # a busy machine and take ten times as long.
        self.env = dict(os.environ, OMP_THREAD_LIMIT="1")

    def image(self, shot, rect, name, light_text):
        base = self.artifacts.path(name)
        pgm = base + ".pgm"
        with open(pgm, "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (rect[2], rect[3]) + bytes(ink_levels(shot, rect, light_text)))
        png = base + "-ocr.png"
        # Grey levels kept: tesseract's own binarisation reads the small,
        # hinted fonts of message boxes better than a fixed threshold.
        subprocess.run(["convert", pgm, "-resize", f"{SCALE * 100}%", png], check=True)
        os.remove(pgm)
        return png

    def text(self, shot, rect, name, light_text=True, lang="hun"):
        png = self.image(shot, rect, name, light_text)
        result = subprocess.run(["tesseract", png, "-", "-l", lang, "--psm", "6"], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        text = result.stdout
        with open(png.replace("-ocr.png", ".txt"), "w", encoding="utf-8") as f:
            f.write(text)
        return text

    def words(self, shot, rect, name, light_text=False, lang="eng"):
        """(word, centre x, centre y) in screen pixels."""
        png = self.image(shot, rect, name, light_text)
        result = subprocess.run(["tesseract", png, "-", "-l", lang, "--psm", "11", "tsv"], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        found = []
        for row in result.stdout.splitlines()[1:]:
            cells = row.split("\t")
            if len(cells) == 12 and cells[11].strip():
                left, top, width, height = (int(c) for c in cells[6:10])
                found.append((cells[11].strip(), rect[0] + (left + width / 2) / SCALE,
                              rect[1] + (top + height / 2) / SCALE))
        return found


def lines_of(text):
    return [line.strip() for line in text.splitlines() if line.strip()]


# --- One run of the program --------------------------------------------------

class Failure(Exception):
    pass


class Run:
    def __init__(self, opts, exe, args):
        command = (["wine"] if opts.wine else []) + [exe] + args
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, start_new_session=True)
        self.window = None
        self.origin = None

    def alive(self):
        return self.process.poll() is None

    def wait_for_window(self, timeout):
        def found():
            if not self.alive():
                raise Failure(f"the program ended with code {self.process.returncode} "
                              "before showing its window")
            windows = xtools.visible_windows(CAPTION)
            return windows[0] if len(windows) == 1 else None
        self.window = xtools.wait_until(found, timeout, 0.05)
        if not self.window:
            raise Failure(f"no window captioned {CAPTION!r} within {timeout} s")
        x, y, _, _ = xtools.window_geometry(self.window)
        self.origin = (x, y)

    def at(self, x, y):
        return self.origin[0] + int(x), self.origin[1] + int(y)

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.alive():
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def click(x, y):
    """As a hand does it: move there, let the program see the pointer arrive, press."""
    x, y = int(x), int(y)
    where = dict(item.split(":", 1) for item in xtools.xdotool("getmouselocation").split())
    # --sync waits for the pointer to move, so it would wait in vain (and
    # long) when it is already there.
    if (int(where["x"]), int(where["y"])) != (x, y):
        xtools.xdotool("mousemove", "--sync", x, y)
    time.sleep(0.2)
    xtools.xdotool("click", "1")


def type_text(text):
    # Through stdin: typed secrets stay off every command line.
    subprocess.run(["xdotool", "type", "--delay", "40", "--file", "-"], input=text.encode(),
                   check=True)


def centre(rect, within=(0, 0)):
    left, top, w, h = rect
    return within[0] + left + w / 2, within[1] + top + h / 2


def application_title(exe):
    """The error box's caption: the file name cut before its first full stop,
    every character after the first in lower case."""
    name = os.path.basename(exe).split(".")[0]
    return name[:1] + name[1:].lower()


class Checker:
    def __init__(self, opts, case):
        self.opts, self.case = opts, case
        self.errors = []
        self.artifacts = Artifacts(opts.artifacts, case)
        self.reader = Reader(self.artifacts)

    def check(self, condition, message):
        if not condition:
            self.errors.append(message)
        return condition

    def save(self, shot, name, crop=None):
        path = self.artifacts.path(name) + ".png"
        shot.save_png(path, crop)
        self.artifacts.note(f"screenshot {path}")

    def box_shown(self, shot, run):
        """The proxy box's white face, sampled where no edit or caption sits."""
        samples = [(8, 100), (PROXY_BOX[2] - 10, 60), (20, PROXY_BOX[3] - 8), (300, 175)]
        return all(shot.pixel(*run.at(PROXY_BOX[0] + x, PROXY_BOX[1] + y)) == (255, 255, 255)
                   for x, y in samples)

    def area(self, run, rect):
        return (run.origin[0] + rect[0], run.origin[1] + rect[1], rect[2], rect[3])

    # --- The verdict -------------------------------------------------------

    def read_verdict(self, run, shot, outcome, port):
        """The three status texts, read off the window by OCR."""
        text = self.reader.text(shot, self.area(run, STATUS_AREA), "status")
        self.artifacts.note(f"OCR of the status texts:\n{text.rstrip()}\n--")
        lines = lines_of(text)
        if not self.check(len(lines) >= 3, f"fewer than three lines of text in the window: {lines}"):
            return
        score = similarity(lines[0], CONNECTING)
        self.check(score >= 0.9, f"the first line reads {lines[0]!r}, not {CONNECTING!r} ({score:.2f})")

        want, other = (SUCCESS, FAILURE) if outcome == "success" else (FAILURE, SUCCESS)
        first_word = normalise(lines[1]).split(" ")[0]
        score, other_score = similarity(lines[1], want), similarity(lines[1], other)
        self.check(first_word == want.split(" ")[0] and score >= 0.85 and score > other_score,
                   f"the result line reads {lines[1]!r}, expected {want!r} "
                   f"({score:.2f}, {other_score:.2f} to {other!r})")

        ip, host = "127.0.0.1", "localhost"
        build = success_message if outcome == "success" else failure_message
        unbuild = failure_message if outcome == "success" else success_message
        expected = " ".join(build(ip, host, port))
        message = " ".join(lines[2:])
        score = similarity(message, expected)
        other_score = similarity(message, " ".join(unbuild(ip, host, port)))
        self.check(score >= 0.9 and score >= other_score + 0.1,
                   f"the message matches the {outcome} message only to {score:.2f} "
                   f"(the other one to {other_score:.2f})")
        key = "GRATULÁLUNK!" if outcome == "success" else "próbálja újra később!"
        self.check(plain(key) in plain(message), f"the message lacks {key!r}")
        # The two lines the administrator acts on: the address, the name and
        # the port exactly, the words around them tolerantly.
        want_server, want_port = server_line(ip, host), port_line(port)
        server = [normalise(line) for line in lines if normalise(line).startswith("IP")]
        ports = [normalise(line) for line in lines if normalise(line).startswith("Port")]
        self.check(len(server) == 1 and similarity(server[0], want_server) >= 0.9
                   and f" {ip} " in server[0] and f" {host})" in server[0],
                   f"the server line reads {server}, expected {want_server!r}")
        self.check(len(ports) == 1 and similarity(ports[0], want_port) >= 0.9
                   and ports[0].startswith(f"Port: {port} "),
                   f"the port line reads {ports}, expected {want_port!r}")

    def read_stopped(self, run, shot):
        """State Stopped: the connecting text, and nothing below it."""
        text = self.reader.text(shot, self.area(run, STATUS_AREA), "stopped")
        self.artifacts.note(f"OCR of the status texts:\n{text.rstrip()}\n--")
        lines = lines_of(text)
        self.check(len(lines) == 1 and similarity(lines[0], CONNECTING) >= 0.9,
                   f"the window reads {lines}, expected the connecting text alone")
        for name, rect in (("result", RESULT_AREA), ("message", MESSAGE_AREA)):
            ink = ink_count(shot, self.area(run, rect))
            self.check(ink == 0, f"{ink} pixels of text where the {name} would be")


# --- The steps of a case ------------------------------------------------------

def first_picture(checker, run, opts, with_box):
    """The window painted, with the proxy box exactly when expected."""
    run.wait_for_window(opts.timeout)

    def painted():
        shot = xtools.screenshot()
        band = shot.pixel(*run.at(600, 20)) == (0, 69, 106)
        if band and (not with_box or checker.box_shown(shot, run)):
            return shot
        return None
    shot = xtools.wait_until(painted, opts.timeout, 0.1)
    if not shot:
        shot = xtools.screenshot()
        checker.save(shot, "never-painted")
        raise Failure("the window never showed its title band"
                      + (" and the proxy box" if with_box else ""))
    checker.save(shot, "first")
    checker.artifacts.note("the window is painted")
    if not with_box:
        checker.check(not checker.box_shown(shot, run), "the proxy box is shown")
    return shot


def fill_in_proxy_box(checker, run, opts, typed):
    # The program waits for the person: nothing of the check starts.
    time.sleep(1.0)
    shot = xtools.screenshot()
    ink = ink_count(shot, checker.area(run, CONNECTING_AREA))
    checker.check(ink == 0, f"the check started while the proxy box was open ({ink} pixels of text)")
    xtools.xdotool("windowfocus", "--sync", run.window)
    box = PROXY_BOX[:2]
    for name in ("host", "port", "username", "password"):
        value = typed.get(name, "")
        if value:
            click(*run.at(*centre(EDITS[name], box)))
            type_text(value.format(**opts.peers))
    time.sleep(0.3)
    checker.save(xtools.screenshot(), "typed")
    click(*run.at(*centre(BUTTON, box)))


def wait_for_verdict(checker, run, opts):
    """Until the long message is on the screen and stays as it is."""
    deadline = time.monotonic() + opts.check_timeout
    saw_box = False
    last = None
    while time.monotonic() < deadline:
        if not run.alive():
            raise Failure(f"the program ended with code {run.process.returncode} during the check")
        if xtools.visible_windows(f"^{re.escape(opts.title)}$"):
            raise Failure("an error box appeared instead of a verdict")
        shot = xtools.screenshot()
        saw_box = saw_box or checker.box_shown(shot, run)
        ink = ink_count(shot, checker.area(run, MESSAGE_AREA))
        if ink > 1500 and last is not None and ink == last:
            checker.check(not saw_box, "the proxy box stayed on the screen during the check")
            time.sleep(0.3)
            return xtools.screenshot()
        last = ink if ink > 1500 else None
        time.sleep(0.3)
    shot = xtools.screenshot()
    checker.save(shot, "no-verdict")
    raise Failure(f"no message appeared within {opts.check_timeout} s")


def answer_error_box(checker, run, opts, lines):
    """The application's error box: its caption and text; OK closes it and
    the program goes on."""
    pattern = f"^{re.escape(opts.title)}$"
    box = xtools.wait_until(lambda: (xtools.visible_windows(pattern) or [None])[0],
                            opts.check_timeout, 0.1)
    if not box:
        checker.save(xtools.screenshot(), "no-error-box")
        raise Failure(f"no error box titled {opts.title!r} appeared")
    time.sleep(0.8)
    bx, by, bw, bh = xtools.window_geometry(box)
    shot = window_shot(box)
    checker.save(shot, "error-box")
    text = checker.reader.text(shot, (0, 0, bw, bh), "error-box", light_text=False, lang="eng")
    checker.artifacts.note(f"OCR of the error box:\n{text.rstrip()}\n--")
    read = [normalise(line) for line in lines_of(text)]
    at = 0
    for want in lines:
        # Each line in order; the icon may stand before the first, OK after the last.
        scores = [(max(similarity(line, want), similarity(line[-len(want):], want)), i)
                  for i, line in enumerate(read) if i >= at]
        best, index = max(scores, default=(0.0, -1))
        if checker.check(best >= 0.85, f"the error box lacks the line {want!r}: {read}"):
            at = index + 1
            if want.endswith("."):
                checker.check(read[index].endswith(want[-6:]),
                              f"the line {read[index]!r} does not end like {want[-6:]!r} (full stop)")
    # Without a window manager no title bar is drawn: the caption is the X
    # window's name, which the search above matched exactly.
    ok = [(x, y) for word, x, y in checker.reader.words(shot, (0, 0, bw, bh), "error-box-words")
          if word.strip(".,:;'\"") == "OK"]
    if not ok:
        raise Failure("no OK button readable in the error box")
    # The program waits behind the box: the window shows the connecting text.
    main = xtools.screenshot()
    checker.check(run.alive(), "the program ended while its error box was open")
    ink = ink_count(main, checker.area(run, CONNECTING_AREA))
    checker.check(ink > 100, "the connecting text is not on the screen behind the error box")
    click(bx + ok[0][0], by + ok[0][1])
    gone = xtools.wait_until(lambda: not xtools.visible_windows(pattern), 10, 0.1)
    if not gone:
        raise Failure("the error box did not close on OK")
    time.sleep(1.0)
    if not run.alive():
        raise Failure(f"the program ended (code {run.process.returncode}) after OK on its error box")
    shot = xtools.screenshot()
    checker.save(shot, "stopped")
    return shot


def close_by_label(checker, run, opts):
    """'Ablak bezárása' ends the program with exit code 0."""
    click(*run.at(*centre(CLOSE_LABEL)))
    code = run.wait_exit(opts.exit_timeout)
    checker.artifacts.note(f"exit code {code}")
    if checker.check(code is not None, f"the program did not end within {opts.exit_timeout} s "
                                       "of a click on 'Ablak bezárása'"):
        checker.check(code == 0, f"the program ended with code {code}, not 0")


class ProxyLog:
    """What the BasicAuth tinyproxy logs during one run: the proof that the
    attempt went through it, with credentials (HTTP/1.1)."""

    def __init__(self, opts):
        self.path = os.path.join(os.path.dirname(opts.peers_env), "log", "tinyproxy-auth.log")
        self.start = os.path.getsize(self.path) if os.path.isfile(self.path) else 0

    def new_text(self):
        if not os.path.isfile(self.path):
            return ""
        with open(self.path, encoding="utf-8", errors="replace") as f:
            f.seek(self.start)
            return f.read()


def check_proxy_log(checker, opts, log, outcome):
    request = f"CONNECT localhost:{opts.peers['DB_PORT']} HTTP/1.1"
    text = xtools.wait_until(lambda: (t := log.new_text()) and request in t and t, 5, 0.1) or ""
    checker.check(request in text, f"the BasicAuth proxy logged no {request!r} during this run")
    if outcome == "success":
        checker.check('Established connection to host "localhost"' in text,
                      "the BasicAuth proxy did not open the tunnel to the server")


def run_case(checker, opts, case):
    exe = opts.exe if case.exe == "loopback" else opts.refused_exe
    port = opts.peers["DB_PORT"] if case.exe == "loopback" else opts.refused_port
    opts.title = application_title(exe)
    through_proxy = (case.typed or {}).get("port") == "{AUTH_PROXY_PORT}"
    log = ProxyLog(opts) if through_proxy else None
    run = Run(opts, exe, case.args)
    try:
        first_picture(checker, run, opts, with_box=case.typed is not None)
        if case.typed is not None:
            fill_in_proxy_box(checker, run, opts, case.typed)
        if isinstance(case.outcome, list):
            shot = answer_error_box(checker, run, opts, case.outcome)
            checker.read_stopped(run, shot)
            # Stopped for good: nothing is retried.
            time.sleep(1.0)
            later = xtools.screenshot()
            ink = (ink_count(later, checker.area(run, MESSAGE_AREA))
                   + ink_count(later, checker.area(run, RESULT_AREA)))
            checker.check(ink == 0 and not xtools.visible_windows(f"^{re.escape(opts.title)}$"),
                          "the check went on after the error box")
        else:
            shot = wait_for_verdict(checker, run, opts)
            checker.save(shot, "succeeded" if case.outcome == "success" else "failed")
            checker.read_verdict(run, shot, case.outcome, port)
            if log:
                check_proxy_log(checker, opts, log, case.outcome)
        close_by_label(checker, run, opts)
    finally:
        run.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--refused-exe", required=True)
    parser.add_argument("--refused-port", required=True)
    parser.add_argument("--peers", required=True, help="peers.env of the velmor_peers fixture")
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--wineprefix")
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    opts = parser.parse_args()
    opts.timeout = 60 if opts.wine else 20
    # The refused port fails at once; 15 s is the client's own limit per step.
    opts.check_timeout = 45
    opts.exit_timeout = 30

    if reason := xtools.no_display_reason():
        print(f"SKIPPED: {reason}")
        return 77
    for tool in ("tesseract", "convert", "xdotool", "xwd"):
        if not shutil.which(tool):
            print(f"FAILED: {tool} is missing (scripts/setup installs it)")
            return 1
    langs = subprocess.run(["tesseract", "--list-langs"], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True).stdout.split()
    if "hun" not in langs:
        print("FAILED: tesseract has no Hungarian data (tesseract-ocr-hun)")
        return 1
    case = CASES[opts.case]
    for exe in (opts.exe, opts.refused_exe):
        if not os.path.isfile(exe):
            print(f"FAILED: {exe} has not been built")
            return 1
    opts.peers_env = opts.peers
    opts.peers = xtools.peer_settings(opts.peers) if os.path.isfile(opts.peers) else {}
    if case.exe == "loopback" and "DB_PORT" not in opts.peers:
        print(f"FAILED: no peer settings in {opts.peers}")
        return 1
    os.makedirs(opts.artifacts, exist_ok=True)
    if opts.wine:
        xtools.prepare_wine(opts.wineprefix)
    if xtools.visible_windows(CAPTION):
        print("FAILED: a window of the program is already on this display")
        return 1

    checker = Checker(opts, opts.case)
    try:
        run_case(checker, opts, case)
    except Failure as failure:
        checker.errors.append(str(failure))
    except Exception:
        checker.errors.append(traceback.format_exc())
    return xtools.finish(opts.case, checker.errors)


if __name__ == "__main__":
    sys.exit(main())

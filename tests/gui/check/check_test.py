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
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import traceback

from velmorgui import display, peers, wine
from velmorgui.ocr import Reader, ink_count, lines_of, normalise, plain, similarity
from velmorgui.verdict import Artifacts, Checks, Failure, finish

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

# The program's limit on one whole attempt, in seconds.
ATTEMPT_LIMIT = 60

CONNECTING = "Kapcsolódás a licenc szerverhez..."
SUCCESS = "SIKERES kapcsolódás!"
FAILURE = "SIKERTELEN kapcsolódás!"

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
# `drip`: the typed proxy is one of the test's own that drips its reply, so
# that only the program's 60-s limit on the whole attempt ends the check.
Case = collections.namedtuple("Case", "args exe typed outcome drip", defaults=(False,))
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
    "proxy-drip": Case(["/proxy"], "loopback", {"host": "127.0.0.1", "port": "{DRIP_PROXY_PORT}"},
                       "failure", drip=True),
    "upper-proxy": Case(["/PROXY"], "loopback", None, "success"),
    "proxy-second": Case(["x", "/proxy"], "loopback", None, "success"),
}


# --- Reading the screen ---------------------------------------------------------

# --- One run of the program --------------------------------------------------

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
            windows = display.visible_windows(CAPTION)
            return windows[0] if len(windows) == 1 else None
        self.window = display.wait_until(found, timeout, 0.05)
        if not self.window:
            raise Failure(f"no window captioned {CAPTION!r} within {timeout} s")
        x, y, _, _ = display.window_geometry(self.window)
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


def centre(rect, within=(0, 0)):
    left, top, w, h = rect
    return within[0] + left + w / 2, within[1] + top + h / 2


def application_title(exe):
    """The error box's caption: the file name cut before its first full stop,
    every character after the first in lower case."""
    name = os.path.basename(exe).split(".")[0]
    return name[:1] + name[1:].lower()


class Checker(Checks):
    def __init__(self, opts, case):
        super().__init__()
        self.opts, self.case = opts, case
        self.artifacts = Artifacts(opts.artifacts, "check-" + case)
        self.reader = Reader(self.artifacts)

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
        shot = display.screenshot()
        band = shot.pixel(*run.at(600, 20)) == (0, 69, 106)
        if band and (not with_box or checker.box_shown(shot, run)):
            return shot
        return None
    shot = display.wait_until(painted, opts.timeout, 0.1)
    if not shot:
        shot = display.screenshot()
        checker.save(shot, "never-painted")
        raise Failure("the window never showed its title band"
                      + (" and the proxy box" if with_box else ""))
    checker.save(shot, "first")
    checker.artifacts.note("the window is painted")
    if not with_box:
        checker.check(not checker.box_shown(shot, run), "the proxy box is shown")
    return shot


def edit_ink(shot, run, name):
    """Dark pixels inside an edit of the proxy box, its border left out: the
    typed text, and the caret when it is on."""
    left, top, w, h = EDITS[name]
    x0, y0 = run.at(PROXY_BOX[0] + left + 3, PROXY_BOX[1] + top + 3)
    return sum(1 for y in range(y0, y0 + h - 6) for x in range(x0, x0 + w - 6)
               if min(shot.pixel(x, y) or (255, 255, 255)) < 110)


def nothing_started(checker, run, opts, painted_at):
    """The program waits for the person: nothing of the check starts. Its
    timer, had FormShow started it, would fire 500 ms after the window came
    up, and the handler puts the connecting text on the screen before it
    does anything else. So the host edit is typed into and emptied again,
    each time waiting for the echo, until a round trip begins a second after
    the first picture: the program's loop has then run past the timer's
    time, and its text would be there."""
    display.xdotool("windowfocus", "--sync", run.window)
    display.click(*run.at(*centre(EDITS["host"], PROXY_BOX[:2])))
    trips = 0
    while True:
        begun = time.monotonic()
        display.type_text("WWWWWWWW")
        if not display.wait_until(lambda: edit_ink(display.screenshot(), run, "host") > 90, opts.timeout, 0.05):
            raise Failure("text typed into the host edit never showed")
        display.xdotool("key", "--delay", "40", *["BackSpace"] * 8)
        if not display.wait_until(lambda: edit_ink(display.screenshot(), run, "host") < 60, opts.timeout, 0.05):
            raise Failure("the host edit never emptied again")
        trips += 1
        if begun - painted_at >= 1.0:
            break
    shot = display.screenshot()
    ink = ink_count(shot, checker.area(run, CONNECTING_AREA))
    checker.artifacts.note(f"{trips} round trips through the host edit before looking for the connecting text")
    checker.check(ink == 0, f"the check started while the proxy box was open ({ink} pixels of text)")


def fill_in_proxy_box(checker, run, opts, typed):
    box = PROXY_BOX[:2]
    for name in ("host", "port", "username", "password"):
        value = typed.get(name, "")
        if value:
            display.click(*run.at(*centre(EDITS[name], box)))
            display.type_text(value.format(**opts.peers))
    time.sleep(0.3)
    checker.save(display.screenshot(), "typed")
    display.click(*run.at(*centre(BUTTON, box)))


def wait_for_verdict(checker, run, opts):
    """Until the long message is on the screen and stays as it is."""
    deadline = time.monotonic() + opts.check_timeout
    saw_box = False
    last = None
    while time.monotonic() < deadline:
        if not run.alive():
            raise Failure(f"the program ended with code {run.process.returncode} during the check")
        if display.visible_windows(f"^{re.escape(opts.title)}$"):
            raise Failure("an error box appeared instead of a verdict")
        shot = display.screenshot()
        saw_box = saw_box or checker.box_shown(shot, run)
        ink = ink_count(shot, checker.area(run, MESSAGE_AREA))
        if ink > 1500 and last is not None and ink == last:
            checker.check(not saw_box, "the proxy box stayed on the screen during the check")
            time.sleep(0.3)
            return display.screenshot()
        last = ink if ink > 1500 else None
        time.sleep(0.3)
    shot = display.screenshot()
    checker.save(shot, "no-verdict")
    raise Failure(f"no message appeared within {opts.check_timeout} s")


def answer_error_box(checker, run, opts, lines):
    """The application's error box: its caption and text; OK closes it and
    the program goes on."""
    pattern = f"^{re.escape(opts.title)}$"
    box = display.wait_until(lambda: (display.visible_windows(pattern) or [None])[0],
                            opts.check_timeout, 0.1)
    if not box:
        checker.save(display.screenshot(), "no-error-box")
        raise Failure(f"no error box titled {opts.title!r} appeared")
    # Its text drawn, and the picture no longer changing.
    def written():
        _, _, w, h = display.window_geometry(box)
        return ink_count(display.window_shot(box), (0, 0, w, h), light_text=False) > 300
    if not display.wait_until(written, opts.check_timeout, 0.1):
        checker.save(display.window_shot(box), "error-box-blank")
        raise Failure("the error box never showed its text")
    bx, by, bw, bh = display.window_geometry(box)
    shot = display.settled(lambda: display.window_shot(box), (0, 0, bw, bh), opts.check_timeout)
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
    main = display.screenshot()
    checker.check(run.alive(), "the program ended while its error box was open")
    ink = ink_count(main, checker.area(run, CONNECTING_AREA))
    checker.check(ink > 100, "the connecting text is not on the screen behind the error box")
    display.click(bx + ok[0][0], by + ok[0][1])
    gone = display.wait_until(lambda: not display.visible_windows(pattern), 10, 0.1)
    if not gone:
        raise Failure("the error box did not close on OK")
    time.sleep(1.0)
    if not run.alive():
        raise Failure(f"the program ended (code {run.process.returncode}) after OK on its error box")
    shot = display.screenshot()
    checker.save(shot, "stopped")
    return shot


def close_by_label(checker, run, opts):
    """'Ablak bezárása' ends the program with exit code 0."""
    display.click(*run.at(*centre(CLOSE_LABEL)))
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
    text = display.wait_until(lambda: (t := log.new_text()) and request in t and t, 5, 0.1) or ""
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
    drip = None
    if case.drip:
        # A header that would take two minutes to drip, a byte every 2 s.
        drip = peers.DripProxy(b"HTTP/1.1 200 OK\r\nX-Drip: " + b"d" * 34, 2.0)
        opts.peers["DRIP_PROXY_PORT"] = str(drip.port)
    run = Run(opts, exe, case.args)
    try:
        first_picture(checker, run, opts, with_box=case.typed is not None)
        if case.typed is not None:
            nothing_started(checker, run, opts, time.monotonic())
            fill_in_proxy_box(checker, run, opts, case.typed)
        clicked = time.monotonic()
        if isinstance(case.outcome, list):
            shot = answer_error_box(checker, run, opts, case.outcome)
            checker.read_stopped(run, shot)
            # Stopped for good: nothing is retried.
            time.sleep(1.0)
            later = display.screenshot()
            ink = (ink_count(later, checker.area(run, MESSAGE_AREA))
                   + ink_count(later, checker.area(run, RESULT_AREA)))
            checker.check(ink == 0 and not display.visible_windows(f"^{re.escape(opts.title)}$"),
                          "the check went on after the error box")
        else:
            shot = wait_for_verdict(checker, run, opts)
            if drip:
                # The 500-ms timer, the 400-ms pause, the attempt held to its
                # limit, another pause; the margin is for Wine on a busy
                # machine, not for another limit.
                took = time.monotonic() - clicked
                checker.artifacts.note(f"the verdict came {took:.1f} s after Bezár, "
                                       f"{drip.sent} bytes of the proxy's reply dripped")
                checker.check(drip.asked.is_set(), "the drip proxy was never asked")
                checker.check(ATTEMPT_LIMIT <= took <= ATTEMPT_LIMIT + 25,
                              f"the verdict came {took:.1f} s after Bezár, not about {ATTEMPT_LIMIT} s")
            checker.save(shot, "succeeded" if case.outcome == "success" else "failed")
            checker.read_verdict(run, shot, case.outcome, port)
            if log:
                check_proxy_log(checker, opts, log, case.outcome)
        close_by_label(checker, run, opts)
    finally:
        run.kill()
        if drip:
            drip.close()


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
    if CASES[opts.case].drip:
        opts.check_timeout = ATTEMPT_LIMIT + 40
    opts.exit_timeout = 30

    if reason := display.no_display_reason():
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
    opts.peers = peers.peer_settings(opts.peers) if os.path.isfile(opts.peers) else {}
    if case.exe == "loopback" and "DB_PORT" not in opts.peers:
        print(f"FAILED: no peer settings in {opts.peers}")
        return 1
    os.makedirs(opts.artifacts, exist_ok=True)
    if opts.wine:
        wine.prepare_wine(opts.wineprefix)
    if display.visible_windows(CAPTION):
        print("FAILED: a window of the program is already on this display")
        return 1

    checker = Checker(opts, opts.case)
    try:
        run_case(checker, opts, case)
    except Failure as failure:
        checker.errors.append(str(failure))
    except Exception:
        checker.errors.append(traceback.format_exc())
    return finish(opts.case, checker.errors)


if __name__ == "__main__":
    sys.exit(main())

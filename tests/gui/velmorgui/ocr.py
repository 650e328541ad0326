"""Reading the window's texts off the screen: a part of a screenshot as dark
text on white, enlarged, read by tesseract (Hungarian for the window,
English for the error box), and tolerant comparison of what it read."""
import collections
import difflib
import os
import re
import subprocess
import unicodedata

# How much the pictures are enlarged for tesseract.
SCALE = 4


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

#!/usr/bin/env python3
"""Draws VelmorCheck's icon picture and writes it as one RGBA PNG per size.

    make_icon.py OUTDIR 256 128 64 48 32 16

writes OUTDIR/icon-<size>.png for each size. The picture: a rounded tile in
the window's own gradient (0,83,128) -> (0,138,213) with its light frame
colour (155,220,255), a white database cylinder, and a green badge with a
white tick -- "can I reach the database?", answered yes.

Each size is drawn on its own from signed distances, with one pixel of
anti-aliasing, so the small sizes stay sharp instead of being scaled down
from the large one. Only the standard library is used, so the build needs
nothing beyond python3.
"""
import math
import struct
import sys
import zlib

START = (0, 83, 128)
END = (0, 138, 213)
FRAME = (155, 220, 255)
WHITE = (255, 255, 255)
BADGE = (46, 160, 67)
BADGE_RIM = (255, 255, 255)


def rounded_rect(px, py, cx, cy, hw, hh, r):
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def ellipse(px, py, cx, cy, rx, ry):
    # Not exact, but close enough near the rim for anti-aliasing.
    k = math.hypot((px - cx) / rx, (py - cy) / ry)
    return (k - 1.0) * min(rx, ry)


def segment(px, py, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(px - ax - t * dx, py - ay - t * dy) - half_width


def coverage(distance, pixel):
    """Share of a pixel inside a shape whose edge is `distance` away."""
    return min(max(0.5 - distance / pixel, 0.0), 1.0)


def over(dst, colour, alpha):
    """Paints `colour` with `alpha` over the premultiplied pixel `dst`."""
    r, g, b, a = dst
    return (colour[0] * alpha + r * (1 - alpha),
            colour[1] * alpha + g * (1 - alpha),
            colour[2] * alpha + b * (1 - alpha),
            alpha + a * (1 - alpha))


def shade(u, v, pixel):
    """Premultiplied RGBA at the unit-square point (u, v)."""
    px = (0.0, 0.0, 0.0, 0.0)

    tile = rounded_rect(u, v, 0.5, 0.5, 0.47, 0.47, 0.16)
    t = min(max((u - 0.03) / 0.94, 0.0), 1.0)
    fill = tuple(s + (e - s) * t for s, e in zip(START, END))
    px = over(px, FRAME, coverage(tile, pixel))
    rim = max(0.018, pixel)
    px = over(px, fill, coverage(tile + rim, pixel))

    # The database: a cylinder with two bands, left of centre.
    cx, rx, ry = 0.44, 0.25, 0.075
    top, bottom = 0.24, 0.70
    body = max(abs(u - cx) - rx, max(top - v, v - bottom))
    cylinder = min(body, ellipse(u, v, cx, top, rx, ry), ellipse(u, v, cx, bottom, rx, ry))
    px = over(px, WHITE, coverage(cylinder, pixel))
    line = max(0.022, 0.8 * pixel)
    inside = coverage(cylinder + line, pixel)
    # The lid's whole rim, then the front halves of two bands lower down.
    rims = [abs(ellipse(u, v, cx, top, rx, ry)) - line / 2]
    for y in (top + 0.155, top + 0.31):
        rims.append(max(abs(ellipse(u, v, cx, y, rx, ry)) - line / 2, y - v))
    px = over(px, START, coverage(min(rims), pixel) * inside)

    # The badge: a green disc with a white tick, bottom right.
    bx, by, br = 0.70, 0.70, 0.21
    disc = math.hypot(u - bx, v - by) - br
    px = over(px, BADGE_RIM, coverage(disc - max(0.03, pixel), pixel))
    px = over(px, BADGE, coverage(disc, pixel))
    stroke = max(0.034, 0.9 * pixel)
    tick = min(segment(u, v, bx - 0.105, by + 0.005, bx - 0.03, by + 0.08, stroke),
               segment(u, v, bx - 0.03, by + 0.08, bx + 0.11, by - 0.075, stroke))
    px = over(px, WHITE, coverage(tick, pixel))
    return px


def render(size):
    pixel = 1.0 / size
    rows = []
    for y in range(size):
        row = bytearray(b"\0")  # PNG filter type 0 for the row
        v = (y + 0.5) * pixel
        for x in range(size):
            r, g, b, a = shade((x + 0.5) * pixel, v, pixel)
            if a > 0:
                r, g, b = r / a, g / a, b / a
            row += bytes(min(255, max(0, round(c))) for c in (r, g, b, a * 255))
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: make_icon.py OUTDIR SIZE...")
    outdir = argv[1]
    for size in map(int, argv[2:]):
        with open(f"{outdir}/icon-{size}.png", "wb") as f:
            f.write(png(size, render(size)))


if __name__ == "__main__":
    main(sys.argv)

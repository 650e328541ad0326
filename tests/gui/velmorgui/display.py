"""The X server as the screen tests see it: screenshots as pixel arrays and
PNG files, xdotool for windows, the mouse and the keys, and libX11/libXfixes
through ctypes for what neither tool does (a WM_DELETE_WINDOW message
without a window manager, the root window's properties, the pointer's
picture).

Only the standard library and the command-line tools scripts/setup installs
(xwd, xdotool, xdpyinfo).
"""
import ctypes
import ctypes.util
import hashlib
import os
import struct
import subprocess
import time
import zlib


class Screenshot:
    """The root window as 24-bit RGB, read from xwd's dump (X Window Dump v7)."""

    def __init__(self, data):
        fields = struct.unpack_from(">25I", data)
        (header_size, version, _fmt, _depth, width, height, _xoff, byte_order,
         _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual,
         red_mask, green_mask, blue_mask, _bits_rgb, _entries, ncolors) = fields[:20]
        if version != 7 or bits_per_pixel not in (24, 32):
            raise ValueError(f"unexpected xwd dump: version {version}, {bits_per_pixel} bpp")
        self.width, self.height = width, height
        offset = header_size + 12 * ncolors
        pixels = data[offset:offset + bytes_per_line * height]
        step = bits_per_pixel // 8
        order = "little" if byte_order == 0 else "big"
        masks = (red_mask, green_mask, blue_mask)
        rgb = bytearray(width * height * 3)
        if step == 4 and all(m in (0xFF, 0xFF00, 0xFF0000) for m in masks):
            # The usual 24-bit TrueColor dump: one byte per channel, so the
            # channels are strided slices (fast) rather than masked values.
            def byte_of(mask):
                index = (mask.bit_length() - 1) // 8
                return index if order == "little" else 3 - index
            for y in range(height):
                row = pixels[y * bytes_per_line:y * bytes_per_line + width * 4]
                out = y * width * 3
                for channel, mask in enumerate(masks):
                    rgb[out + channel:out + width * 3:3] = row[byte_of(mask)::4]
        else:
            shifts = [(mask, (mask & -mask).bit_length() - 1) for mask in masks]
            out = 0
            for y in range(height):
                row = y * bytes_per_line
                for x in range(width):
                    at = row + x * step
                    value = int.from_bytes(pixels[at:at + step], order)
                    for mask, shift in shifts:
                        rgb[out] = (value & mask) >> shift
                        out += 1
        self.rgb = bytes(rgb)

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])

    def save_png(self, path, crop=None):
        x0, y0, w, h = crop or (0, 0, self.width, self.height)
        x0, y0 = max(x0, 0), max(y0, 0)
        w, h = min(w, self.width - x0), min(h, self.height - y0)
        rows = b"".join(b"\0" + self.rgb[((y0 + y) * self.width + x0) * 3:
                                         ((y0 + y) * self.width + x0 + w) * 3]
                        for y in range(h))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body)))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n"
                    + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def screenshot():
    data = subprocess.run(["xwd", "-root", "-silent"], check=True,
                          stdout=subprocess.PIPE).stdout
    return Screenshot(data)


def xdotool(*args, check=True):
    result = subprocess.run(["xdotool", *map(str, args)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    if check and result.returncode != 0:
        raise RuntimeError(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
    return result.stdout


def visible_windows(name_regex):
    out = xdotool("search", "--onlyvisible", "--name", name_regex, check=False)
    return [int(w) for w in out.split()]


def window_geometry(window):
    out = xdotool("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


# --- libX11 and libXfixes ----------------------------------------------------

class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class X11:
    CLIENT_MESSAGE = 33

    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_long, ctypes.POINTER(_XEvent)]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                           ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_void_p, ctypes.c_int]
        self.x.XDeleteProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(os.environ.get("DISPLAY", "").encode())
        if not self.display:
            raise RuntimeError("cannot open the X display")
        self.fixes = None
        name = ctypes.util.find_library("Xfixes") or "libXfixes.so.3"
        try:
            self.fixes = ctypes.CDLL(name)
            self.fixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
            self.fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        except OSError:
            self.fixes = None

    def close(self):
        self.x.XCloseDisplay(self.display)

    def send_delete_window(self, window):
        """What a window manager sends when the user closes a window (ICCCM 4.2.8.1)."""
        event = _XEvent()
        event.xclient.type = self.CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.x.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.display)

    def set_root_cardinals(self, name, values):
        """What a desktop's panels publish, e.g. _NET_WORKAREA (EWMH); None removes it.

        Keep this connection open while the property is needed: Xvfb resets,
        root properties and all, when its last client leaves.
        """
        root = self.x.XDefaultRootWindow(self.display)
        atom = self.x.XInternAtom(self.display, name.encode(), 0)
        if values is None:
            self.x.XDeleteProperty(self.display, root, atom)
        else:
            data = (ctypes.c_long * len(values))(*values)  # format 32 travels as longs
            cardinal = 6  # XA_CARDINAL
            self.x.XChangeProperty(self.display, root, atom, cardinal, 32, 0,  # PropModeReplace
                                   ctypes.cast(data, ctypes.c_void_p), len(values))
        self.x.XFlush(self.display)

    def cursor_fingerprint(self):
        """A digest of the pointer's current picture, or None without XFixes."""
        if self.fixes is None:
            return None
        image = self.fixes.XFixesGetCursorImage(self.display)
        if not image:
            return None
        c = image.contents
        count = c.width * c.height
        argb = struct.pack(f"{count}I", *(c.pixels[i] & 0xFFFFFFFF for i in range(count)))
        digest = hashlib.sha1(struct.pack("4H", c.width, c.height, c.xhot, c.yhot) + argb).hexdigest()
        self.x.XFree(image)
        return digest


def wait_until(predicate, timeout, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def changed_pixels(a, b, rect):
    """How many pixels of `rect` differ between two pictures of the screen."""
    x0, y0, w, h = rect
    if (a.width, a.height) != (b.width, b.height):
        return w * h
    count = 0
    for y in range(max(y0, 0), min(y0 + h, a.height)):
        left = (y * a.width + max(x0, 0)) * 3
        right = (y * a.width + min(x0 + w, a.width)) * 3
        row_a, row_b = a.rgb[left:right], b.rgb[left:right]
        if row_a != row_b:
            count += sum(1 for i in range(0, len(row_a), 3) if row_a[i:i + 3] != row_b[i:i + 3])
    return count


def settled(take, rect, timeout, blink=64, interval=0.05):
    """The picture from take() once the next one shows `rect` the same but
    for at most `blink` pixels (an edit's caret blinks on its own): the
    program has finished painting it. After `timeout` s, the last picture,
    settled or not, for the caller's checks to judge."""
    deadline = time.monotonic() + timeout
    last = take()
    while True:
        time.sleep(interval)
        shot = take()
        if changed_pixels(last, shot, rect) <= blink or time.monotonic() >= deadline:
            return shot
        last = shot


def window_shot(window):
    """What the X server holds for one window (xwd -id). On Xvfb, Wine's
    message box stays black in the root window's picture, though the window
    itself holds its text."""
    data = subprocess.run(["xwd", "-id", str(window), "-silent"], check=True,
                          stdout=subprocess.PIPE).stdout
    return Screenshot(data)


def click(x, y):
    """As a hand does it: move there, let the program see the pointer arrive, press."""
    x, y = int(x), int(y)
    where = dict(item.split(":", 1) for item in xdotool("getmouselocation").split())
    # --sync waits for the pointer to move, so it would wait in vain (and
    # long) when it is already there.
    if (int(where["x"]), int(where["y"])) != (x, y):
        xdotool("mousemove", "--sync", x, y)
    time.sleep(0.2)
    xdotool("click", "1")


def type_text(text):
    # Through stdin: typed secrets stay off every command line.
    subprocess.run(["xdotool", "type", "--delay", "40", "--file", "-"], input=text.encode(),
                   check=True)


def no_display_reason():
    """Why no screen test can run here (a text for SKIPPED), or None."""
    if not os.environ.get("DISPLAY") or subprocess.run(
            ["xdpyinfo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        return ("no X display (DISPLAY unset or not answering); "
                "scripts/test starts Xvfb and exports DISPLAY")
    return None

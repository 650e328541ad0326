"""Wine for the screen tests of the Windows build: a prefix and a wineserver
of the tests' own, and Wine's virtual desktop when a case needs a window
manager."""
import os
import subprocess


def prepare_wine(prefix):
    """A prefix, and a wineserver, of the window tests' own.

    A wineserver serves one X display: the first process's. A prefix shared
    with tests started on another display would put the window there, and
    report that display's size as the work area.
    """
    if prefix:
        os.environ["WINEPREFIX"] = prefix
    os.environ.setdefault("WINEDEBUG", "-all")
    os.environ.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-k"], **quiet)
    subprocess.run(["wineserver", "-w"], **quiet)
    if prefix and not os.path.isfile(os.path.join(prefix, "system.reg")):
        os.makedirs(prefix, exist_ok=True)
        subprocess.run(["wineboot", "-i"], env=dict(os.environ, WINEARCH="win32"), **quiet)
        subprocess.run(["wineserver", "-w"], **quiet)
    # Plain X windows, whatever a test stopped half-way left behind.
    wine_desktop(None)


def wine_desktop(size):
    """Runs the prefix's programs in a Wine virtual desktop of `size` (w, h),
    or as plain X windows (None).

    In its desktop Wine is the window manager: it maximizes windows (a bare
    X server has nobody to do it), and its work area is the desktop's.
    """
    key = r"HKCU\Software\Wine\Explorer"
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if size:
        subprocess.run(["wine", "reg", "add", key + r"\Desktops", "/v", "velmor", "/d",
                        f"{size[0]}x{size[1]}", "/f"], check=True, **quiet)
        subprocess.run(["wine", "reg", "add", key, "/v", "Desktop", "/d", "velmor", "/f"],
                       check=True, **quiet)
    else:
        subprocess.run(["wine", "reg", "delete", key, "/v", "Desktop", "/f"], **quiet)
    # The setting takes effect for a new wineserver.
    subprocess.run(["wineserver", "-k"], **quiet)
    subprocess.run(["wineserver", "-w"], **quiet)

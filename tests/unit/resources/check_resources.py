#!/usr/bin/env python3
"""Reads the built Windows executable back the way Windows and Explorer will:
its manifest, version record and icon, and the PE header and imports.

    check_resources.py --exe VelmorCheck.exe --objdump OBJDUMP [unittest args]

The resources are taken out with icoutils' wrestool, and their binary
formats are parsed here, so that a fault in how icotool or windres built
them shows up rather than being read back by the same tool.
"""
import argparse
import os
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

EXE = ""
OBJDUMP = ""

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def wrestool(*args):
    return subprocess.run(["wrestool", "-x", *args, EXE], check=True,
                          stdout=subprocess.PIPE).stdout


def resource_list():
    out = subprocess.run(["wrestool", "-l", EXE], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    rows = []
    for line in out.splitlines():
        fields = dict(part.split("=", 1) for part in line.split() if part.startswith("--"))
        rows.append((int(fields["--type"]), fields["--name"].strip("'")))
    return rows


# --- The manifest ------------------------------------------------------------

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPAT = "urn:schemas-microsoft-com:compatibility.v1"
WS2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
WS2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"

SUPPORTED_OS = {
    "Windows Vista": "{e2011457-1546-43c5-a5fe-008deee3d3f0}",
    "Windows 7": "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "Windows 8": "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "Windows 8.1": "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "Windows 10": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}


class ManifestTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.text = wrestool("--raw", f"--type={RT_MANIFEST}")
        cls.root = ET.fromstring(cls.text)

    def test_one_manifest_with_the_process_id(self):
        # Windows reads resource 1 for an .exe; a second one (a toolchain's
        # default manifest) would be ignored or replace ours.
        manifests = [name for kind, name in resource_list() if kind == RT_MANIFEST]
        self.assertEqual(manifests, ["1"])

    def test_settings(self):
        def attrs(path):
            found = self.root.findall(path)
            self.assertEqual(len(found), 1, path)
            return found[0].attrib

        cc = [d.attrib for d in self.root.iter(f"{{{ASM_V1}}}assemblyIdentity")
              if d.get("name") == "Microsoft.Windows.Common-Controls"]
        level = attrs(f".//{{{ASM_V3}}}requestedExecutionLevel")
        dpi = self.root.findall(f".//{{{WS2005}}}dpiAware")
        cases = [
            ("common controls dependency", len(cc), 1),
            ("common controls version", cc[0].get("version") if cc else None, "6.0.0.0"),
            ("common controls key", cc[0].get("publicKeyToken") if cc else None,
             "6595b64144ccf1df"),
            ("common controls type", cc[0].get("type") if cc else None, "win32"),
            # An x86 executable asking for another architecture's assembly
            # would fail to start with a side-by-side error.
            ("common controls architecture",
             cc[0].get("processorArchitecture") in ("x86", "*") if cc else None, True),
            ("execution level", level.get("level"), "asInvoker"),
            ("uiAccess", level.get("uiAccess"), "false"),
            ("dpiAware", [d.text.strip() for d in dpi], ["True/PM"]),
            # dpiAwareness would override dpiAware from Windows 10 1607 on.
            ("no dpiAwareness override", self.root.findall(f".//{{{WS2016}}}dpiAwareness"), []),
        ]
        for name, actual, expected in cases:
            with self.subTest(name):
                self.assertEqual(actual, expected)

    def test_supported_os(self):
        ids = [e.get("Id").lower() for e in self.root.iter(f"{{{COMPAT}}}supportedOS")]
        for name, guid in SUPPORTED_OS.items():
            with self.subTest(name):
                self.assertEqual(ids.count(guid), 1)
        self.assertEqual(len(ids), len(SUPPORTED_OS))


# --- The version record ------------------------------------------------------

def version_nodes(data, offset=0, end=None):
    """Walks a VS_VERSIONINFO tree: yields (key, value bytes, is_text, children)."""
    end = len(data) if end is None else end
    while offset + 6 <= end:
        length, value_length, kind = struct.unpack_from("<HHH", data, offset)
        if length == 0:
            break
        stop = offset + length
        key_end = offset + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[offset + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        value = data[value_at:value_at + value_size]
        children_at = (value_at + value_size + 3) & ~3
        yield key, value, kind == 1, list(version_nodes(data, children_at, stop))
        offset = (stop + 3) & ~3


class VersionRecordTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        data = wrestool("--raw", f"--type={RT_VERSION}")
        cls.root = list(version_nodes(data))
        cls.children = {key: children for key, _, _, children in cls.root[0][3]}

    def test_fixed_info(self):
        key, value, _, _ = self.root[0]
        self.assertEqual(key, "VS_VERSION_INFO")
        (signature, _, file_ms, file_ls, product_ms, product_ls,
         _, _, os_kind, file_type, _, _, _) = struct.unpack_from("<13I", value)
        cases = [
            ("signature", signature, 0xFEEF04BD),
            ("file version", (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF),
             (1, 0, 0, 0)),
            ("product version",
             (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF),
             (1, 0, 0, 0)),
            ("32-bit Windows", os_kind, 0x4),  # VOS__WINDOWS32
            ("application", file_type, 0x1),  # VFT_APP
        ]
        for name, actual, expected in cases:
            with self.subTest(name):
                self.assertEqual(actual, expected)

    def test_string_table(self):
        tables = self.children["StringFileInfo"]
        # Explorer looks the strings up under the language and code page that
        # the translation names, so the two have to match.
        self.assertEqual([key for key, _, _, _ in tables], ["040904E4"])
        strings = {key: value.decode("utf-16-le").rstrip("\0")
                   for key, value, _, _ in tables[0][3]}
        for name in ("FileDescription", "ProductName"):
            with self.subTest(name):
                self.assertEqual(strings.get(name), "VelmorCheck")
        for name in ("FileVersion", "ProductVersion"):
            with self.subTest(name):
                self.assertEqual(strings.get(name), "1.0.0.0")

    def test_translation(self):
        (key, value, _, _), = self.children["VarFileInfo"]
        self.assertEqual(key, "Translation")
        self.assertEqual(struct.unpack("<HH", value), (0x0409, 1252))


# --- The icon ----------------------------------------------------------------

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class IconTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # wrestool rebuilds an .ico file from the group and its images.
        cls.ico = wrestool(f"--type={RT_GROUP_ICON}", "--name=MAINICON")
        reserved, kind, count = struct.unpack_from("<HHH", cls.ico)
        cls.header = (reserved, kind)
        cls.images = []
        for i in range(count):
            w, h, colours, _, planes, bits, size, offset = struct.unpack_from(
                "<BBBBHHII", cls.ico, 6 + 16 * i)
            cls.images.append({"w": w or 256, "h": h or 256, "colours": colours,
                               "bits": bits, "data": cls.ico[offset:offset + size]})

    def test_mainicon_is_the_only_group(self):
        # The first icon group is what Explorer and the taskbar show.
        groups = [name for kind, name in resource_list() if kind == RT_GROUP_ICON]
        self.assertEqual(groups, ["MAINICON"])
        self.assertEqual(self.header, (0, 1))

    def test_sizes(self):
        self.assertEqual([(i["w"], i["h"]) for i in self.images],
                         [(s, s) for s in (256, 128, 64, 48, 32, 16)])

    def test_each_image(self):
        for image in self.images:
            with self.subTest(size=image["w"]):
                data = image["data"]
                self.assertEqual(image["bits"], 32)
                self.assertEqual(image["colours"], 0)
                if image["w"] == 256:
                    # Stored compressed: Vista and later read PNG images.
                    self.assertEqual(data[:8], PNG_SIGNATURE)
                    width, height, depth, colour_type = struct.unpack_from(">IIBB", data, 16)
                    self.assertEqual((width, height), (256, 256))
                    self.assertEqual((depth, colour_type), (8, 6))  # 8-bit RGBA
                else:
                    header_size, width, height, planes, bits = struct.unpack_from(
                        "<IiiHH", data)
                    self.assertEqual(header_size, 40)  # BITMAPINFOHEADER
                    # The DIB's height counts the AND mask as well.
                    self.assertEqual((width, height), (image["w"], 2 * image["h"]))
                    self.assertEqual(bits, 32)

    def test_picture_is_not_blank(self):
        # A 32-bit DIB whose alpha is zero everywhere shows nothing at all.
        image = next(i for i in self.images if i["w"] == 32)
        pixels = image["data"][40:40 + 32 * 32 * 4]
        alphas = pixels[3::4]
        self.assertGreater(sum(1 for a in alphas if a == 255), 32 * 32 // 2)
        self.assertGreater(len(set(zip(pixels[0::4], pixels[1::4], pixels[2::4]))), 10)


# --- The executable ------------------------------------------------------------

# DLLs that every Windows from Vista on carries; anything else (libstdc++,
# libgcc_s, libwinpthread) would have to be shipped beside the program.
WINDOWS_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "comctl32.dll",
    "shell32.dll", "ole32.dll", "oleaut32.dll", "ws2_32.dll", "mswsock.dll",
    "bcrypt.dll", "crypt32.dll", "msvcrt.dll", "ntdll.dll", "uxtheme.dll",
    "imm32.dll", "winmm.dll", "version.dll", "secur32.dll", "iphlpapi.dll",
    "dnsapi.dll", "shlwapi.dll", "userenv.dll",
}

# Newer than Vista: imported directly they would keep the program from
# starting there at all, so they must be looked up at run time.
AFTER_VISTA = {
    "GetDpiForWindow", "GetDpiForSystem", "GetDpiForMonitor", "SetProcessDpiAwareness",
    "SetProcessDpiAwarenessContext", "SetThreadDpiAwarenessContext",
    "EnableNonClientDpiScaling", "AdjustWindowRectExForDpi", "GetSystemMetricsForDpi",
    "SystemParametersInfoForDpi", "GetProcessDpiAwareness",
}


class ExecutableTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dump = subprocess.run([OBJDUMP, "-p", EXE], check=True,
                                  stdout=subprocess.PIPE, text=True).stdout
        with open(EXE, "rb") as f:
            cls.head = f.read(4096)

    def test_pe32_i386_gui(self):
        pe = struct.unpack_from("<I", self.head, 0x3C)[0]
        self.assertEqual(self.head[pe:pe + 4], b"PE\0\0")
        machine = struct.unpack_from("<H", self.head, pe + 4)[0]
        magic, = struct.unpack_from("<H", self.head, pe + 24)
        subsystem, = struct.unpack_from("<H", self.head, pe + 24 + 68)
        cases = [("Intel 80386", machine, 0x14C), ("PE32", magic, 0x10B),
                 ("Windows GUI", subsystem, 2)]
        for name, actual, expected in cases:
            with self.subTest(name):
                self.assertEqual(actual, expected)

    def test_imports_only_windows_dlls(self):
        dlls = {line.split(":", 1)[1].strip().lower()
                for line in self.dump.splitlines() if "DLL Name:" in line}
        self.assertIn("kernel32.dll", dlls)
        self.assertEqual(dlls - WINDOWS_DLLS, set())

    def test_no_direct_import_newer_than_vista(self):
        imported = {line.split()[-1] for line in self.dump.splitlines()
                    if line.startswith("\t") and len(line.split()) == 3
                    and line.split()[0].isalnum()}
        self.assertEqual(imported & AFTER_VISTA, set())

    def test_size(self):
        self.assertLessEqual(os.path.getsize(EXE), 1024 * 1024)


def main():
    global EXE, OBJDUMP
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--objdump", required=True)
    args, rest = parser.parse_known_args()
    EXE, OBJDUMP = args.exe, args.objdump
    if not os.path.isfile(EXE):
        sys.exit(f"{EXE} has not been built")
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The release as the maker will make it: scripts/release run twice, in two
fresh clones of the same commit at different places, times, time zones and
umasks, with settings and a code-signing certificate of the test's own.

    . scripts/env.sh; velmor_start_display; velmor_wine_prefix
    python3 tests/release/release_test.py [unittest args]

scripts/test runs it after the CTest presets. It needs a display and the Wine
prefix for the signed executables' run (Wine is started on them with "/proxy"
and "--version" only: neither connects anywhere). Ends with a line
"release: N passed, M failed".
"""
import hashlib
import importlib.machinery
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import types
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CAPTION = "^RAVEDEVURA Licenc"

# What the test builds in; the address is never contacted (the executables
# are only started with --version and /proxy).
SETTINGS = {
    "VELMORCHECK_SERVER_HOST": "db.velmor-release.invalid",
    "VELMORCHECK_SERVER_IP": "10.20.30.40",
    "VELMORCHECK_SERVER_PORT": "3307",
    "VELMORCHECK_DB_USER": "relcheck",
    # ";", a quote and a backslash: the shipped binaries must hold it whole.
    "VELMORCHECK_DB_PASSWORD": 'Rel-Pw-4x;$q"\\t',
    "VELMORCHECK_DB_NAME": "relcheck_db",
}
P12_PASSWORD = "p12-Secret-7w"
# Built into every build that does not name its own; never in a release.
DEFAULT_AND_TEST_VALUES = ("Hv4nQe8kTy2Jb", 'Tq7\\t-loop"back-Zr2x', "192.0.2.44", "127.0.0.1",
                           "licenc.ravedevura.hu")

TMP = ""
VERSION = ""
RUNS = {}  # "a", "b" -> {"clone", "out", "stdout", "cmdlines_with_secret"}


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(\s*VelmorCheck\s+VERSION\s+([0-9.]+)", f.read()).group(1)


def write_settings(path, values, extra_lines=()):
    with open(path, "w", encoding="utf-8") as f:
        for name, value in values.items():
            f.write(f"{name}={value}\n")
        for line in extra_lines:
            f.write(line + "\n")


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_signer(folder):
    """A throwaway certificate authority and a code-signing certificate it
    issued, the latter with its key in a PKCS #12 file under a password."""
    ca_key, ca, key, csr, leaf = (os.path.join(folder, n) for n in
                                  ("ca.key", "ca.pem", "signer.key", "signer.csr", "signer.pem"))
    ext = os.path.join(folder, "signer.ext")
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=codeSigning\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "3",
            "-subj", "/CN=VelmorCheck release test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
            "-subj", "/O=RAVEDEVURA/CN=RAVEDEVURA release test signer")
    openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-days", "3",
            "-extfile", ext, "-out", leaf)
    password = os.path.join(folder, "p12.pass")
    with open(password, "w") as f:
        f.write(P12_PASSWORD + "\n")
    p12 = os.path.join(folder, "signer.p12")
    openssl("pkcs12", "-export", "-inkey", key, "-in", leaf, "-certfile", ca, "-passout", f"file:{password}",
            "-out", p12)
    # A second authority that issued nothing here.
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", os.path.join(folder, "other.key"),
            "-out", os.path.join(folder, "other-ca.pem"), "-days", "3", "-subj", "/CN=Another CA")
    return p12, password


class CommandLineWatch:
    """Reads every process's command line while a release runs, and keeps
    those that hold a secret."""

    def __init__(self, secrets):
        self.secrets = [s.encode() for s in secrets]
        self.found = set()
        self.seen = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self._stop.is_set():
            for pid in os.listdir("/proc"):
                if not pid.isdigit():
                    continue
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        cmdline = f.read()
                except OSError:
                    continue
                self.seen += 1
                if any(s in cmdline for s in self.secrets):
                    self.found.add(cmdline.replace(b"\0", b" ")[:200])
            time.sleep(0.02)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()


def release_in_fresh_clone(label, parent, env_changes, umask, p12, password, settings):
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "HEAD"], check=True,
                            stdout=subprocess.PIPE, text=True).stdout.strip()
    clone = os.path.join(TMP, parent)
    os.makedirs(os.path.dirname(clone), exist_ok=True)
    subprocess.run(["git", "clone", "-q", "--no-local", "--no-checkout", ROOT, clone], check=True)
    subprocess.run(["git", "-C", clone, "checkout", "-q", "--detach", commit], check=True)
    out = os.path.join(TMP, f"out-{label}")
    env = dict(os.environ, **env_changes)
    old = os.umask(umask)
    try:
        with CommandLineWatch([SETTINGS["VELMORCHECK_DB_PASSWORD"], P12_PASSWORD]) as watch:
            result = subprocess.run(["bash", os.path.join(clone, "scripts", "release"), "--settings", settings,
                                     "--sign-pkcs12", p12, "--sign-password-file", password, "--out", out],
                                    env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    finally:
        os.umask(old)
    print(f"--- release in {clone} (exit {result.returncode}):\n{result.stdout}", flush=True)
    RUNS[label] = dict(clone=clone, out=out, stdout=result.stdout, code=result.returncode,
                       cmdlines=watch.found, processes_seen=watch.seen)


def setUpModule():
    global TMP, VERSION
    TMP = tempfile.mkdtemp(prefix="velmor-release-")
    VERSION = project_version()
    p12, password = make_signer(TMP)
    # The pinned server key, relative to the settings file as the maker writes it.
    openssl("genrsa", "-out", os.path.join(TMP, "server.key"), "2048")
    openssl("rsa", "-in", os.path.join(TMP, "server.key"), "-pubout", "-out", os.path.join(TMP, "server.pem"))
    settings = os.path.join(TMP, "settings.env")
    write_settings(settings, SETTINGS, ["VELMORCHECK_SERVER_PUBLIC_KEY_FILE=server.pem"])
    release_in_fresh_clone("a", "a/VelmorCheck", {"TZ": "UTC", "LC_ALL": "C"}, 0o022, p12, password, settings)
    time.sleep(2)  # the second clone's files are younger, whatever the first run's length
    release_in_fresh_clone("b", "b/elsewhere/deeper/vc", {"TZ": "Pacific/Auckland", "LC_ALL": "C.UTF-8"}, 0o002,
                           p12, password, settings)


def tearDownModule():
    if TMP and not os.environ.get("VELMOR_KEEP_RELEASE_TEST"):
        shutil.rmtree(TMP, ignore_errors=True)


def shipped(label, rel=""):
    return os.path.join(RUNS[label]["out"], rel)


def folder_name():
    return f"VelmorCheck-{VERSION}"


def deb_name():
    arch = subprocess.run(["dpkg", "--print-architecture"], check=True, stdout=subprocess.PIPE,
                          text=True).stdout.strip()
    return f"velmorcheck_{VERSION}_{arch}.deb"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(cmd, **kwargs):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)


class RefusalTest(unittest.TestCase):
    """Settings that cannot ship stop the release before anything is built."""

    SECRET = "Do-not-print-9q"

    def refuse(self, values, extra_lines=(), args=()):
        folder = tempfile.mkdtemp(dir=TMP)
        settings = os.path.join(folder, "settings.env")
        write_settings(settings, values, extra_lines)
        out = os.path.join(folder, "out")
        result = run(["bash", os.path.join(ROOT, "scripts", "release"), "--settings", settings, "--out", out,
                      *args])
        return result, out

    def test_unshippable_settings(self):
        good = dict(SETTINGS, VELMORCHECK_DB_PASSWORD=self.SECRET)

        def without(name):
            return {k: v for k, v in good.items() if k != name}

        placeholder = dict(good, VELMORCHECK_SERVER_HOST="licenc.ravedevura.hu",
                           VELMORCHECK_SERVER_IP="192.0.2.44")
        cases = [
            ("the program's placeholder address", placeholder, (), "192.0.2.0/24"),
            ("second documentation range", dict(good, VELMORCHECK_SERVER_IP="198.51.100.7"), (), "198.51.100.0/24"),
            ("third documentation range", dict(good, VELMORCHECK_SERVER_IP="203.0.113.250"), (), "203.0.113.0/24"),
            ("loopback", dict(good, VELMORCHECK_SERVER_IP="127.0.0.1"), (), "loopback"),
            ("loopback, not .1", dict(good, VELMORCHECK_SERVER_IP="127.45.0.9"), (), "loopback"),
            ("unspecified", dict(good, VELMORCHECK_SERVER_IP="0.0.0.0"), (), "unspecified"),
            ("three numbers", dict(good, VELMORCHECK_SERVER_IP="10.1.2"), (), "not an IPv4 address"),
            ("number over 255", dict(good, VELMORCHECK_SERVER_IP="10.1.2.256"), (), "not an IPv4 address"),
            ("leading zero (octal to some parsers)", dict(good, VELMORCHECK_SERVER_IP="010.1.2.3"), (),
             "not an IPv4 address"),
            ("a name for an address", dict(good, VELMORCHECK_SERVER_IP="db.example.com"), (), "not an IPv4 address"),
            ("IPv6", dict(good, VELMORCHECK_SERVER_IP="2001:db8::1"), (), "not an IPv4 address"),
            ("trailing blank", dict(good, VELMORCHECK_SERVER_IP="10.20.30.40 "), (), "not an IPv4 address"),
            ("port 0", dict(good, VELMORCHECK_SERVER_PORT="0"), (), "1 to 65535"),
            ("port 65536", dict(good, VELMORCHECK_SERVER_PORT="65536"), (), "1 to 65535"),
            ("port with a letter", dict(good, VELMORCHECK_SERVER_PORT="33o6"), (), "1 to 65535"),
            ("negative port", dict(good, VELMORCHECK_SERVER_PORT="-1"), (), "1 to 65535"),
            ("port with a leading zero (octal in C)", dict(good, VELMORCHECK_SERVER_PORT="03306"), (), "1 to 65535"),
            ("underscore in host", dict(good, VELMORCHECK_SERVER_HOST="db_1.example.com"), (), "valid DNS"),
            ("label starting with a hyphen", dict(good, VELMORCHECK_SERVER_HOST="-db.example.com"), (), "valid DNS"),
            ("empty label", dict(good, VELMORCHECK_SERVER_HOST="db..example.com"), (), "valid DNS"),
            ("64-character label", dict(good, VELMORCHECK_SERVER_HOST="a" * 64 + ".com"), (), "valid DNS"),
            ("blank in host", dict(good, VELMORCHECK_SERVER_HOST="db example.com"), (), "valid DNS"),
            ("an address as host", dict(good, VELMORCHECK_SERVER_HOST="10.20.30.40"), (), "all digits"),
            ("localhost", dict(good, VELMORCHECK_SERVER_HOST="localhost"), (), "loopback"),
            ("missing password", without("VELMORCHECK_DB_PASSWORD"), (), "VELMORCHECK_DB_PASSWORD is missing"),
            ("missing host", without("VELMORCHECK_SERVER_HOST"), (), "VELMORCHECK_SERVER_HOST is missing"),
            ("empty database", dict(good, VELMORCHECK_DB_NAME=""), (), "VELMORCHECK_DB_NAME is empty"),
            ("misspelt name", good, ("VELMORCHECK_SERVER_PROT=3306",), "unknown setting"),
            ("given twice", good, (f"VELMORCHECK_DB_PASSWORD={self.SECRET}",), "given twice"),
            ("secret on a line without =", good, (self.SECRET,), "is not NAME=value"),
            ("public key file that holds no key", good, ("VELMORCHECK_SERVER_PUBLIC_KEY_FILE=settings.env",),
             "not a PEM RSA public key"),
            ("CA file that holds no certificate", good, ("VELMORCHECK_SERVER_CA_FILE=settings.env",),
             "VELMORCHECK_SERVER_CA_FILE"),
            ("TLS neither off nor required", good, ("VELMORCHECK_TLS=yes",), "neither off nor required"),
            # The connect string trims blanks at a value's ends, quoted or not.
            ("leading blank in the password", dict(good, VELMORCHECK_DB_PASSWORD=" " + self.SECRET), (),
             "VELMORCHECK_DB_PASSWORD holds a leading space (U+0020)"),
            ("trailing tab in the password", dict(good, VELMORCHECK_DB_PASSWORD=self.SECRET + "\t"), (),
             "VELMORCHECK_DB_PASSWORD holds a trailing tab (U+0009)"),
            ("trailing blank in the user", dict(good, VELMORCHECK_DB_USER=self.SECRET + " "), (),
             "VELMORCHECK_DB_USER holds a trailing space (U+0020)"),
            ("leading control character in the database", dict(good, VELMORCHECK_DB_NAME="\x01" + self.SECRET), (),
             "VELMORCHECK_DB_NAME holds a leading control character (U+0001)"),
            ("leading blank in the host", dict(good, VELMORCHECK_SERVER_HOST=" db.example.com"), (),
             "VELMORCHECK_SERVER_HOST holds a leading space (U+0020)"),
        ]
        for name, values, extra, expected in cases:
            with self.subTest(name):
                result, out = self.refuse(values, extra)
                self.assertEqual(result.returncode, 2, result.stdout)
                self.assertIn(expected, result.stdout)
                self.assertNotIn(self.SECRET, result.stdout)
                self.assertFalse(os.path.exists(out), "refused, yet something was made")

    def test_carried_characters_pass(self):
        # What configure carries byte for byte, the release accepts; the
        # check runs without building anything.
        loader = importlib.machinery.SourceFileLoader("release", os.path.join(ROOT, "scripts", "release.py"))
        release = types.ModuleType(loader.name)
        release.__file__ = loader.path
        loader.exec_module(release)
        cases = [
            ("quote and backslash", '"x"\\t\\'),
            ("semicolon and =", ";Port=1;x="),
            ("doubled quotes", 'a""b"'),
            ("beyond ASCII", "Jelszó-ő€"),
            ("control characters inside", "a\tb\x7fc\x01d"),
        ]
        for name, value in cases:
            with self.subTest(name):
                folder = tempfile.mkdtemp(dir=TMP)
                settings = os.path.join(folder, "settings.env")
                write_settings(settings, dict(SETTINGS, VELMORCHECK_DB_USER=value, VELMORCHECK_DB_PASSWORD=value,
                                              VELMORCHECK_DB_NAME=value))
                checked = release.check_settings(settings)
                for key in ("VELMORCHECK_DB_USER", "VELMORCHECK_DB_PASSWORD", "VELMORCHECK_DB_NAME"):
                    self.assertEqual(checked[key], value)

    def test_settings_file_missing(self):
        result = run(["bash", os.path.join(ROOT, "scripts", "release"), "--settings",
                      os.path.join(TMP, "no-such.env")])
        self.assertEqual(result.returncode, 2, result.stdout)
        self.assertIn("cannot read the settings file", result.stdout)

    def test_usage(self):
        cases = [
            ("no settings", []),
            ("certificate without its password file", ["--settings", "x", "--sign-pkcs12", "x.p12"]),
            ("a password on the command line", ["--settings", "x", "--password", "secret"]),
        ]
        for name, args in cases:
            with self.subTest(name):
                result = run(["bash", os.path.join(ROOT, "scripts", "release"), *args])
                self.assertEqual(result.returncode, 3, result.stdout)


class ReleaseTest(unittest.TestCase):
    def setUp(self):
        for label in ("a", "b"):
            if RUNS[label]["code"] != 0:
                self.fail(f"release {label} failed (exit {RUNS[label]['code']})")

    def test_identical_bytes_from_two_clones(self):
        names = [f"{folder_name()}/{n}" for n in sorted(os.listdir(shipped("a", folder_name())))]
        names += [f"{folder_name()}.zip", deb_name()]
        for name in names:
            with self.subTest(name):
                a, b = read(shipped("a", name)), read(shipped("b", name))
                self.assertEqual(hashlib.sha256(a).hexdigest(), hashlib.sha256(b).hexdigest())
        with self.subTest("unsigned executables"):
            unsigned = [read(os.path.join(RUNS[label]["clone"], "build", "release-stage", "SHA256SUMS.unsigned"))
                        for label in ("a", "b")]
            self.assertEqual(unsigned[0], unsigned[1])

    def test_only_the_product(self):
        folder = folder_name()
        self.assertEqual(sorted(os.listdir(shipped("a"))), sorted([folder, folder + ".zip", deb_name()]))
        files = ["OLVASSEL.txt", "SHA256SUMS", "VelmorCheck.exe", "VelmorCheckCli.exe"]
        self.assertEqual(sorted(os.listdir(shipped("a", folder))), files)
        with zipfile.ZipFile(shipped("a", folder + ".zip")) as z:
            self.assertEqual(z.namelist(), [folder + "/"] + [f"{folder}/{n}" for n in files])
            for name in files:
                with self.subTest(f"zip holds the folder's {name}"):
                    self.assertEqual(z.read(f"{folder}/{name}"), read(shipped("a", f"{folder}/{name}")))
        listing = run(["dpkg-deb", "--contents", shipped("a", deb_name())]).stdout
        paths = sorted(line.split()[-1] for line in listing.splitlines() if not line.endswith("/"))
        for line in listing.splitlines():
            mode, owner, path = line.split()[0], line.split()[1], line.split()[-1]
            with self.subTest(f"mode of {path}"):
                wanted = "drwxr-xr-x" if path.endswith("/") else \
                    "-rwxr-xr-x" if "/bin/" in path else "-rw-r--r--"
                self.assertEqual((mode, owner), (wanted, "root/root"))
        self.assertEqual(paths, ["./usr/bin/VelmorCheck", "./usr/bin/VelmorCheckCli",
                                 "./usr/share/doc/velmorcheck/changelog.gz",
                                 "./usr/share/doc/velmorcheck/copyright",
                                 "./usr/share/man/man1/VelmorCheck.1.gz", "./usr/share/man/man1/VelmorCheckCli.1.gz"])

    def test_checksums(self):
        result = run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=shipped("a", folder_name()))
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(sorted(line.split(": ")[0] for line in result.stdout.splitlines()),
                         ["OLVASSEL.txt", "VelmorCheck.exe", "VelmorCheckCli.exe"])

    def test_readme_for_windows(self):
        text = read(shipped("a", f"{folder_name()}/OLVASSEL.txt"))
        self.assertTrue(text.startswith(b"\xef\xbb\xbf"))
        self.assertNotIn(b"\n", text.replace(b"\r\n", b""))
        body = text.decode("utf-8")
        for needed in ("/proxy", "rendszergazd", "VelmorCheckCli.exe", "SHA256SUMS"):
            with self.subTest(needed):
                self.assertIn(needed, body)

    def executables(self, label):
        """Every shipped executable: (name, bytes), the Debian ones unpacked."""
        folder = shipped(label, folder_name())
        found = [(n, read(os.path.join(folder, n))) for n in ("VelmorCheck.exe", "VelmorCheckCli.exe")]
        unpacked = os.path.join(TMP, f"deb-{label}")
        if not os.path.isdir(unpacked):
            subprocess.run(["dpkg-deb", "-x", shipped(label, deb_name()), unpacked], check=True)
        for name in ("VelmorCheck", "VelmorCheckCli"):
            found.append((f"deb:{name}", read(os.path.join(unpacked, "usr", "bin", name))))
        return found

    def test_the_settings_are_built_in(self):
        for name, data in self.executables("a"):
            for value in (SETTINGS["VELMORCHECK_SERVER_HOST"], SETTINGS["VELMORCHECK_SERVER_IP"],
                          SETTINGS["VELMORCHECK_DB_PASSWORD"]):
                with self.subTest(f"{name} carries {value[:8]}"):
                    self.assertIn(value.encode("utf-16-le"), data)
            with self.subTest(f"{name} carries the pinned server key"):
                self.assertIn(read(os.path.join(TMP, "server.pem")), data)
            for value in DEFAULT_AND_TEST_VALUES:
                with self.subTest(f"{name} lacks {value[:8]}"):
                    self.assertNotIn(value.encode("utf-16-le"), data)
                    self.assertNotIn(value.encode(), data)
            for label in ("a", "b"):
                with self.subTest(f"{name} lacks the clone's path"):
                    self.assertNotIn(RUNS[label]["clone"].encode(), data)
                    self.assertNotIn(TMP.encode(), data)

    def test_no_time_stamp_in_the_pe_header(self):
        for name in ("VelmorCheck.exe", "VelmorCheckCli.exe"):
            with self.subTest(name):
                data = read(shipped("a", f"{folder_name()}/{name}"))
                pe = int.from_bytes(data[0x3C:0x40], "little")
                self.assertEqual(data[pe:pe + 4], b"PE\0\0")
                self.assertEqual(int.from_bytes(data[pe + 8:pe + 12], "little"), 0)

    def test_one_version(self):
        self.assertEqual(VERSION, "1.0.0.0")
        cli = shipped("a", f"{folder_name()}/VelmorCheckCli.exe")
        cases = [
            ("Windows", ["wine", cli, "--version"]),
            ("Debian", [os.path.join(TMP, "deb-a", "usr", "bin", "VelmorCheckCli"), "--version"]),
        ]
        self.executables("a")
        for name, cmd in cases:
            with self.subTest(name):
                result = run(cmd, timeout=120)
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertEqual(result.stdout.replace("\r\n", "\n"), f"VelmorCheckCli {VERSION}\n")
        with self.subTest("package version"):
            self.assertEqual(run(["dpkg-deb", "--field", shipped("a", deb_name()), "Version"]).stdout.strip(),
                             VERSION)

    def test_package_declares_what_the_programs_load(self):
        depends = run(["dpkg-deb", "--field", shipped("a", deb_name()), "Depends"]).stdout
        # libcrypto is opened at run time, so no linker entry tells dpkg
        # about it; the digests' libmd is linked.
        for package in ("libssl3", "libmd0", "libfltk1.3"):
            self.assertIn(package, depends)

    def test_lintian_accepts_the_package(self):
        result = run(["lintian", "--fail-on", "error", "--display-info", shipped("a", deb_name())])
        print(f"--- lintian:\n{result.stdout}", flush=True)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertNotRegex(result.stdout, r"(?m)^E: ")

    def test_no_secret_on_a_command_line_or_in_the_output(self):
        for label in ("a", "b"):
            with self.subTest(label):
                self.assertGreater(RUNS[label]["processes_seen"], 100)
                self.assertEqual(RUNS[label]["cmdlines"], set())
                for secret in (SETTINGS["VELMORCHECK_DB_PASSWORD"], P12_PASSWORD):
                    self.assertNotIn(secret, RUNS[label]["stdout"])
                    for log in ("release-win32.log", "release-linux.log"):
                        self.assertNotIn(secret.encode(), read(os.path.join(RUNS[label]["clone"], "build", log)))
                for tree in ("release-win32", "release-linux"):
                    path = os.path.join(RUNS[label]["clone"], "build", tree)
                    self.assertEqual(os.stat(path).st_mode & 0o077, 0, f"{tree} is open to others")
                    self.assertFalse(os.path.exists(os.path.join(path, "release-settings.cmake")))


class SignatureTest(unittest.TestCase):
    def setUp(self):
        if RUNS["a"]["code"] != 0:
            self.fail("release a failed")

    def exe(self, name):
        return shipped("a", f"{folder_name()}/{name}")

    def verify(self, path, ca="ca.pem"):
        return run(["osslsigncode", "verify", "-CAfile", os.path.join(TMP, ca), "-in", path])

    def test_verifies_against_the_authority(self):
        for name in ("VelmorCheck.exe", "VelmorCheckCli.exe"):
            with self.subTest(name):
                result = self.verify(self.exe(name))
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertIn("Signature verification: ok", result.stdout)
                self.assertIn("Message digest algorithm  : SHA256", result.stdout)
                self.assertIn("RAVEDEVURA release test signer", result.stdout)
            with self.subTest(f"{name}, another authority"):
                self.assertNotEqual(self.verify(self.exe(name), "other-ca.pem").returncode, 0)

    def test_one_changed_byte_fails(self):
        data = bytearray(read(self.exe("VelmorCheckCli.exe")))
        pe = int.from_bytes(data[0x3C:0x40], "little")
        headers = int.from_bytes(data[pe + 24 + 60:pe + 24 + 64], "little")  # SizeOfHeaders
        cases = [("in the code", headers + 0x100), ("in the last section", len(data) // 2)]
        for name, offset in cases:
            with self.subTest(name):
                changed = bytearray(data)
                changed[offset] ^= 0x01
                path = os.path.join(TMP, "changed.exe")
                with open(path, "wb") as f:
                    f.write(changed)
                result = self.verify(path)
                self.assertNotEqual(result.returncode, 0, result.stdout)

    def test_signature_covers_the_reproducible_build(self):
        for name in ("VelmorCheck.exe", "VelmorCheckCli.exe"):
            with self.subTest(name):
                stripped = os.path.join(TMP, "stripped-" + name)
                run(["osslsigncode", "remove-signature", "-in", self.exe(name), "-out", stripped])
                unsigned = os.path.join(RUNS["b"]["clone"], "build", "release-win32", "bin", name)
                self.assertEqual(read(stripped), read(unsigned))

    def test_resources_read_back(self):
        result = run([sys.executable, os.path.join(ROOT, "tests", "unit", "resources", "check_resources.py"),
                      "--exe", self.exe("VelmorCheck.exe"), "--objdump", "i686-w64-mingw32-objdump",
                      "ManifestTest", "VersionRecordTest", "IconTest"])
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_window_starts_under_wine(self):
        if not os.environ.get("DISPLAY"):
            self.skipTest("no display")
        def windows():
            out = run(["xdotool", "search", "--onlyvisible", "--name", CAPTION]).stdout
            return out.split()

        self.assertEqual(windows(), [], "a window of another run is still open")
        # With /proxy the window waits for the proxy box: no connection is tried.
        window = subprocess.Popen(["wine", self.exe("VelmorCheck.exe"), "/proxy"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 60
            while not windows() and time.monotonic() < deadline and window.poll() is None:
                time.sleep(0.2)
            self.assertNotEqual(windows(), [], "the signed window never showed")
        finally:
            window.kill()
            window.wait()
            subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Counting(unittest.TextTestResult):
    passed = 0

    def addSuccess(self, test):
        super().addSuccess(test)
        Counting.passed += 1


def main():
    runner = unittest.TextTestRunner(verbosity=2, resultclass=Counting, stream=sys.stdout)
    program = unittest.main(module=__name__, testRunner=runner, exit=False)
    result = program.result
    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    print(f"release: {Counting.passed} passed, {failed} failed")
    return 0 if failed == 0 and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Builds what the maker hands out, from the commit checked out; run through
scripts/release:

    bash scripts/release --settings FILE
                         [--sign-pkcs12 FILE --sign-password-file FILE
                          [--timestamp-url URL]]
                         [--out DIR]

FILE holds one NAME=value a line (blank lines and lines starting with "#"
are skipped; the value runs to the end of the line, as written):

    VELMORCHECK_SERVER_HOST, VELMORCHECK_SERVER_IP, VELMORCHECK_SERVER_PORT,
    VELMORCHECK_DB_USER, VELMORCHECK_DB_PASSWORD, VELMORCHECK_DB_NAME
    and optionally VELMORCHECK_SERVER_PUBLIC_KEY_FILE and
    VELMORCHECK_SERVER_CA_FILE (relative to FILE), VELMORCHECK_TLS (off or
    required).

DIR (default dist/) then holds VelmorCheck-<version>/ (the two Windows
executables, OLVASSEL.txt, SHA256SUMS), VelmorCheck-<version>.zip of that
folder, and velmorcheck_<version>_<arch>.deb; nothing else.

Every time that reaches a file is the commit's (SOURCE_DATE_EPOCH), and the
build trees are configured from the settings through an initial-cache file,
so no secret is ever on a command line, and none is printed.

Exit codes: 0 done, 1 the build or a tool failed, 2 settings refused,
3 usage error.
"""
import argparse
import hashlib
import ipaddress
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

REQUIRED = (
    "VELMORCHECK_SERVER_HOST",
    "VELMORCHECK_SERVER_IP",
    "VELMORCHECK_SERVER_PORT",
    "VELMORCHECK_DB_USER",
    "VELMORCHECK_DB_PASSWORD",
    "VELMORCHECK_DB_NAME",
)
OPTIONAL = ("VELMORCHECK_SERVER_PUBLIC_KEY_FILE", "VELMORCHECK_SERVER_CA_FILE", "VELMORCHECK_TLS")
# The optional settings that name a file, relative to the settings file.
OPTIONAL_FILES = ("VELMORCHECK_SERVER_PUBLIC_KEY_FILE", "VELMORCHECK_SERVER_CA_FILE")

# Addresses a customer's administrator could never be told to open.
UNSHIPPABLE_NETS = (
    (ipaddress.ip_network("192.0.2.0/24"), "a documentation range (RFC 5737)"),
    (ipaddress.ip_network("198.51.100.0/24"), "a documentation range (RFC 5737)"),
    (ipaddress.ip_network("203.0.113.0/24"), "a documentation range (RFC 5737)"),
    (ipaddress.ip_network("127.0.0.0/8"), "loopback"),
    (ipaddress.ip_network("0.0.0.0/8"), "unspecified (\"this network\")"),
    (ipaddress.ip_network("169.254.0.0/16"), "link-local"),
    (ipaddress.ip_network("224.0.0.0/4"), "multicast"),
    (ipaddress.ip_network("240.0.0.0/4"), "reserved (or the broadcast address)"),
)

LABEL = re.compile(r"^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$")

EXIT_FAILED, EXIT_REFUSED, EXIT_USAGE = 1, 2, 3


class Refused(Exception):
    pass


class Failed(Exception):
    pass


def say(text):
    print(f"release: {text}", flush=True)


# ---- The settings -------------------------------------------------------------

def read_settings(path):
    """NAME -> value, or Refused with every fault found. A faulty line is
    named by its number only: it may hold the password."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise Refused([f"cannot read the settings file {path}: {e.strerror}"])
    try:
        text = raw.decode("utf-8-sig")
    except UnicodeDecodeError:
        raise Refused([f"the settings file {path} is not UTF-8"])
    values, faults = {}, []
    for number, line in enumerate(text.split("\n"), 1):
        line = line[:-1] if line.endswith("\r") else line
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if "=" not in line:
            faults.append(f"line {number} of the settings file is not NAME=value")
            continue
        name, value = line.split("=", 1)
        name = name.strip()
        if name not in REQUIRED + OPTIONAL:
            faults.append(f"line {number}: unknown setting {name!r}")
        elif name in values:
            faults.append(f"{name} is given twice")
        else:
            values[name] = value
    for name in REQUIRED:
        if name not in values:
            faults.append(f"{name} is missing")
        elif name in values and values[name] == "":
            faults.append(f"{name} is empty")
    if faults:
        raise Refused(faults)
    return values


def host_fault(host):
    if len(host) > 253:
        return "is longer than 253 characters"
    labels = host.split(".")
    for label in labels:
        if not LABEL.match(label):
            return "is not a valid DNS host name (labels of letters, digits and inner hyphens, 1-63 each)"
    if labels[-1].isdigit():
        return "is not a valid DNS host name (its last label is all digits)"
    if labels[-1].lower() == "localhost":
        return "is loopback (localhost)"
    return None


def ip_fault(text):
    try:
        address = ipaddress.IPv4Address(text)
    except ValueError:
        return "is not an IPv4 address (four decimal numbers 0-255, no leading zeros)"
    for net, why in UNSHIPPABLE_NETS:
        if address in net:
            return f"is in {net}, {why}"
    return None


def port_fault(text):
    if not re.fullmatch(r"[1-9][0-9]{0,4}", text) or int(text) > 65535:
        return "is not a port number from 1 to 65535"
    return None


BLANK_NAMES = {" ": "space", "\t": "tab", "\n": "line feed", "\r": "carriage return"}


def carry_fault(value):
    """The rule of cmake/Settings.cmake for a text the connect string
    carries (host, user, password, database): the build escapes every
    character and quotes what the connect string needs quoted, but blanks at
    either end (the space and every control character) are trimmed by the
    connect string, quoted or not. Worded as configure words it; the value
    itself is never repeated."""
    for side, char in (("leading", value[:1]), ("trailing", value[-1:])):
        if char and ord(char) <= 0x20:
            name = BLANK_NAMES.get(char, "control character")
            return f"holds a {side} {name} (U+{ord(char):04X}), a blank the connect string trims: it cannot be carried"
    return None


def check_settings(path):
    """The settings, checked; their public key file as an absolute path."""
    values = read_settings(path)
    faults = []

    def check(name, fault, show=True):
        if fault:
            shown = f" {values[name]!r}" if show else ""
            faults.append(f"{name}{shown} {fault}")

    host = values["VELMORCHECK_SERVER_HOST"]
    if carry_fault(host):
        check("VELMORCHECK_SERVER_HOST", carry_fault(host), show=False)
    else:
        check("VELMORCHECK_SERVER_HOST", host_fault(host))
    check("VELMORCHECK_SERVER_IP", ip_fault(values["VELMORCHECK_SERVER_IP"]))
    check("VELMORCHECK_SERVER_PORT", port_fault(values["VELMORCHECK_SERVER_PORT"]))
    for name in ("VELMORCHECK_DB_USER", "VELMORCHECK_DB_PASSWORD", "VELMORCHECK_DB_NAME"):
        check(name, carry_fault(values[name]), show=False)

    key = values.get("VELMORCHECK_SERVER_PUBLIC_KEY_FILE", "")
    if key:
        key = os.path.join(os.path.dirname(os.path.abspath(path)), key)
        probe = subprocess.run(["openssl", "rsa", "-pubin", "-in", key, "-noout"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode != 0:
            faults.append(f"VELMORCHECK_SERVER_PUBLIC_KEY_FILE {key} is not a PEM RSA public key")
    values["VELMORCHECK_SERVER_PUBLIC_KEY_FILE"] = key

    ca = values.get("VELMORCHECK_SERVER_CA_FILE", "")
    if ca:
        ca = os.path.join(os.path.dirname(os.path.abspath(path)), ca)
        probe = subprocess.run(["openssl", "x509", "-in", ca, "-noout"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode != 0:
            faults.append(f"VELMORCHECK_SERVER_CA_FILE {ca} is not a PEM certificate")
    values["VELMORCHECK_SERVER_CA_FILE"] = ca
    tls = values.get("VELMORCHECK_TLS", "") or "off"
    if tls not in ("off", "required"):
        faults.append(f"VELMORCHECK_TLS {tls!r} is neither off nor required")
    values["VELMORCHECK_TLS"] = tls
    if faults:
        raise Refused(faults)
    return values


def cmake_string(value):
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$") + '"'


# ---- Running the tools ----------------------------------------------------------

def run(cmd, env, cwd=ROOT, log=None):
    """Runs a tool; its output goes to `log` (and is shown if it fails), or
    to ours without one."""
    if log:
        with open(log, "ab") as out:
            code = subprocess.run(cmd, cwd=cwd, env=env, stdout=out, stderr=subprocess.STDOUT).returncode
    else:
        sys.stdout.flush()
        code = subprocess.run(cmd, cwd=cwd, env=env).returncode
    if code != 0:
        if log:
            with open(log, "rb") as f:
                sys.stdout.write(f.read()[-6000:].decode("utf-8", "replace"))
        raise Failed(f"{os.path.basename(cmd[0])} failed (exit {code})" + (f"; log: {log}" if log else ""))


def git(*args):
    return subprocess.run(["git", "-C", ROOT, *args], check=True, stdout=subprocess.PIPE,
                          text=True).stdout.strip()


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def build_tree(preset, settings, env, jobs):
    """A fresh build tree for `preset`, configured from the settings through an
    initial-cache file readable only by its owner and deleted once read."""
    tree = os.path.join(ROOT, "build", preset)
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(tree, mode=0o700)
    os.chmod(tree, 0o700)
    init = os.path.join(tree, "release-settings.cmake")
    fd = os.open(init, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        for name in REQUIRED + OPTIONAL:
            kind = "FILEPATH" if name in OPTIONAL_FILES else "STRING"
            f.write(f"set({name} {cmake_string(settings[name])} CACHE {kind} \"\" FORCE)\n")
    log = os.path.join(ROOT, "build", f"{preset}.log")
    if os.path.exists(log):
        os.remove(log)
    try:
        say(f"configuring {preset}")
        run(["cmake", "--preset", preset, "-C", init], env, log=log)
    finally:
        os.remove(init)
    say(f"building {preset}")
    run(["cmake", "--build", "--preset", preset, "-j", str(jobs)], env, log=log)
    return tree, log


def cache_value(tree, name):
    with open(os.path.join(tree, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise Failed(f"{name} not found in {tree}/CMakeCache.txt")


# ---- What is handed out -----------------------------------------------------------

def readme_for_windows(src, dst):
    # Notepad on any Windows shows the accents with a byte-order mark, and the
    # lines with CR LF.
    with open(src, encoding="utf-8") as f:
        text = f.read()
    with open(dst, "wb") as f:
        f.write(b"\xef\xbb\xbf" + text.replace("\n", "\r\n").encode("utf-8"))


def write_sums(folder, names, dst):
    with open(dst, "w", encoding="ascii", newline="\n") as f:
        for name in sorted(names):
            f.write(f"{sha256(os.path.join(folder, name))}  {name}\n")


def write_zip(folder, dst, epoch):
    """The folder as a zip whose bytes depend only on the files: fixed order,
    the commit's time, fixed attributes, no extra fields."""
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980
    top = os.path.basename(folder)
    with zipfile.ZipFile(dst, "w") as z:
        entry = zipfile.ZipInfo(top + "/", stamp)
        entry.create_system = 3
        entry.external_attr = (0o40755 << 16) | 0x10
        z.writestr(entry, b"")
        for name in sorted(os.listdir(folder)):
            entry = zipfile.ZipInfo(f"{top}/{name}", stamp)
            entry.create_system = 3
            entry.external_attr = 0o100644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, name), "rb") as f:
                z.writestr(entry, f.read(), compresslevel=9)


def sign(exe_in, exe_out, description, args, epoch, log):
    # The signing time is the commit's: with the same key and certificate the
    # signed file is then the same bytes on every run (an RSA PKCS #1 v1.5
    # signature has no randomness). A time-stamp server's answer is not.
    cmd = ["osslsigncode", "sign", "-pkcs12", args.sign_pkcs12, "-readpass", args.sign_password_file,
           "-h", "sha256", "-n", description, "-time", str(epoch)]
    for url in args.timestamp_url or []:
        cmd += ["-ts", url]
    run(cmd + ["-in", exe_in, "-out", exe_out], os.environ.copy(), log=log)
    # What the signature covers must be exactly the reproducible build.
    stripped = exe_out + ".check"
    run(["osslsigncode", "remove-signature", "-in", exe_out, "-out", stripped], os.environ.copy(), log=log)
    same = sha256(stripped) == sha256(exe_in)
    os.remove(stripped)
    if not same:
        raise Failed(f"{os.path.basename(exe_out)}: the signed file does not hold the built one unchanged")


PRODUCT = re.compile(r"^(VelmorCheck-[0-9.]+(\.zip)?|velmorcheck_[0-9.]+_[a-z0-9]+\.deb)$")


def prepare_out(out):
    if os.path.isdir(out):
        strangers = [n for n in os.listdir(out) if not PRODUCT.match(n)]
        if strangers:
            raise Failed(f"{out} holds other files ({', '.join(sorted(strangers)[:5])}); "
                         "name an empty or new folder with --out")
        for name in os.listdir(out):
            path = os.path.join(out, name)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    else:
        os.makedirs(out)
    os.chmod(out, 0o755)


# ---- The release ---------------------------------------------------------------------

def parse_args(argv):
    parser = argparse.ArgumentParser(prog="scripts/release", description=__doc__.split("\n\n")[0])
    parser.add_argument("--settings", required=True, metavar="FILE")
    parser.add_argument("--sign-pkcs12", metavar="FILE")
    parser.add_argument("--sign-password-file", metavar="FILE")
    parser.add_argument("--timestamp-url", metavar="URL", action="append",
                        help="RFC 3161 time-stamp server (none by default; the signed files then "
                             "differ from run to run)")
    parser.add_argument("--out", metavar="DIR", default=os.path.join(ROOT, "dist"))
    parser.add_argument("--allow-dirty", action="store_true",
                        help="build uncommitted changes (the result then matches no commit)")
    try:
        args, unknown = parser.parse_known_args(argv)
    except SystemExit as e:
        sys.exit(EXIT_USAGE if e.code else 0)
    if unknown:
        # Not repeated back: a secret may have been typed there.
        parser.print_usage(sys.stderr)
        print(f"release: {len(unknown)} unknown argument(s); no secret is taken from the command line",
              file=sys.stderr)
        sys.exit(EXIT_USAGE)
    if bool(args.sign_pkcs12) != bool(args.sign_password_file):
        parser.print_usage(sys.stderr)
        print("release: --sign-pkcs12 and --sign-password-file go together", file=sys.stderr)
        sys.exit(EXIT_USAGE)
    if args.timestamp_url and not args.sign_pkcs12:
        print("release: --timestamp-url needs --sign-pkcs12", file=sys.stderr)
        sys.exit(EXIT_USAGE)
    for path in (args.sign_pkcs12, args.sign_password_file):
        if path and not os.path.isfile(path):
            print(f"release: {path}: no such file", file=sys.stderr)
            sys.exit(EXIT_USAGE)
    if args.sign_pkcs12:
        args.sign_pkcs12 = os.path.abspath(args.sign_pkcs12)
        args.sign_password_file = os.path.abspath(args.sign_password_file)
    args.out = os.path.abspath(args.out)
    return args


def release(args):
    settings = check_settings(args.settings)
    say(f"settings accepted: {settings['VELMORCHECK_SERVER_HOST']} "
        f"({settings['VELMORCHECK_SERVER_IP']}), port {settings['VELMORCHECK_SERVER_PORT']}")

    if git("rev-parse", "--is-inside-work-tree") != "true":
        raise Failed(f"{ROOT} is not a git clone: the release takes its time from the commit")
    commit = git("rev-parse", "HEAD")
    dirty = git("status", "--porcelain")
    if dirty and not args.allow_dirty:
        raise Failed("the clone has uncommitted changes (git status); commit them first, "
                     "so that the release matches a commit")
    epoch = int(git("log", "-1", "--format=%ct", "HEAD"))
    say(f"commit {commit}{' with uncommitted changes' if dirty else ''}, "
        f"time {time.strftime('%Y-%m-%d %H:%M:%S', time.gmtime(epoch))} UTC")

    run(["bash", os.path.join(ROOT, "scripts", "setup")], os.environ.copy())

    # Nothing of the clone's place, the user's locale, time zone or umask
    # reaches the files. The build trees hold the password: their top folder
    # is the owner's alone (build_tree), whatever the modes inside.
    os.umask(0o022)
    env = os.environ.copy()
    env.update(SOURCE_DATE_EPOCH=str(epoch), TZ="UTC", LC_ALL="C.UTF-8", LANG="C.UTF-8")
    jobs = int(os.environ.get("VELMOR_RELEASE_JOBS", "2"))

    win, _ = build_tree("release-win32", settings, env, jobs)
    linux, linux_log = build_tree("release-linux", settings, env, jobs)
    version = cache_value(win, "CMAKE_PROJECT_VERSION")
    say(f"version {version}")
    say("packaging for Debian")
    shutil.rmtree(os.path.join(linux, "cpack"), ignore_errors=True)
    run(["cpack", "-G", "DEB"], env, cwd=linux, log=linux_log)
    debs = [n for n in os.listdir(os.path.join(linux, "cpack")) if n.endswith(".deb")]
    if len(debs) != 1 or not debs[0].startswith(f"velmorcheck_{version}_"):
        raise Failed(f"CPack made {debs}, not one velmorcheck_{version}_*.deb")

    stage = os.path.join(ROOT, "build", "release-stage")
    shutil.rmtree(stage, ignore_errors=True)
    unsigned = os.path.join(stage, "unsigned")
    os.makedirs(unsigned)
    exes = ("VelmorCheck.exe", "VelmorCheckCli.exe")
    for exe in exes:
        shutil.copyfile(os.path.join(win, "bin", exe), os.path.join(unsigned, exe))
    write_sums(unsigned, exes, os.path.join(stage, "SHA256SUMS.unsigned"))

    name = f"VelmorCheck-{version}"
    folder = os.path.join(stage, name)
    os.makedirs(folder)
    for exe in exes:
        if args.sign_pkcs12:
            say(f"signing {exe}")
            sign(os.path.join(unsigned, exe), os.path.join(folder, exe), exe[:-4], args, epoch,
                 os.path.join(stage, "sign.log"))
        else:
            shutil.copyfile(os.path.join(unsigned, exe), os.path.join(folder, exe))
    readme_for_windows(os.path.join(ROOT, "app", "release", "OLVASSEL.txt"), os.path.join(folder, "OLVASSEL.txt"))
    write_sums(folder, os.listdir(folder), os.path.join(folder, "SHA256SUMS"))

    prepare_out(args.out)
    dist_folder = os.path.join(args.out, name)
    os.makedirs(dist_folder)
    for file in sorted(os.listdir(folder)):
        shutil.copyfile(os.path.join(folder, file), os.path.join(dist_folder, file))
        os.chmod(os.path.join(dist_folder, file), 0o644)
    os.chmod(dist_folder, 0o755)
    write_zip(dist_folder, os.path.join(args.out, name + ".zip"), epoch)
    shutil.copyfile(os.path.join(linux, "cpack", debs[0]), os.path.join(args.out, debs[0]))
    os.chmod(os.path.join(args.out, debs[0]), 0o644)
    for root, dirs, files in os.walk(args.out):
        for entry in dirs + files:
            os.utime(os.path.join(root, entry), (epoch, epoch))

    say(f"unsigned executables (build/release-stage/SHA256SUMS.unsigned):")
    with open(os.path.join(stage, "SHA256SUMS.unsigned")) as f:
        sys.stdout.write("".join("  " + line for line in f))
    say(f"handed out, in {args.out}:")
    for rel in [f"{name}/{n}" for n in sorted(os.listdir(dist_folder))] + [name + ".zip", debs[0]]:
        path = os.path.join(args.out, rel)
        print(f"  {sha256(path)}  {os.path.getsize(path):>8}  {rel}")


def main(argv):
    args = parse_args(argv)
    try:
        release(args)
    except Refused as e:
        for fault in e.args[0]:
            print(f"release: refused: {fault}", file=sys.stderr)
        print("release: nothing was built; fix the settings file and run again", file=sys.stderr)
        return EXIT_REFUSED
    except Failed as e:
        print(f"release: {e}", file=sys.stderr)
        return EXIT_FAILED
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

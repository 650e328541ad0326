#!/usr/bin/env python3
"""Build settings end to end: each row configures the probe project (probe/,
which builds the settings with cmake/Settings.cmake as the program does) with
VELMORCHECK_* values given as a person gives them (-D, or the release's
initial-cache file), compiles it, and has the probe compare what the program
holds, and what its parsed base connect string gives, with the exact bytes
configured. Refused rows must stop configure with a message that names the
variable and the character, and never shows the value. scripts/release's
rule must agree with configure on every row.

    settings_test.py --root SRC --work DIR [--generator G] [--cxx CXX]
                     [--toolchain FILE] [--emulator CMD]

Ends with "N rows passed, M failed".
"""
import argparse
import importlib.machinery
import os
import shutil
import subprocess
import sys
import types

DEFAULTS = {
    "VELMORCHECK_SERVER_HOST": "licenc.ravedevura.hu",
    "VELMORCHECK_SERVER_IP": "192.0.2.44",
    "VELMORCHECK_SERVER_PORT": "3306",
    "VELMORCHECK_DB_USER": "zideroraz",
    "VELMORCHECK_DB_PASSWORD": "Hv4nQe8kTy2Jb",
    "VELMORCHECK_DB_NAME": "zideroraz_db",
    "VELMORCHECK_TLS": "off",
    "VELMORCHECK_SERVER_CA_FILE": "",
}
# A CA file as a maker may hand it over: explanatory text before the
# certificate with every character the header's literal must escape, CRLF
# line ends, no line end at the very end. Its bytes must come back as they are.
CA_PEM = ("Issuer: \"Maker\" CA \\ ??= ??/ $ {x} ; ő\r\n"
          "-----BEGIN CERTIFICATE-----\r\n"
          "MIIBszCCAVmgAwIBAgIUJ7TdYa0Q+r8b0Fh2mVt4U3lL9N0wCgYIKoZIzj0EAwIw\r\n"
          "-----END CERTIFICATE-----").encode("utf-8")
CA_FILE = "{work}/maker-ca.pem"
# The base connect string of the default settings, as the program has always
# written it.
DEFAULT_BASE = ("Provider Name=MySQL;User ID=zideroraz;Password=Hv4nQe8kTy2Jb;Data Source=licenc.ravedevura.hu;"
                "Database=zideroraz_db;Port=3306;Login Prompt=False")

# name, changes to the defaults (str or, for bytes no text holds, bytes),
# how they are given ("-D" or "-C", the release's initial-cache file).
CARRIED = [
    ("the defaults, and their base string unchanged", {}, "-D"),
    ("the reviewer's password: ; and \\t", {"VELMORCHECK_DB_PASSWORD": "Zs#9q;x\\tpW=1"}, "-D"),
    ("backslashes, \\t and \\n as two characters",
     {"VELMORCHECK_DB_PASSWORD": "a\\tb\\nc\\\\d\\", "VELMORCHECK_DB_USER": "dom\\user",
      "VELMORCHECK_DB_NAME": "c:\\db\\"}, "-D"),
    ("a double quote inside", {"VELMORCHECK_DB_PASSWORD": 'ab"c""d"', "VELMORCHECK_DB_USER": 'o"brien'}, "-D"),
    ("wholly in double quotes",
     {"VELMORCHECK_DB_PASSWORD": '"x"', "VELMORCHECK_DB_NAME": '""', "VELMORCHECK_SERVER_HOST": '"h"'}, "-D"),
    ("semicolons, and our keys after one",
     {"VELMORCHECK_DB_PASSWORD": ";a;Port=1;", "VELMORCHECK_DB_NAME": "d;b",
      "VELMORCHECK_DB_USER": "u;Database=x"}, "-D"),
    ("equals signs", {"VELMORCHECK_DB_PASSWORD": "=a==b=", "VELMORCHECK_DB_USER": "="}, "-D"),
    ("trigraph look-alikes", {"VELMORCHECK_DB_PASSWORD": "??=??/??'??(a??!", "VELMORCHECK_DB_USER": "what??"}, "-D"),
    ("CMake's own characters", {"VELMORCHECK_DB_PASSWORD": "${x}@VELMORCHECK_DB_USER@[[a]]#", "VELMORCHECK_DB_NAME": "$"},
     "-D"),
    ("non-ASCII UTF-8",
     {"VELMORCHECK_DB_PASSWORD": "Jelszó-ő€\U0001F600", "VELMORCHECK_DB_USER": "Ödön",
      "VELMORCHECK_DB_NAME": "adatbázis", "VELMORCHECK_SERVER_HOST": "szerver.példa.hu",
      "VELMORCHECK_SERVER_IP": "IP: 192.0.2.44 ő"}, "-D"),
    ("control characters inside", {"VELMORCHECK_DB_PASSWORD": "a\tb\x01c\x7fd\x1fe", "VELMORCHECK_DB_USER": "u\u0085v"},
     "-D"),
    ("an empty password and database", {"VELMORCHECK_DB_PASSWORD": "", "VELMORCHECK_DB_NAME": ""}, "-D"),
    ("the largest port", {"VELMORCHECK_SERVER_PORT": "65535"}, "-D"),
    ("TLS required with a CA file", {"VELMORCHECK_TLS": "required", "VELMORCHECK_SERVER_CA_FILE": CA_FILE}, "-D"),
    ("TLS required, the system's trust store", {"VELMORCHECK_TLS": "required"}, "-C"),
    ("everything through the release's initial-cache file",
     {"VELMORCHECK_DB_PASSWORD": '"Sq1;x\\t=""Jelszó-ő€;${P}', "VELMORCHECK_DB_USER": "u\\\"$;",
      "VELMORCHECK_DB_NAME": "d\tb??=", "VELMORCHECK_SERVER_PORT": "1"}, "-C"),
]

# name, changes, what the message must say, how they are given. CMake drops
# blanks at the end of a -D value itself (and single quotes around it), so
# those rows come through an initial-cache file.
REFUSED = [
    ("leading space in the password", {"VELMORCHECK_DB_PASSWORD": " Secret-Pw9"},
     "VELMORCHECK_DB_PASSWORD holds a leading space (U+0020)"),
    ("trailing space in the password", {"VELMORCHECK_DB_PASSWORD": "Secret-Pw9 "},
     "VELMORCHECK_DB_PASSWORD holds a trailing space (U+0020)", "-C"),
    ("trailing tab in the user", {"VELMORCHECK_DB_USER": "Secret-Pw9\t"},
     "VELMORCHECK_DB_USER holds a trailing tab (U+0009)", "-C"),
    ("leading control character in the database", {"VELMORCHECK_DB_NAME": "\x01Secret-Pw9"},
     "VELMORCHECK_DB_NAME holds a leading control character (U+0001)"),
    ("trailing line feed in the host", {"VELMORCHECK_SERVER_HOST": "Secret-Pw9\n"},
     "VELMORCHECK_SERVER_HOST holds a trailing line feed (U+000A)"),
    ("a blank-only password", {"VELMORCHECK_DB_PASSWORD": "   "},
     "VELMORCHECK_DB_PASSWORD holds a leading space (U+0020)"),
    ("bytes that are not UTF-8", {"VELMORCHECK_DB_PASSWORD": b"Secret-Pw9\xc3("},
     "VELMORCHECK_DB_PASSWORD is not valid UTF-8"),
    ("an encoded surrogate", {"VELMORCHECK_DB_USER": b"Secret-Pw9\xed\xa0\x80"},
     "VELMORCHECK_DB_USER is not valid UTF-8"),
    ("an overlong form", {"VELMORCHECK_DB_NAME": b"Secret-Pw9\xc0\xaf"}, "VELMORCHECK_DB_NAME is not valid UTF-8"),
    ("a cut-off character at the end", {"VELMORCHECK_DB_PASSWORD": b"Secret-Pw9\xe2\x82"},
     "VELMORCHECK_DB_PASSWORD is not valid UTF-8"),
    ("an empty host", {"VELMORCHECK_SERVER_HOST": ""}, "VELMORCHECK_SERVER_HOST is empty"),
    ("an empty address", {"VELMORCHECK_SERVER_IP": ""}, "VELMORCHECK_SERVER_IP is empty"),
    ("an empty user", {"VELMORCHECK_DB_USER": ""}, "VELMORCHECK_DB_USER is empty"),
    ("an empty port", {"VELMORCHECK_SERVER_PORT": ""}, "VELMORCHECK_SERVER_PORT is empty"),
    ("port 0", {"VELMORCHECK_SERVER_PORT": "0"}, "VELMORCHECK_SERVER_PORT is not a port number from 1 to 65535"),
    ("port 65536", {"VELMORCHECK_SERVER_PORT": "65536"}, "is not a port number from 1 to 65535"),
    ("port with a leading zero (octal in C)", {"VELMORCHECK_SERVER_PORT": "03306"}, "is not a port number"),
    ("port with more than the header should take", {"VELMORCHECK_SERVER_PORT": "3306+1"}, "is not a port number"),
    ("port with a blank", {"VELMORCHECK_SERVER_PORT": "3306 "}, "is not a port number", "-C"),
    ("TLS neither off nor required", {"VELMORCHECK_TLS": "yes"}, "VELMORCHECK_TLS is \"yes\"; it takes off or required"),
    ("a CA file that is not there", {"VELMORCHECK_SERVER_CA_FILE": "{work}/missing.pem"}, "does not exist"),
    ("a CA file without a certificate", {"VELMORCHECK_SERVER_CA_FILE": "{work}/not-a-ca.txt"},
     "holds no PEM certificate"),
]
CARRY_RULE = ("VELMORCHECK_SERVER_HOST", "VELMORCHECK_DB_USER", "VELMORCHECK_DB_PASSWORD", "VELMORCHECK_DB_NAME")
FIELDS = {"VELMORCHECK_SERVER_HOST": "host", "VELMORCHECK_SERVER_IP": "ip", "VELMORCHECK_SERVER_PORT": "port",
          "VELMORCHECK_DB_USER": "user", "VELMORCHECK_DB_PASSWORD": "password", "VELMORCHECK_DB_NAME": "database"}
CONNECT = {"host": "connect.host", "port": "connect.port", "user": "connect.user",
           "password": "connect.password", "database": "connect.database"}


def as_bytes(value):
    return value if isinstance(value, bytes) else value.encode("utf-8")


def load_release(root):
    loader = importlib.machinery.SourceFileLoader("release", os.path.join(root, "scripts", "release.py"))
    module = types.ModuleType(loader.name)
    module.__file__ = loader.path
    loader.exec_module(module)
    return module


class Runner:
    def __init__(self, args):
        self.args = args
        self.release = load_release(args.root)
        self.build = os.path.join(args.work, "build")
        shutil.rmtree(args.work, ignore_errors=True)
        os.makedirs(self.build)
        with open(os.path.join(args.work, "maker-ca.pem"), "wb") as f:
            f.write(CA_PEM)
        # A file that is there and holds no certificate.
        with open(os.path.join(args.work, "not-a-ca.txt"), "w", encoding="ascii") as f:
            f.write("not a certificate\n")
        self.failures = []
        self.passed = 0

    def configure(self, values, how):
        values = {name: value.replace("{work}", self.args.work) if isinstance(value, str) else value
                  for name, value in values.items()}
        cmd = ["cmake", "-S", os.path.join(self.args.root, "tests", "unit", "settings", "probe"), "-B", self.build,
               "-G", self.args.generator, b"-DVELMOR_ROOT=" + os.fsencode(self.args.root)]
        if self.args.cxx:
            cmd.append("-DCMAKE_CXX_COMPILER=" + self.args.cxx)
        if self.args.toolchain:
            cmd.append("-DCMAKE_TOOLCHAIN_FILE=" + self.args.toolchain)
        if how == "-C":
            # Written as scripts/release writes its initial-cache file.
            init = os.path.join(self.args.work, "release-settings.cmake")
            with open(init, "w", encoding="utf-8") as f:
                for name, value in values.items():
                    f.write(f"set({name} {self.release.cmake_string(value)} CACHE STRING \"\" FORCE)\n")
            cmd += ["-C", init]
        else:
            cmd += [b"-D" + name.encode() + b"=" + as_bytes(value) for name, value in values.items()]
        return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def release_verdict(self, name, values):
        """What scripts/release says of the values it shares a rule with
        configure on; None where its settings file cannot hold the row."""
        faults = []
        for var in CARRY_RULE:
            value = values[var]
            if isinstance(value, bytes) or "\n" in value or "\r" in value:
                return None
            fault = self.release.carry_fault(value)
            if fault:
                faults.append(f"{var} {fault}")
        return faults

    def fail(self, name, why):
        self.failures.append(name)
        print(f"FAIL {name}: {why}", flush=True)

    def carried(self, name, changes, how):
        values = dict(DEFAULTS, **changes)
        configured = self.configure(values, how)
        if configured.returncode != 0:
            return self.fail(name, "configure refused:\n" + configured.stdout.decode("utf-8", "replace")[-3000:])
        built = subprocess.run(["cmake", "--build", self.build, "--target", "settings-probe"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if built.returncode != 0:
            # The compiler quotes the header's lines, password and all: kept
            # in the build tree beside that header, not printed.
            log = os.path.join(self.args.work, "build-failed.log")
            with open(log, "ab") as f:
                f.write(f"--- {name}\n".encode() + built.stdout)
            return self.fail(name, f"build failed; the compiler's output is in {log}")
        want = {"connect.provider": b"MySQL", "connect.login-prompt": b"false"}
        for var, field in FIELDS.items():
            want[field] = as_bytes(values[var])
            if field in CONNECT:
                want[CONNECT[field]] = as_bytes(values[var])
        if not changes:
            want["base"] = DEFAULT_BASE.encode()
        want["tls"] = b"true" if values["VELMORCHECK_TLS"] == "required" else b"false"
        want["ca"] = CA_PEM if values["VELMORCHECK_SERVER_CA_FILE"] else b""
        with open(os.path.join(self.build, "expected.txt"), "w", encoding="ascii") as f:
            for field, value in want.items():
                f.write(f"{field}={value.hex()}\n")
        exe = "settings-probe.exe" if self.args.toolchain else "settings-probe"
        probe = subprocess.run([*self.args.emulator, os.path.join(self.build, exe), "expected.txt"],
                               cwd=self.build, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        report = probe.stdout.decode("utf-8", "replace")
        answered = {line.split(" ")[0] for line in report.splitlines() if line.endswith(" same")}
        if probe.returncode != 0 or answered != set(want):
            return self.fail(name, f"probe (exit {probe.returncode}):\n{report}")
        verdict = self.release_verdict(name, values)
        if verdict:
            return self.fail(name, f"configure carries it, scripts/release refuses it: {verdict}")
        self.passed += 1
        print(f"ok {name}", flush=True)

    def refused(self, name, changes, message, how="-D"):
        values = dict(DEFAULTS, **changes)
        configured = self.configure(values, how)
        output = configured.stdout.decode("utf-8", "replace")
        if configured.returncode == 0:
            return self.fail(name, "configure accepted it")
        # CMake wraps a message to its width, where the paths in it decide
        # the breaks: the words are compared with the blanks folded.
        if " ".join(message.split()) not in " ".join(output.split()):
            return self.fail(name, f"configure's message lacks {message!r}:\n{output[-3000:]}")
        if b"Secret-Pw9" in configured.stdout:
            return self.fail(name, "configure's message shows the value")
        verdict = self.release_verdict(name, values)
        carried_rule = any(var in changes for var in CARRY_RULE) and "blank" in message
        if verdict is not None and carried_rule and not any(message in fault for fault in verdict):
            return self.fail(name, f"configure refuses it, scripts/release says {verdict}")
        self.passed += 1
        print(f"ok {name}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--generator", default="Ninja")
    parser.add_argument("--cxx", default="")
    parser.add_argument("--toolchain", default="")
    parser.add_argument("--emulator", default="", help="runs the probe (wine for the Windows build)")
    args = parser.parse_args()
    args.root = os.path.abspath(args.root)
    args.work = os.path.abspath(args.work)
    args.emulator = args.emulator.split(";") if args.emulator else []
    runner = Runner(args)
    for name, changes, how in CARRIED:
        runner.carried(name, changes, how)
    for row in REFUSED:
        runner.refused(*row)
    print(f"{runner.passed} rows passed, {len(runner.failures)} failed", flush=True)
    return 1 if runner.failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""monitoring_test.py --bin DIR --peers-env FILE --relay-port PORT [--emulator CMD] GROUP...

The console check as monitoring systems run it, as processes (natively, or
under Wine with --emulator wine):

  formats  the plugin line and the metrics for a success, a refusal, a 407
           (without and with wrong credentials), rejected settings and a
           usage error; the metrics pass `promtool check metrics` and the
           Prometheus client library's parser (needs MariaDB and tinyproxy)
  drip     a peer that drips one byte at a time is ended by --deadline at
           its time, in the step it was in (scripted peers in this process)
  relay    repeated attempts to MariaDB through a relay that goes away in
           the middle: the summary counts the failures by cause
  signals  Ctrl+C (SIGINT) and SIGTERM end a run with the summary so far,
           also during an attempt, which is abandoned

No output of any run may contain a password.
"""
import argparse
import json
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from prometheus_client.parser import text_string_to_metric_families
from velmorgui.peers import peer_settings

ARGS = None
PEERS = {}
FAILURES = []


def fail(name, message):
    FAILURES.append(f"{name}: {message}")
    print(f"FAIL {name}: {message}", flush=True)


def check(name, condition, message):
    if not condition:
        fail(name, message)
    return condition


def program(name):
    path = os.path.join(ARGS.bin, name + (".exe" if ARGS.emulator else ""))
    return ARGS.emulator + [path]


def run(name, args, stdin=b"", timeout=60):
    started = time.monotonic()
    done = subprocess.run(program(name) + args, input=stdin, capture_output=True, timeout=timeout)
    seconds = time.monotonic() - started
    out = done.stdout.decode("utf-8").replace("\r\n", "\n")
    err = done.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
    return done.returncode, out, err, seconds


def secrets():
    import base64
    basic = base64.b64encode(f"{PEERS['PROXY_USER']}:{PEERS['PROXY_PASSWORD']}".encode()).decode()
    return [PEERS["DB_PASSWORD"], PEERS["PROXY_PASSWORD"], "Wrong-Qd4-proxy", basic]


def no_secret(name, text):
    for secret in secrets():
        check(name, secret not in text, f"a password in the output:\n{text}")


# Wine prints its own diagnostics on standard error; only ours count.
def our_stderr(err):
    return "\n".join(line for line in err.splitlines() if not re.match(r"^[0-9a-f]{4}:(err|fixme|warn):", line))


NAGIOS_LINE = re.compile(r"^VELMORCHECK (OK|WARNING|CRITICAL|UNKNOWN) - [^|\n]*( \| (.*))?$")
PERF_ITEM = re.compile(r"^[a-z_]+=(U|[0-9]+\.[0-9]+s;([0-9.]*);([0-9.]*);0)$")
STATES = {"OK": 0, "WARNING": 1, "CRITICAL": 2, "UNKNOWN": 3}


def check_nagios(name, code, out, state):
    lines = out.split("\n")
    m = NAGIOS_LINE.match(lines[0])
    if not check(name, m is not None, f"not a plugin line: {lines[0]!r}"):
        return
    check(name, m.group(1) == state, f"state {m.group(1)}, wanted {state}: {lines[0]}")
    check(name, code == STATES[m.group(1)], f"exit code {code} for {m.group(1)}")
    if m.group(3) is not None:
        for item in m.group(3).split(" "):
            check(name, PERF_ITEM.match(item), f"performance data {item!r}")


def check_metrics(name, out):
    """promtool's verdict and the client library's reading; the samples by name."""
    with tempfile.NamedTemporaryFile("w", suffix=".prom", delete=False) as f:
        f.write(out)
        path = f.name
    try:
        with open(path, "rb") as f:
            lint = subprocess.run(["promtool", "check", "metrics"], stdin=f, capture_output=True, text=True)
    finally:
        os.unlink(path)
    check(name, lint.returncode == 0 and not lint.stdout.strip() and not lint.stderr.strip(),
          f"promtool check metrics: rc {lint.returncode}\n{lint.stdout}{lint.stderr}\n{out}")
    samples = {}
    for family in text_string_to_metric_families(out):
        check(name, family.name.startswith("velmorcheck_"), f"family {family.name}")
        check(name, family.documentation, f"no HELP for {family.name}")
        for s in family.samples:
            samples[(s.name, tuple(sorted(s.labels.items())))] = s.value
    return samples


def formats():
    auth = ["--proxy-host", "127.0.0.1", "--proxy-port", PEERS["AUTH_PROXY_PORT"]]
    wrong = auth + ["--proxy-user", PEERS["PROXY_USER"], "--proxy-password-stdin"]
    cases = [
        # name, program, args, stdin, plugin state, exit code of the other formats, (cause, step, diagnosis)
        ("success", "VelmorCheckCli-loopback", [], b"", "OK", 0, None),
        ("refusal", "VelmorCheckCli-refused", [], b"", "CRITICAL", 1, ("refused", "tcp_connect", "refused")),
        ("407", "VelmorCheckCli-loopback", auth, b"", "CRITICAL", 1,
         ("proxy_status", "proxy_reply", "proxy_auth_required")),
        ("407 to wrong credentials", "VelmorCheckCli-loopback", wrong, b"Wrong-Qd4-proxy\n", "CRITICAL", 1,
         ("proxy_status", "proxy_reply", "proxy_auth_rejected")),
        ("credentials accepted", "VelmorCheckCli-loopback", wrong, (PEERS["PROXY_PASSWORD"] + "\n").encode(), "OK",
         0, None),
        ("rejected settings", "VelmorCheckCli-loopback", ["--proxy-host", "127.0.0.1", "--proxy-port", "abc"], b"",
         "UNKNOWN", 2, ("settings_rejected", "settings", "settings_rejected")),
    ]
    # A run of two for a success and a failure; one attempt for the rest
    # (under Wine every run costs its start-up).
    for name, prog, args, stdin, state, exit_code, failure in cases:
        for count in ([], ["--count", "2", "--interval", "0.1"]) if name in ("success", "refusal") else ([],):
            label = f"{name}{' x2' if count else ''}"
            code, out, err, _ = run(prog, args + count + ["--format", "nagios", "--lang", "en"], stdin)
            check_nagios(f"nagios {label}", code, out, state)
            check(f"nagios {label}", not our_stderr(err), f"standard error: {err}")
            no_secret(f"nagios {label}", out + err)

            code, out, err, _ = run(prog, args + count + ["--format", "prometheus"], stdin)
            check(f"prometheus {label}", code == exit_code, f"exit code {code}, wanted {exit_code}")
            no_secret(f"prometheus {label}", out + err)
            samples = check_metrics(f"prometheus {label}", out)
            attempts = 1 if failure and failure[0] == "settings_rejected" else (2 if count else 1)
            check(label, samples.get(("velmorcheck_success", ())) == (0 if failure else 1), f"success in\n{out}")
            check(label, samples.get(("velmorcheck_attempts", ())) == attempts, f"attempts in\n{out}")
            check(label, ("velmorcheck_last_run_timestamp_seconds", ()) in samples, f"no time in\n{out}")
            if failure:
                key = ("velmorcheck_failed_attempts",
                       tuple(sorted({"cause": failure[0], "step": failure[1], "diagnosis": failure[2]}.items())))
                check(label, samples.get(key) == attempts, f"no {key} in\n{out}")
            else:
                check(label, samples.get(("velmorcheck_attempt_duration_seconds_count", ())) == attempts,
                      f"no attempt durations in\n{out}")
                check(label, samples.get(("velmorcheck_step_duration_seconds_count", (("step", "login"),))) == attempts,
                      f"no login durations in\n{out}")

    # A usage error: the plugin says UNKNOWN; the metrics say nothing, the
    # complaint goes to standard error.
    code, out, err, _ = run("VelmorCheckCli-loopback", ["--format", "nagios", "--count", "s3cret", "--lang", "en"])
    check_nagios("nagios usage error", code, out, "UNKNOWN")
    check("nagios usage error", "--count takes a number" in out and "s3cret" not in out, out)
    code, out, err, _ = run("VelmorCheckCli-loopback", ["--format", "prometheus", "--bogus"])
    check("prometheus usage error", code == 3 and out == "" and "--bogus" in err, f"{code} {out!r} {err!r}")


class Peer(threading.Thread):
    """One client on loopback: read up to the end of a request header (when
    asked), answer `prompt`, then drip `drip` one byte every `every` s until
    the client leaves. A proxy that holds the CONNECT tunnel."""

    def __init__(self, prompt, drip, every, wait_header=True):
        super().__init__(daemon=True)
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.prompt, self.drip, self.every, self.wait_header = prompt, drip, every, wait_header
        # Set once the first byte has been dripped: the client is then
        # inside its attempt, reading what we hold back.
        self.dripping = threading.Event()
        self.start()

    def run(self):
        client, _ = self.listener.accept()
        with client:
            got = b""
            while self.wait_header and b"\r\n\r\n" not in got:
                chunk = client.recv(4096)
                if not chunk:
                    return
                got += chunk
            try:
                client.sendall(self.prompt)
                for i in range(len(self.drip)):
                    client.sendall(self.drip[i:i + 1])
                    self.dripping.set()
                    readable, _, _ = select.select([client], [], [], self.every)
                    if readable and not client.recv(4096):
                        return
            except OSError:
                return

    def close(self):
        self.listener.close()


# A MySQL greeting (protocol 10) long enough to outlast the deadline when
# dripped; its length says 74 bytes.
GREETING = bytes([74, 0, 0, 0, 10]) + b"5.5.5-10.11-drip\0" + bytes(52)


def drip():
    deadline = 2
    cases = [
        ("the proxy's reply", b"", b"HTTP/1.1 200 Connection established\r\n\r\n", "proxy_reply"),
        ("the server's greeting", b"HTTP/1.1 200 Connection established\r\n\r\n", GREETING, "greeting"),
    ]
    for name, prompt, dripped, step in cases:
        peer = Peer(prompt, dripped, 0.3)
        code, out, err, seconds = run("VelmorCheckCli-loopback",
                                      ["--proxy-host", "127.0.0.1", "--proxy-port", str(peer.port),
                                       "--deadline", str(deadline), "--json"])
        peer.close()
        check(name, code == 1, f"exit code {code}")
        report = json.loads(out)
        attempt = report["attempts"][0]
        failure = attempt["failure"] or {}
        check(name, failure.get("cause") == "deadline" and failure.get("stage") == step, f"failure {failure}")
        check(name, attempt["diagnosis"]["code"] == "deadline", f"diagnosis {attempt['diagnosis']}")
        ended = attempt["steps"][-1]["elapsedMs"] / 1000
        check(name, abs(ended - deadline) <= 1, f"ended after {ended} s, the deadline is {deadline} s")
        # Wine takes its start-up on top (a cold wineserver, seconds).
        check(name, seconds < deadline + (15 if ARGS.emulator else 3), f"the run took {seconds:.1f} s")
        print(f"drip {name}: ended after {ended:.3f} s at {step}; the run took {seconds:.1f} s", flush=True)

    # The words of the text report, in English.
    peer = Peer(b"", b"HTTP/1.1 200 Connection established\r\n\r\n", 0.3)
    code, out, err, _ = run("VelmorCheckCli-loopback",
                            ["--proxy-host", "127.0.0.1", "--proxy-port", str(peer.port), "--deadline", "1.5",
                             "--lang", "en"])
    peer.close()
    check("drip text", "Proxy's answer: FAILED, the attempt did not finish within 1.5 s" in out, out)
    check("drip text", "Diagnosis (deadline): The attempt through the proxy 127.0.0.1:" in out, out)
    check("drip text", 'it was still at the step "proxy\'s answer"' in out, out)


class Relay(threading.Thread):
    """MariaDB behind a relay that goes away: the first `serve` connections
    are relayed whole; the next one gets the server's greeting, then the
    relay closes it as the login comes and stops listening, so that the
    attempts after it are refused."""

    def __init__(self, port, target, serve):
        super().__init__(daemon=True)
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(4)
        self.target, self.serve = target, serve
        self.start()

    @staticmethod
    def pump(a, b):
        try:
            while True:
                readable, _, _ = select.select([a, b], [], [], 10)
                if not readable:
                    return
                for s in readable:
                    data = s.recv(65536)
                    if not data:
                        return
                    (b if s is a else a).sendall(data)
        except OSError:
            return

    def run(self):
        for n in range(self.serve + 1):
            client, _ = self.listener.accept()
            server = socket.create_connection(("127.0.0.1", self.target))
            with client, server:
                if n < self.serve:
                    self.pump(client, server)
                    continue
                client.sendall(server.recv(65536))  # the greeting
                client.recv(65536)                  # the login, which never arrives
                self.listener.close()               # gone: the next attempts are refused


def relay():
    for fmt in ("json", "text"):
        Relay(int(ARGS.relay_port), int(PEERS["DB_PORT"]), 2)
        code, out, err, _ = run("VelmorCheckCli-relay",
                                ["--count", "5", "--interval", "0.2", "--lang", "en"] +
                                (["--format", "json"] if fmt == "json" else []))
        name = f"relay {fmt}"
        check(name, code == 1, f"exit code {code}")
        no_secret(name, out + err)
        if fmt == "json":
            summary = json.loads(out)["summary"]
            check(name, summary["attempts"] == 5 and summary["succeeded"] == 2 and summary["failed"] == 3, summary)
            check(name, summary["failures"] == {"closed": 1, "refused": 2}, summary)
            check(name, summary["steps"]["attempt"]["count"] == 2, summary)
            check(name, summary["steps"]["greeting"]["count"] == 3, summary)
            outcomes = [a["outcome"] for a in json.loads(out)["attempts"]]
            check(name, outcomes == ["success", "success", "failed", "failed", "failed"], outcomes)
        else:
            lines = out.split("\n")
            check(name, re.match(r"\(1/5\) ok in [0-9.]+ ms \[name_lookup", lines[1]), lines[1])
            check(name, re.match(r"\(3/5\) FAILED after [0-9.]+ ms at Login: the connection was closed "
                                 r"\(login_interrupted\)", lines[3]), lines[3])
            check(name, "(4/5) FAILED" in lines[4] and "connection refused (refused)" in lines[4], lines[4])
            check(name, "5 attempts: 2 succeeded, 3 failed" in out, out)
            check(name, "Failures by cause: closed 1, refused 2" in out, out)
            check(name, re.search(r"\nWhole attempt +2 ", out), out)
            check(name, "Diagnosis (refused, 2x): " in out and "Diagnosis (login_interrupted, 1x): " in out, out)


def start(prog, args):
    return subprocess.Popen(program(prog) + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def read_lines(proc, wanted, timeout):
    """Standard output until `wanted` lines have come."""
    got = b""
    end = time.monotonic() + timeout
    while got.count(b"\n") < wanted and time.monotonic() < end:
        readable, _, _ = select.select([proc.stdout], [], [], 0.1)
        if readable:
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                break
            got += chunk
    return got


def finish(proc, got, sent_at):
    out, err = proc.communicate(timeout=15)
    return proc.returncode, (got + out).decode("utf-8").replace("\r\n", "\n"), time.monotonic() - sent_at


def signals():
    # Wine passes Ctrl+C on and ends a process more slowly.
    allowed = 6 if ARGS.emulator else 3
    # Under Wine a SIGINT reaches the program as Ctrl+C; SIGTERM ends a
    # Windows program outright, as TerminateProcess would.
    kinds = [("SIGINT", signal.SIGINT)] + ([] if ARGS.emulator else [("SIGTERM", signal.SIGTERM)])
    for kind, sig in kinds:
        name = f"{kind} between attempts"
        proc = start("VelmorCheckCli-loopback", ["--count", "1000", "--interval", "0.2", "--lang", "en"])
        got = read_lines(proc, 3, 30)  # the header and two attempts
        proc.send_signal(sig)
        code, out, took = finish(proc, got, time.monotonic())
        attempts = len(re.findall(r"^\(\d+/1000\) ok", out, re.M))
        check(name, attempts >= 2, out)
        check(name, f"Interrupted.\n{attempts} attempts: {attempts} succeeded, 0 failed" in out, out)
        check(name, code == 0, f"exit code {code}")
        check(name, took < allowed, f"{took:.1f} s after the signal")
        print(f"{name}: {attempts} attempts, ended {took:.2f} s after the signal", flush=True)

        # An attempt held by a dripping proxy is abandoned, not waited for.
        name = f"{kind} during an attempt"
        peer = Peer(b"", b"HTTP/1.1 200 Connection established\r\n\r\n", 0.5)
        proc = start("VelmorCheckCli-loopback", ["--proxy-host", "127.0.0.1", "--proxy-port", str(peer.port),
                                                 "--count", "3", "--format", "prometheus"])
        if not peer.dripping.wait(30):
            proc.kill()
            proc.communicate()
            peer.close()
            check(name, False, "the console check never reached the proxy's reply")
            continue
        sent = time.monotonic()
        proc.send_signal(sig)
        code, out, took = finish(proc, b"", sent)
        peer.close()
        samples = check_metrics(name, out)
        check(name, samples.get(("velmorcheck_attempts", ())) == 0, out)
        check(name, samples.get(("velmorcheck_success", ())) == 0, out)
        check(name, code == 1, f"exit code {code}")
        check(name, took < allowed, f"{took:.1f} s after the signal")
        print(f"{name}: ended {took:.2f} s after the signal", flush=True)


def main():
    global ARGS, PEERS
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--peers-env", required=True)
    parser.add_argument("--relay-port", default="23308")
    parser.add_argument("--emulator", default="")
    parser.add_argument("groups", nargs="+", choices=["formats", "drip", "relay", "signals"])
    ARGS = parser.parse_args()
    ARGS.emulator = ARGS.emulator.split() if ARGS.emulator else []
    PEERS = peer_settings(ARGS.peers_env)
    for group in ARGS.groups:
        started = time.monotonic()
        globals()[group]()
        print(f"{group}: {time.monotonic() - started:.1f} s", flush=True)
    if FAILURES:
        print(f"{len(FAILURES)} failed", flush=True)
        return 1
    print("all passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

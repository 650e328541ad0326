#!/usr/bin/env python3
"""transfer_test.py --bin DIR --peers-env FILE [--emulator CMD] GROUP...

--transfer and --hold of the console check as processes (natively, or under
Wine with --emulator wine), against the real MariaDB of the velmor_peers
fixture:

  peers   directly and through tinyproxy: the transfer's figures and the
          hold in the text, the JSON, the plugin line and the metrics
  faults  scripted CONNECT proxies in this process (loopback, port from the
          kernel) in front of MariaDB, for what tinyproxy will not do: cut
          the tunnel (FIN or RST) after N bytes of the transfer's answer,
          stall it after N bytes with the connection left open, and drop a
          tunnel that has been idle for 2 s

No output of any run may contain a password.
"""
import argparse
import json
import os
import re
import select
import socket
import struct
import subprocess
import sys
import threading
import time

from prometheus_client.parser import text_string_to_metric_families
from velmorgui.peers import peer_settings

ARGS = None
PEERS = {}
FAILURES = []
MIB = 1024 * 1024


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


def run(args, timeout=150):
    started = time.monotonic()
    done = subprocess.run(program("VelmorCheckCli-loopback") + args, capture_output=True, timeout=timeout)
    seconds = time.monotonic() - started
    out = done.stdout.decode("utf-8").replace("\r\n", "\n")
    err = done.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
    for secret in (PEERS["DB_PASSWORD"], PEERS["PROXY_PASSWORD"]):
        check(" ".join(args), secret not in out + err, f"a password in the output:\n{out}{err}")
    return done.returncode, out, err, seconds


def through(port):
    return ["--proxy-host", "127.0.0.1", "--proxy-port", str(port)]


def step(report, name):
    """The attempt's step of that name in a JSON report, or None."""
    for s in report["attempts"][0]["steps"]:
        if s["step"] == name:
            return s
    return None


# ---------------------------------------------------------------------------
# The real peers.

def peers():
    tinyproxy = through(PEERS["PROXY_PORT"])
    cases = [
        # name, args, bytes asked, hold asked (s)
        ("direct, the largest transfer", ["--transfer", "64M"], 64 * MIB, None),
        ("direct, a size that is no whole row, then a hold", ["--transfer", "100000", "--hold", "1.5"], 100000, 1.5),
        ("tinyproxy, transfer and hold", tinyproxy + ["--transfer", "16M", "--hold", "2"], 16 * MIB, 2),
        ("tinyproxy, the hold alone", tinyproxy + ["--hold", "1"], 0, 1),
    ]
    for name, args, size, hold in cases:
        code, out, err, _ = run(args + ["--lang", "en"])
        check(name, code == 0, f"exit code {code}\n{out}{err}")
        check(name, "Diagnosis (ok): " in out, out)
        if size:
            m = re.search(r"Transfer: (\d+) bytes in (\d+) rows, first row after [0-9.]+ ms, all in [0-9.]+ ms "
                          r"\((\d+) B/s", out)
            if check(name, m is not None, f"no transfer line in\n{out}"):
                check(name, int(m.group(1)) >= size and int(m.group(2)) == (size + 65535) // 65536, m.group(0))
                check(name, int(m.group(3)) > 0, m.group(0))
            check(name, f"pulled {m.group(1) if m else ''} bytes of result through the session" in out, out)
        else:
            check(name, "Transfer:" not in out, out)
        if hold:
            check(name, re.search(r"Idle session: still open after [0-9.]+ s idle, COM_PING answered", out), out)
        check(name, out.index("Login: accepted") < out.index("Quit: session closed"), out)

        code, out, _, _ = run(args + ["--json"])
        report = json.loads(out)
        check(name, code == 0 and report["state"] == "ok", out)
        check(name, report["afterLogin"]["transferBytes"] == size, report["afterLogin"])
        check(name, report["afterLogin"]["holdMs"] == (int(hold * 1000) if hold else None), report["afterLogin"])
        names = [s["step"] for s in report["attempts"][0]["steps"]]
        wanted = ["login"] + (["transfer"] if size else []) + (["hold"] if hold else []) + ["quit"]
        check(name, names[-len(wanted):] == wanted, names)
        if size:
            t = step(report, "transfer")
            check(name, t["bytes"] >= size and t["rows"] == (size + 65535) // 65536, t)
            check(name, t["throughputBytesPerSecond"] > 0 and float(t["durationMs"]) >= float(t["timeToFirstRowMs"]),
                  t)
        if hold:
            h = step(report, "hold")
            check(name, h["idleMs"] >= hold * 1000, h)

        code, out, _, _ = run(args + ["--format", "nagios"])
        check(name, code == 0 and out.startswith("VELMORCHECK OK - "), out)
        if size:
            check(name, re.search(r" transfer_bytes=\d+B;;;0 throughput=\d+;;;0", out), out)
            check(name, " transfer=" in out, out)
        else:
            check(name, "transfer_bytes=" not in out, out)
        if hold:
            check(name, re.search(r" hold=[0-9.]+s;;;0", out), out)

        code, out, _, _ = run(args + ["--format", "prometheus"])
        samples = {s.name: s.value for f in text_string_to_metric_families(out) for s in f.samples if not s.labels}
        check(name, code == 0 and samples.get("velmorcheck_success") == 1, out)
        if size:
            check(name, samples.get("velmorcheck_transfer_bytes", 0) >= size, out)
            check(name, samples.get("velmorcheck_transfer_throughput_bytes_per_second", 0) > 0, out)
        if hold:
            check(name, samples.get("velmorcheck_hold_survived") == 1, out)
        print(f"{name}: ok", flush=True)


# ---------------------------------------------------------------------------
# Scripted proxies.

class FaultProxy(threading.Thread):
    """A CONNECT proxy on 127.0.0.1 (port from the kernel) to MariaDB that
    passes everything on, except:

      cut    after `n` bytes of the answer to the first COM_QUERY, closes
             both sides (with `reset`, the client's with an RST)
      stall  after `n` bytes of that answer, passes nothing more and keeps
             the client's connection open
      idle   closes both sides once the tunnel has carried nothing for
             `idle` s
    """

    def __init__(self, mode, n=0, idle=2.0, reset=False):
        super().__init__(daemon=True)
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.mode, self.n, self.idle, self.reset = mode, n, idle, reset
        self.stop = threading.Event()
        self.start()

    def run(self):
        while not self.stop.is_set():
            ready, _, _ = select.select([self.listener], [], [], 0.2)
            if ready:
                client, _ = self.listener.accept()
                threading.Thread(target=self.tunnel, args=(client,), daemon=True).start()

    def close(self):
        self.stop.set()
        self.join(5)
        self.listener.close()

    def tunnel(self, client):
        header = b""
        while b"\r\n\r\n" not in header:
            chunk = client.recv(4096)
            if not chunk:
                client.close()
                return
            header += chunk
        server = socket.create_connection(("127.0.0.1", int(PEERS["DB_PORT"])))
        client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        counting = False  # the first COM_QUERY has gone to the server
        passed = 0        # bytes of its answer passed to the client
        last = time.monotonic()
        try:
            while not self.stop.is_set():
                wait = 0.1 if self.mode != "idle" else max(0.0, min(0.1, last + self.idle - time.monotonic()))
                ready, _, _ = select.select([client, server], [], [], wait)
                if self.mode == "idle" and time.monotonic() - last >= self.idle:
                    return
                if client in ready:
                    data = client.recv(65536)
                    if not data:
                        return
                    # int<3> length, int<1> sequence id 0, then COM_QUERY (0x03).
                    if len(data) >= 5 and data[3] == 0 and data[4] == 0x03:
                        counting = True
                    server.sendall(data)
                    last = time.monotonic()
                if server in ready:
                    if self.mode == "stall" and counting and passed >= self.n:
                        time.sleep(0.05)  # hold the stream: read nothing more
                        continue
                    data = server.recv(65536)
                    if not data:
                        return
                    if counting and self.mode in ("cut", "stall"):
                        data = data[:max(0, self.n - passed)] if passed + len(data) > self.n else data
                        passed += len(data)
                    client.sendall(data)
                    last = time.monotonic()
                    if self.mode == "cut" and counting and passed >= self.n:
                        if self.reset:
                            client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                        return
        except OSError:
            pass
        finally:
            client.close()
            server.close()


def faults():
    cases = [
        # name, proxy, args, exit code, diagnosis, texts in the English report, JSON failure facts
        ("cut with a FIN after 300000 bytes", dict(mode="cut", n=300000), ["--transfer", "4M"], 1, "transfer_cut",
         ["Transfer: FAILED, the connection was closed", "closed after 300000 bytes of the result",
          "was closed in the middle of the transfer, after 300000 bytes of 4 MiB (4194304 bytes)"],
         {"stage": "transfer", "cause": "closed", "transferredBytes": 300000}),
        ("cut with an RST after 1000000 bytes", dict(mode="cut", n=1000000, reset=True), ["--transfer", "2M"], 1,
         "transfer_cut", [" reset after ", "was reset in the middle of the transfer"],
         {"stage": "transfer", "cause": "closed"}),
        ("a budget larger than the transfer", dict(mode="cut", n=3 * MIB), ["--transfer", "1M"], 0, "ok",
         ["Transfer: 1048"], None),
        ("stalled after 500000 bytes", dict(mode="stall", n=500000), ["--transfer", "4M"], 1, "transfer_stalled",
         ["stalled after 500000 bytes of the result: nothing more within 15 s, the connection still open",
          "ICMP \"fragmentation needed\""],
         {"stage": "transfer", "cause": "timed_out", "transferredBytes": 500000}),
        ("idle tunnels dropped after 2 s", dict(mode="idle", idle=2.0), ["--hold", "4"], 1, "idle_cut",
         ["did not survive 4 s idle: it was closed after 2"], {"stage": "hold", "cause": "closed"}),
        ("a hold shorter than the proxy's idle limit", dict(mode="idle", idle=2.0), ["--hold", "1"], 0, "ok",
         ["Idle session: still open after 1"], None),
    ]
    for name, proxy_args, args, exit_code, code, texts, facts in cases:
        proxy = FaultProxy(**proxy_args)
        try:
            rc, out, err, took = run(through(proxy.port) + args + ["--lang", "en"])
            check(name, rc == exit_code, f"exit code {rc}\n{out}{err}")
            check(name, f"Diagnosis ({code}): " in out, out)
            if proxy_args.get("reset") and ARGS.emulator:
                # Wine's recv() reports the RST as an orderly close (0 bytes),
                # so the Windows build can only say "closed" there.
                texts = [t.replace("reset", "closed") for t in texts]
            for text in texts:
                check(name, text in out, f"no {text!r} in\n{out}")
            if code == "transfer_stalled":
                # The read limit, not the deadline, ended it: 15 s after the last byte.
                check(name, 15 <= took < 40, f"took {took:.1f} s")
            if code == "idle_cut":
                check(name, took < 4 + 3, f"the cut was seen only after {took:.1f} s")
            rc, out, _, _ = run(through(proxy.port) + args + ["--json"])
            report = json.loads(out)
            check(name, rc == exit_code and report["diagnosis"] == code, out)
            if facts:
                failure = report["attempts"][0]["failure"]
                for key, value in facts.items():
                    check(name, failure.get(key) == value, f"{key}: {failure.get(key)!r}, wanted {value!r}")
                if code == "idle_cut":
                    check(name, 1500 <= failure["idleMs"] < 3500, f"cut seen after {failure['idleMs']} ms")
                if proxy_args.get("reset"):
                    # An RST takes what the client has not read yet with it:
                    # the count is what arrived, at most what was sent.
                    reached = failure.get("transferredBytes", 0)
                    check(name, 0 < reached <= proxy_args["n"], f"transferredBytes {reached}")
        finally:
            proxy.close()
        print(f"{name}: ok", flush=True)


def main():
    global ARGS, PEERS
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--peers-env", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("groups", nargs="+", choices=["peers", "faults"])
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

#!/usr/bin/env python3
"""The console check against scripted peers in front of the real MySQL 9,
for the TLS faults a real server or proxy will not produce: a proxy that
resets the tunnel at the first TLS record (tls_blocked), one that answers
the TLS handshake itself with an inspecting firewall's certificate
(tls_intercepted, naming that issuer) or with a certificate of the server's
own CA that is expired or for another name (tls_certificate_rejected), and,
as the control, the same relay with the server's own certificate, which
must log in.

    tls_peers_test.py STATE_DIR CLI [EMULATOR...]

STATE_DIR is mysql9.sh's; CLI the console check built to verify against the
test CA. Exit 77 (skipped) when the MySQL 9 peer is not running or the
program has no TLS built in, each with its reason.
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "..", "peers", "tls_peer.py")


def skip(reason):
    print(f"SKIPPED: {reason}", flush=True)
    sys.exit(77)


def secrets(state_dir):
    """The passwords of mysql9.env, which no output may show."""
    found = []
    with open(os.path.join(state_dir, "mysql9.env"), encoding="utf-8") as f:
        for line in f:
            name, _, value = line.strip().partition("=")
            if name.endswith("PASSWORD") and len(value) >= 2:
                found.append(value[1:-1].replace("'\\''", "'"))
    return found


class Peer:
    def __init__(self, *args):
        self.process = subprocess.Popen([sys.executable, PEER, *args], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.strip().isdigit():
            self.process.kill()
            raise RuntimeError(f"the peer did not start: {line!r} {self.process.stderr.read()}")
        self.port = line.strip()

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return self.process.stderr.read()


def run_cli(command, port, *extra):
    args = command + ["--tls", "--proxy-host", "127.0.0.1", "--proxy-port", port, *extra]
    result = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    return result.returncode, result.stdout.decode("utf-8", "replace").replace("\r", "")


def main():
    state_dir, cli = sys.argv[1], sys.argv[2:]
    unavailable = os.path.join(state_dir, "unavailable")
    if os.path.exists(unavailable):
        with open(unavailable, encoding="utf-8") as f:
            skip(f.read().strip())
    tls = os.path.join(state_dir, "tls")
    if not os.path.exists(os.path.join(tls, "inspected.pem")):
        print(f"the MySQL 9 peer's certificates are missing in {tls}")
        return 1
    hidden = secrets(state_dir)

    def cert(name):
        return ["--cert", os.path.join(tls, f"{name}.pem"), "--key", os.path.join(tls, f"{name}-key.pem"),
                "--ca", os.path.join(tls, "ca.pem")]

    cases = [
        # name, peer arguments, exit code, diagnosis, what the English text shows
        ("the server's own certificate, relayed", ["intercept", *cert("server")], 0, "ok",
         ["result: trusted", "Login: accepted"]),
        ("TLS reset after the ClientHello", ["block"], 1, "tls_blocked",
         ["Server's greeting: 9.", "TLS handshake: FAILED", "blocks TLS to this port",
          "Ask for an exception for localhost:"]),
        ("an inspecting firewall's certificate", ["intercept", *cert("inspected")], 1, "tls_intercepted",
         ['issued by "CN=Velmor inspecting firewall CA,O=Velmor Inspection"', "Ask to exempt localhost:",
          "verified against: the pinned CA"]),
        ("the server's CA, expired", ["intercept", *cert("expired")], 1, "tls_certificate_rejected",
         ["valid until: 2020-02-01T00:00:00Z", "it expired on 2020-02-01T00:00:00Z", "Contact the maker"]),
        ("the server's CA, another name", ["intercept", *cert("othername")], 1, "tls_certificate_rejected",
         ["names: db.velmor-other.test", "it is issued for another name"]),
    ]
    failures = 0
    for name, peer_args, code, diagnosis, shows in cases:
        peer = Peer(*peer_args)
        try:
            exit_text, text = run_cli(cli, peer.port, "--lang", "en")
            exit_json, raw = run_cli(cli, peer.port, "--json")
        finally:
            peer_log = peer.close()
        try:
            report = json.loads(raw)
        except ValueError:
            report = {}
        if report.get("diagnosis") == "client_error" and "tls_unavailable" in raw:
            skip("TLS is not built into this program: " + report["attempts"][0]["failure"]["clientMessage"])
        problems = []
        if exit_text != code or exit_json != code:
            problems.append(f"exit {exit_text} (json {exit_json}), expected {code}")
        if f"Diagnosis ({diagnosis}): " not in text:
            problems.append(f"no diagnosis {diagnosis}")
        if report.get("diagnosis") != diagnosis:
            problems.append(f"JSON diagnosis {report.get('diagnosis')!r}")
        for part in shows:
            if part not in text:
                problems.append(f"no {part!r}")
        for secret in hidden:
            if secret and (secret in text or secret in raw):
                problems.append("a password in the output")
        if diagnosis.startswith("tls_") and diagnosis != "tls_blocked":
            failure = report["attempts"][0]["failure"]
            if failure.get("stage") != "tls_handshake" or "tls" not in failure:
                problems.append("the JSON failure has no certificate")
        print(f"{'ok  ' if not problems else 'FAIL'} {name}", flush=True)
        if problems:
            failures += 1
            print("  " + "\n  ".join(problems) + "\n--- text ---\n" + text + "--- peer ---\n" + peer_log)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

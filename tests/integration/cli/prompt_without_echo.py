#!/usr/bin/env python3
"""prompt_without_echo.py <VelmorCheckCli> <peers.env>

Runs the console check on a pseudo-terminal, as a person at a terminal
would: --proxy-user without --proxy-password-stdin, against the test proxy
that wants Basic credentials. Waits for the password prompt, types the
password, and checks that the login through the proxy succeeded and that
nothing typed came back on the terminal.
"""
import os
import pty
import select
import sys
import time

from velmorgui.peers import peer_settings


def read_until(fd, wanted, seen, deadline):
    while wanted not in seen:
        left = deadline - time.monotonic()
        if left <= 0:
            return seen, False
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            return seen, wanted in seen
        if not chunk:
            return seen, wanted in seen
        seen += chunk
    return seen, True


def main():
    cli, env_file = sys.argv[1], sys.argv[2]
    peers = peer_settings(env_file)
    password = peers["PROXY_PASSWORD"].encode()
    args = [cli, "--lang", "en", "--proxy-host", "127.0.0.1", "--proxy-port", peers["AUTH_PROXY_PORT"],
            "--proxy-user", peers["PROXY_USER"]]
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(cli, args)
    deadline = time.monotonic() + 60
    seen, ok = read_until(fd, b"Proxy password: ", b"", deadline)
    if not ok:
        print("no prompt; the terminal shows:\n" + seen.decode(errors="replace"))
        return 1
    os.write(fd, password + b"\n")
    # Everything up to the end: the terminal closes when the check exits.
    seen, _ = read_until(fd, b"\0end\0", seen, deadline)
    _, status = os.waitpid(pid, 0)
    text = seen.decode(errors="replace")
    failures = []
    if password in seen:
        failures.append("the password was echoed")
    if os.waitstatus_to_exitcode(status) != 0:
        failures.append("exit code %d" % os.waitstatus_to_exitcode(status))
    if "Diagnosis (ok)" not in text:
        failures.append("the login through the proxy did not succeed")
    for failure in failures:
        print("FAILED: " + failure)
    if failures:
        print("The terminal showed:\n" + text)
        return 1
    print("prompt read the password without echo; login through the proxy succeeded")
    return 0


if __name__ == "__main__":
    sys.exit(main())

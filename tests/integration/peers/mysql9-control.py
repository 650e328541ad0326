#!/usr/bin/env python3
"""mysql9-control.py PORT COMMAND...: the MySQL 9 peer's control port.

A test that needs the server's caching_sha2_password cache emptied connects
to 127.0.0.1:PORT; this runs COMMAND (mysql9.sh sql) with FLUSH PRIVILEGES
on its stdin, answers "flushed" or "failed" on one line and closes. The
answer comes only once the statement has ended, so the test's next login is
a full authentication. Plain TCP, so a test under Wine asks the same way.
"""
import socket
import subprocess
import sys


def main() -> None:
    port = int(sys.argv[1])
    command = sys.argv[2:]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(8)
    while True:
        conn, _ = listener.accept()
        with conn:
            try:
                done = subprocess.run(command, input=b"FLUSH PRIVILEGES;\n", capture_output=True, timeout=60)
                ok = done.returncode == 0
                if not ok:
                    sys.stderr.write(done.stderr.decode(errors="replace"))
                    sys.stderr.flush()
            except subprocess.TimeoutExpired:
                ok = False
            try:
                conn.sendall(b"flushed\n" if ok else b"failed\n")
            except OSError:
                pass


if __name__ == "__main__":
    main()

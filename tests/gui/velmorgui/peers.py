"""The test peers (MariaDB, tinyproxy) that the velmor_peers fixture started,
as the screen tests read them, and a proxy of the tests' own that drips its
reply."""
import select
import socket
import threading


def peer_settings(path):
    """The KEY='value' lines of the peers fixture's peers.env."""
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                values[key] = value.strip("'")
    return values


class DripProxy(threading.Thread):
    """A proxy on 127.0.0.1 (port from the kernel) that takes one CONNECT
    request and then drips its reply one byte every `every` s: each of the
    program's reads is answered long before its 15-s limit, the header
    never ends, and after `reply`'s last byte it closes. Only a limit on the
    whole attempt ends the program's wait before that."""

    def __init__(self, reply, every):
        super().__init__(daemon=True)
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.reply, self.every = reply, every
        self.asked = threading.Event()  # the request has come
        self.sent = 0
        self.start()

    def run(self):
        try:
            client, _ = self.listener.accept()
        except OSError:
            return  # closed before anyone came
        with client:
            got = b""
            while b"\r\n\r\n" not in got:
                chunk = client.recv(4096)
                if not chunk:
                    return
                got += chunk
            self.asked.set()
            try:
                for i in range(len(self.reply)):
                    client.sendall(self.reply[i:i + 1])
                    self.sent += 1
                    readable, _, _ = select.select([client], [], [], self.every)
                    if readable and not client.recv(4096):
                        return  # the program gave up
            except OSError:
                return

    def close(self):
        self.listener.close()

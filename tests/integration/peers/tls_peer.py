#!/usr/bin/env python3
"""tls_peer.py block|intercept [--cert PEM --key PEM --ca PEM]

An HTTP CONNECT proxy on loopback for the console check's TLS tests, on a
port the kernel picks (printed as the first line of standard output). It
only ever connects to 127.0.0.0/8.

block: relays the tunnel until the client sends a TLS record after its
  SSLRequest, then resets both connections, as a firewall that stops TLS on
  a port does: the server's greeting gets through in the clear, the
  ClientHello never does.
intercept: relays the server's greeting and the client's SSLRequest, then
  completes the TLS handshake with the client itself, with --cert/--key
  (an inspecting firewall's certificate, or one of the server's own CA that
  is expired or for another name), and relays the decrypted stream to the
  server over a TLS session of its own (verified against --ca).

It serves one connection after another until its standard input closes.
"""
import argparse
import ipaddress
import select
import socket
import ssl
import struct
import sys
import threading


def read_until(sock, marker, limit=8192):
    data = b""
    while marker not in data:
        chunk = sock.recv(1)
        if not chunk or len(data) > limit:
            raise ConnectionError("no end of the CONNECT header")
        data += chunk
    return data


def read_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed early")
        data += chunk
    return data


def read_packet(sock):
    header = read_exactly(sock, 4)
    length = header[0] | header[1] << 8 | header[2] << 16
    return header + read_exactly(sock, length)


def reset(sock):
    # SO_LINGER with a zero timeout: close sends RST, not FIN.
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    sock.close()


def open_tunnel(client):
    """Reads CONNECT host:port, connects to it on loopback, answers 200."""
    request = read_until(client, b"\r\n\r\n").decode("latin-1")
    target = request.split("\r\n", 1)[0].split(" ")[1]
    host, port = target.rsplit(":", 1)
    address = socket.gethostbyname(host)
    if not ipaddress.ip_address(address).is_loopback:
        raise ConnectionError(f"{target} is not on loopback")
    upstream = socket.create_connection((address, int(port)), timeout=10)
    client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
    return upstream


def pump(source, sink):
    try:
        while True:
            data = source.recv(16384)
            if not data:
                break
            sink.sendall(data)
    except (OSError, ssl.SSLError):
        pass
    for s in (source, sink):
        try:
            s.close()
        except OSError:
            pass


def block(client):
    upstream = open_tunnel(client)
    sockets = [client, upstream]
    # The client's first packet (the SSLRequest, its length in its header)
    # passes; the bytes after it are the ClientHello, however the client's
    # writes arrive, and end the tunnel.
    pending = b""
    first = None  # the first packet's length, once its header is in
    passed = 0
    while True:
        readable, _, _ = select.select(sockets, [], [], 30)
        if not readable:
            break
        for s in readable:
            data = s.recv(16384)
            if not data:
                client.close()
                upstream.close()
                return
            if s is upstream:
                client.sendall(data)
                continue
            pending += data
            if first is None:
                if len(pending) < 4:
                    continue
                first = 4 + (pending[0] | pending[1] << 8 | pending[2] << 16)
            take = min(first - passed, len(pending))
            if take:
                upstream.sendall(pending[:take])
                passed += take
                pending = pending[take:]
            if passed == first and pending:
                reset(client)
                reset(upstream)
                return
    client.close()
    upstream.close()


def intercept(client, args):
    upstream = open_tunnel(client)
    client.sendall(read_packet(upstream))       # the greeting, as the server sent it
    upstream.sendall(read_packet(client))       # the SSLRequest
    inward = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    inward.load_cert_chain(args.cert, args.key)
    outward = ssl.create_default_context(cafile=args.ca)
    tls_client = inward.wrap_socket(client, server_side=True)
    tls_upstream = outward.wrap_socket(upstream, server_hostname="localhost")
    threads = [threading.Thread(target=pump, args=(tls_client, tls_upstream)),
               threading.Thread(target=pump, args=(tls_upstream, tls_client))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def serve(listener, args):
    while True:
        client, _ = listener.accept()
        client.settimeout(30)
        try:
            if args.mode == "block":
                block(client)
            else:
                intercept(client, args)
        except (OSError, ssl.SSLError, ConnectionError, ValueError, IndexError) as e:
            print(f"tls_peer: {e}", file=sys.stderr, flush=True)
            try:
                client.close()
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=("block", "intercept"))
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--ca")
    args = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    threading.Thread(target=serve, args=(listener, args), daemon=True).start()
    # Ends when the test closes our standard input.
    sys.stdin.read()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A TLS server for the TLS client's tests, on 127.0.0.1 only.

Started by the test with the port of a control socket the test listens on;
it connects there, makes its certificates with the openssl command-line tool
in a temporary folder, reports them, and then serves one connection per
command. The test listens for the data connection too and the peer connects
to it: TLS does not care which side opened the TCP connection, and the test
then needs no connect call of its own.

Control lines, peer to test:
  PEM <name> <hex of the PEM file>           ca, otherca
  CERT <name> <sha256> <notBefore> <notAfter> server, other, expired, notyet, wrongname
  READY
Test to peer:
  SERVE <cert> <1.2|1.3> <mode> <data port> [<count>]
  (the peer answers nothing; it connects to the data port and plays the mode)
The peer ends when the control connection closes, and removes its folder.
"""
import datetime
import hashlib
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading

OPENSSL = shutil.which("openssl") or "/usr/bin/openssl"
LEAVES = {
    # name: (issuer, SAN section, start offset in days, end offset in days)
    "server": ("ca", "leaf_localhost", -1, 30),
    "other": ("otherca", "leaf_localhost", -1, 30),
    "expired": ("ca", "leaf_localhost", -60, -30),
    "notyet": ("ca", "leaf_localhost", 30, 60),
    "wrongname": ("ca", "leaf_elsewhere", -1, 30),
}

CONFIG = """
[ca]
default_ca = ca_main
[ca_main]
database = {d}/index.txt
new_certs_dir = {d}/newcerts
serial = {d}/serial
default_md = sha256
policy = policy_any
unique_subject = no
copy_extensions = none
email_in_dn = no
[policy_any]
commonName = supplied
organizationName = optional
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[v3_ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[leaf_localhost]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost,IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[leaf_elsewhere]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:elsewhere.invalid,IP:127.0.0.2
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""


def run(*args):
    subprocess.run([OPENSSL, *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def stamp(days):
    t = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=days)
    return t.strftime("%Y%m%d%H%M%SZ")


def make_certificates(d):
    with open(os.path.join(d, "openssl.cnf"), "w") as f:
        f.write(CONFIG.format(d=d))
    os.mkdir(os.path.join(d, "newcerts"))
    open(os.path.join(d, "index.txt"), "w").close()
    with open(os.path.join(d, "serial"), "w") as f:
        f.write("1000\n")
    cnf = os.path.join(d, "openssl.cnf")
    p = lambda name: os.path.join(d, name)  # noqa: E731
    for ca, cn in (("ca", "VelmorCheck Test CA"), ("otherca", "Other Test CA")):
        run("req", "-new", "-config", cnf, "-newkey", "rsa:2048", "-nodes", "-keyout", p(ca + ".key"),
            "-subj", "/O=VelmorCheck Tests/CN=" + cn, "-out", p(ca + ".csr"))
        run("ca", "-batch", "-config", cnf, "-selfsign", "-keyfile", p(ca + ".key"), "-in", p(ca + ".csr"),
            "-extensions", "v3_ca", "-startdate", stamp(-365), "-enddate", stamp(3650), "-notext", "-preserveDN",
            "-out", p(ca + ".pem"))
    # One key for every server certificate: key generation is the slow part.
    run("req", "-new", "-config", cnf, "-newkey", "rsa:2048", "-nodes", "-keyout", p("leaf.key"),
        "-subj", "/O=VelmorCheck Tests/CN=localhost", "-out", p("localhost.csr"))
    run("req", "-new", "-config", cnf, "-key", p("leaf.key"),
        "-subj", "/O=VelmorCheck Tests/CN=elsewhere.invalid", "-out", p("elsewhere.csr"))
    for name, (issuer, section, start, end) in LEAVES.items():
        csr = "elsewhere.csr" if section == "leaf_elsewhere" else "localhost.csr"
        run("ca", "-batch", "-config", cnf, "-cert", p(issuer + ".pem"), "-keyfile", p(issuer + ".key"),
            "-in", p(csr), "-extensions", section, "-startdate", stamp(start), "-enddate", stamp(end),
            "-notext", "-preserveDN", "-out", p(name + ".pem"))


def x509_field(path, *options):
    out = subprocess.run([OPENSSL, "x509", "-in", path, "-noout", *options], check=True,
                         capture_output=True, text=True).stdout.strip()
    return out.split("=", 1)[1]


def iso(openssl_date):
    # "Dec 13 15:51:24 2026 GMT" (C locale month names).
    t = datetime.datetime.strptime(openssl_date, "%b %d %H:%M:%S %Y GMT")
    return t.strftime("%Y-%m-%dT%H:%M:%SZ")


def serve(d, cert, version, mode, port, count):
    with socket.create_connection(("127.0.0.1", port), timeout=30) as raw:
        if mode in ("http400", "drop"):
            raw.recv(65536)  # the ClientHello
            if mode == "http400":
                raw.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        v = ssl.TLSVersion.TLSv1_3 if version == "1.3" else ssl.TLSVersion.TLSv1_2
        ctx.minimum_version = v
        ctx.maximum_version = v
        if mode == "nocipher":
            # A suite no client offers (anonymous DH): the server can only
            # answer the ClientHello with a handshake_failure alert.
            ctx.set_ciphers("ADH-AES256-GCM-SHA384:@SECLEVEL=0")
        ctx.load_cert_chain(os.path.join(d, cert + ".pem"), os.path.join(d, "leaf.key"))
        try:
            tls = ctx.wrap_socket(raw, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            if mode == "echo":
                while True:
                    data = tls.recv(65536)
                    if not data:
                        break
                    tls.sendall(data)
            elif mode == "sink":
                h = hashlib.sha256()
                got = 0
                while got < count:
                    data = tls.recv(65536)
                    if not data:
                        break
                    h.update(data)
                    got += len(data)
                tls.sendall(h.hexdigest().encode())
                while tls.recv(65536):
                    pass
            elif mode == "source":
                tls.sendall(pattern(count))
            elif mode == "greet":
                tls.sendall(b"hello from the peer")
            if mode in ("source", "greet"):
                tls.unwrap()  # close_notify; returns when the client's comes back
        except (ssl.SSLError, OSError):
            pass
        finally:
            tls.close()


def pattern(count):
    block = bytes(i % 251 for i in range(251))
    return (block * (count // 251 + 1))[:count]


def main():
    control = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=None)
    d = tempfile.mkdtemp(prefix="velmor-tls-peer-")
    try:
        make_certificates(d)
        lines = []
        for ca in ("ca", "otherca"):
            with open(os.path.join(d, ca + ".pem"), "rb") as f:
                lines.append("PEM %s %s" % (ca, f.read().hex()))
        for name in LEAVES:
            path = os.path.join(d, name + ".pem")
            lines.append("CERT %s %s %s %s" % (name, x509_field(path, "-fingerprint", "-sha256"),
                                              iso(x509_field(path, "-startdate")),
                                              iso(x509_field(path, "-enddate"))))
        lines.append("READY")
        control.sendall(("\n".join(lines) + "\n").encode())
        buf = b""
        while True:
            data = control.recv(4096)
            if not data:
                break
            buf += data
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                f = line.decode().split()
                if len(f) >= 5 and f[0] == "SERVE":
                    count = int(f[5]) if len(f) > 5 else 0
                    threading.Thread(target=serve, args=(d, f[1], f[2], f[3], int(f[4]), count),
                                     daemon=True).start()
    finally:
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    main()

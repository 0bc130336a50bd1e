#!/usr/bin/env python3
"""Test peer for the QEV client: QEV sites over TLS on 127.x.y.z:710 and a
signed provider registry on a loopback port, all in one process.

    python3 qev_peer.py --workdir DIR

On start it picks a free 127.x.y.* prefix, binds every listener, makes the
certificates for this run with the openssl tool, makes the registry's Ed25519
keys, and prints one JSON line on standard output:
    {"status": "ready", "prefix": ..., "sites": {name: {"ip", "port", "pin"}}, ...}
or, where port 710 may not be bound, {"status": "bind-denied", "reason": ...}.
It runs until its standard input closes.

Answers are scripted by DIR/routes.json, read again for every request:
    {site name: {"METHOD /path": response}}
A response is an object with these optional members:
    status (200), headers ([[name, value], ...]), body (text), body_b64,
    encoding ("gzip" or "br": the body is compressed and Content-Encoding set),
    delay (seconds before the head), body_delay (seconds between head and body),
    chunks ([{"data": text, "delay": seconds, "gate": name}, ...]: a chunked body, piece
            by piece; a chunk with a gate waits until DIR/gates/{name} exists),
    sign ({"text", "key": "main"|"other", "alg", "key_id", "sig_len", "unpadded", "extra"}:
          the body is a signature file over `text`),
    drop (true: the connection is closed without an answer).
The site "proxy" is no QEV site but a plain HTTP proxy that stands in for DNS:
a routed "CONNECT host:port" ({"tunnel": site}) is joined to that site's
listener, {"hold": seconds} answers 200 and then sends nothing (logging
{"site": "proxy", "event": "client-left", "path", "seconds"} when the client
gives up first), and an
unrouted one gets a 502 answer.
Every request is appended to DIR/requests.jsonl as one JSON object (site,
method, path, headers, body, sni, tls_version); refused handshakes are logged
there as {"site", "event": "handshake-failed", "error"}.
"""

import argparse
import base64
import concurrent.futures
import ctypes
import errno
import gzip
import hashlib
import json
import os
import random
import select
import socket
import ssl
import subprocess
import sys
import threading
import time

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

QEV_PORT = 710

# name: (last address byte, port, certificate name, lowest TLS version, highest TLS version)
LISTENERS = {
    "registry": (1, 0, "registry", None, None),
    "direct": (2, QEV_PORT, "direct", None, None),
    "rsa12": (3, QEV_PORT, "rsa_expired", None, "1.2"),
    "rsa13": (4, QEV_PORT, "rsa_reissued", "1.3", None),
    "ecdsa12": (5, QEV_PORT, "ecdsa", None, "1.2"),
    "ecdsa13": (6, QEV_PORT, "ecdsa", "1.3", None),
    "ed12": (7, QEV_PORT, "ed25519", None, "1.2"),
    "ed13": (8, QEV_PORT, "ed25519", "1.3", None),
    "wrongname": (9, QEV_PORT, "wrongname", None, None),
    "named": (10, QEV_PORT, "named", None, None),
    "proxy": (11, 0, None, None, None),
}
TLS_VERSIONS = {"1.2": ssl.TLSVersion.TLSv1_2, "1.3": ssl.TLSVersion.TLSv1_3}

CA_CONFIG = """[ ca ]
default_ca = qev
[ qev ]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = anything
copy_extensions = copy
unique_subject = no
[ anything ]
commonName = supplied
"""


def openssl(*args, cwd, stdin=None):
    result = subprocess.run(["openssl", *args], cwd=cwd, input=stdin, capture_output=True)
    if result.returncode != 0:
        raise RuntimeError("openssl %s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace")))
    return result.stdout


def make_certificates(folder, prefix):
    """Makes this run's certificates; returns {certificate name: (pem, key, pin, bare key pin)}."""
    os.makedirs(folder, exist_ok=True)
    run = lambda *args: openssl(*args, cwd=folder)

    def describe(name, pem, key):
        run("x509", "-in", pem, "-outform", "DER", "-out", name + ".der")
        public_pem = run("x509", "-in", pem, "-pubkey", "-noout")
        spki = openssl("pkey", "-pubin", "-outform", "DER", cwd=folder, stdin=public_pem)
        # The BIT STRING of an Ed25519 key info is its last 32 bytes.
        return {
            "pem": os.path.join(folder, pem),
            "key": os.path.join(folder, key),
            "der": os.path.join(folder, name + ".der"),
            "pin": base64.b64encode(hashlib.sha256(spki).digest()).decode(),
            "bare_key_pin": base64.b64encode(hashlib.sha256(spki[-32:]).digest()).decode(),
        }

    def genkey(name, *options):
        run("genpkey", *options, "-out", name + ".key")

    def ca_leaf(name, subject_alt_names):
        genkey(name, "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256")
        run("req", "-new", "-key", name + ".key", "-subj", "/CN=" + name, "-out", name + ".csr")
        with open(os.path.join(folder, name + ".ext"), "w") as ext:
            ext.write("subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                      "extendedKeyUsage=serverAuth\n" % subject_alt_names)
        run("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial",
            str(random.randrange(1, 1 << 60)), "-days", "2", "-extfile", name + ".ext", "-out", name + ".pem")
        return name + ".pem", name + ".key"

    def self_signed(name, key, common_name):
        run("req", "-x509", "-key", key, "-subj", "/CN=" + common_name, "-days", "2",
            "-addext", "subjectAltName=DNS:" + common_name, "-out", name + ".pem")
        return name + ".pem", key

    def expired_self_signed(name, key, common_name):
        with open(os.path.join(folder, "ca.cnf"), "w") as config:
            config.write(CA_CONFIG)
        open(os.path.join(folder, "index.txt"), "w").close()
        with open(os.path.join(folder, "serial"), "w") as serial:
            serial.write("%016x\n" % random.randrange(1 << 20, 1 << 40))
        run("req", "-new", "-key", key, "-subj", "/CN=" + common_name,
            "-addext", "subjectAltName=DNS:" + common_name, "-out", name + ".csr")
        run("ca", "-config", "ca.cnf", "-selfsign", "-keyfile", key, "-in", name + ".csr",
            "-startdate", "20200101000000Z", "-enddate", "20200102000000Z", "-batch", "-notext", "-out", name + ".pem")
        return name + ".pem", key

    # openssl calls take most of the start-up time: independent ones run side by side.
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        first = [
            pool.submit(run, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                        "-keyout", "ca.key", "-out", "ca.pem", "-subj", "/CN=Velmorin QEV Test CA", "-days", "3",
                        "-addext", "basicConstraints=critical,CA:TRUE",
                        "-addext", "keyUsage=critical,keyCertSign,cRLSign"),
            pool.submit(genkey, "rsa", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"),
            pool.submit(genkey, "ecdsa", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384"),
            pool.submit(genkey, "ed25519", "-algorithm", "ED25519"),
        ]
        for job in first:
            job.result()
        jobs = {
            "registry": pool.submit(ca_leaf, "registry", "DNS:registry.qev.test"),
            "direct": pool.submit(ca_leaf, "direct", "IP:%s.2,DNS:direct.qev.test" % prefix),
            "wrongname": pool.submit(ca_leaf, "wrongname", "DNS:wrong.qev.test"),
            "named": pool.submit(ca_leaf, "named", "DNS:acme.qev.test"),
            "rsa_expired": pool.submit(expired_self_signed, "rsa_expired", "rsa.key", "elsewhere.invalid"),
            "rsa_reissued": pool.submit(self_signed, "rsa_reissued", "rsa.key", "reissued.invalid"),
            "ecdsa": pool.submit(self_signed, "ecdsa", "ecdsa.key", "ecdsa.invalid"),
            "ed25519": pool.submit(self_signed, "ed25519", "ed25519.key", "ed25519.invalid"),
        }
        made = {name: job.result() for name, job in jobs.items()}
        described = {name: pool.submit(describe, name, pem, key) for name, (pem, key) in made.items()}
        certificates = {name: job.result() for name, job in described.items()}
    return certificates


def read_request_head(reader):
    """An HTTP request's line and its headers (lower-case names); an empty line at the end of the stream."""
    request_line = reader.readline(65536).decode("latin-1").rstrip("\r\n")
    headers = []
    while request_line:
        line = reader.readline(65536).decode("latin-1").rstrip("\r\n")
        if not line:
            break
        name, _, value = line.partition(":")
        headers.append([name.strip().lower(), value.strip()])
    return request_line, headers


def bind_listeners():
    """Binds every listener on one free 127.x.y.* prefix; None when binding is not allowed."""
    last_error = None
    for _ in range(40):
        prefix = "127.%d.%d" % (random.randrange(64, 250), random.randrange(0, 256))
        sockets = {}
        try:
            for name, (last, port, _, _, _) in LISTENERS.items():
                sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                sockets[name] = sock
                sock.bind(("%s.%d" % (prefix, last), port))
                sock.listen(64)
            return prefix, sockets
        except OSError as error:
            for sock in sockets.values():
                sock.close()
            if error.errno in (errno.EACCES, errno.EPERM):
                return None, str(error)
            last_error = error
    raise RuntimeError("no free loopback prefix: %s" % last_error)


class Brotli:
    """Brotli compression through the system library (no Python module needed)."""

    def __init__(self):
        self.lib = ctypes.CDLL("libbrotlienc.so.1")
        self.lib.BrotliEncoderMaxCompressedSize.restype = ctypes.c_size_t
        self.lib.BrotliEncoderMaxCompressedSize.argtypes = [ctypes.c_size_t]
        self.lib.BrotliEncoderCompress.restype = ctypes.c_int
        self.lib.BrotliEncoderCompress.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_size_t,
                                                   ctypes.c_char_p, ctypes.POINTER(ctypes.c_size_t), ctypes.c_char_p]

    def compress(self, data):
        size = ctypes.c_size_t(self.lib.BrotliEncoderMaxCompressedSize(len(data)) or len(data) + 1024)
        out = ctypes.create_string_buffer(size.value)
        if not self.lib.BrotliEncoderCompress(11, 22, 0, len(data), data, ctypes.byref(size), out):
            raise RuntimeError("brotli compression failed")
        return out.raw[:size.value]


class Peer:
    def __init__(self, workdir, keys):
        self.workdir = workdir
        self.keys = keys
        self.log_lock = threading.Lock()
        self.brotli = None

    def log(self, entry):
        with self.log_lock:
            with open(os.path.join(self.workdir, "requests.jsonl"), "a") as log:
                log.write(json.dumps(entry) + "\n")

    def routes(self, site):
        try:
            with open(os.path.join(self.workdir, "routes.json")) as routes:
                return json.load(routes).get(site, {})
        except FileNotFoundError:
            return {}

    def signature_file(self, wanted):
        key = self.keys[wanted.get("key", "main")]
        signature = key.sign(wanted["text"].encode())
        length = wanted.get("sig_len", 64)
        signature = (signature + b"\0" * length)[:length]
        text = base64.b64encode(signature).decode()
        if wanted.get("unpadded"):
            text = text.rstrip("=")
        document = {"alg": wanted.get("alg", "ed25519"), "key_id": wanted.get("key_id", "qevproto-root-2026"), "sig": text}
        document.update(wanted.get("extra", {}))
        return json.dumps(document).encode()

    def body_of(self, response):
        if "sign" in response:
            return self.signature_file(response["sign"])
        if "body_b64" in response:
            return base64.b64decode(response["body_b64"])
        return response.get("body", "").encode()

    def wait_for_gate(self, name):
        deadline = time.monotonic() + 30
        while not os.path.exists(os.path.join(self.workdir, "gates", name)) and time.monotonic() < deadline:
            time.sleep(0.02)

    def serve_proxy(self, listener, addresses):
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=self.proxy_connection, args=(conn, addresses), daemon=True).start()

    def proxy_connection(self, conn, addresses):
        try:
            conn.settimeout(30)
            request_line, headers = read_request_head(conn.makefile("rb"))
            method, target, _ = request_line.split(" ", 2)
            self.log({"site": "proxy", "method": method, "path": target, "headers": headers})
            route = self.routes("proxy").get("%s %s" % (method, target))
            if method != "CONNECT" or route is None:
                conn.sendall(b"HTTP/1.1 502 No Route\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                return
            if "hold" in route:
                conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                self.hold(conn, target, route["hold"])
                return
            upstream = socket.create_connection(addresses[route["tunnel"]], timeout=30)
            conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            self.pipe(conn, upstream)
        except (OSError, ValueError):
            pass
        finally:
            conn.close()

    def hold(self, conn, target, seconds):
        """Sends nothing; logs how long the client waited if it gives up first."""
        started = time.monotonic()
        while time.monotonic() - started < seconds:
            readable, _, _ = select.select([conn], [], [], seconds - (time.monotonic() - started))
            if readable and not conn.recv(65536):
                self.log({"site": "proxy", "event": "client-left", "path": target,
                          "seconds": time.monotonic() - started})
                return

    @staticmethod
    def pipe(client, upstream):
        """Copies bytes both ways until either side closes."""
        with upstream:
            sockets = [client, upstream]
            while True:
                readable, _, _ = select.select(sockets, [], [], 30)
                if not readable:
                    return
                for sock in readable:
                    data = sock.recv(65536)
                    if not data:
                        return
                    (upstream if sock is client else client).sendall(data)

    def serve(self, site, listener, context):
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=self.connection, args=(site, conn, context), daemon=True).start()

    def connection(self, site, conn, context):
        try:
            conn.settimeout(30)
            tls = context.wrap_socket(conn, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.log({"site": site, "event": "handshake-failed", "error": str(error)})
            conn.close()
            return
        try:
            self.exchange(site, tls)
        except (OSError, ssl.SSLError, ValueError):
            pass
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def exchange(self, site, tls):
        reader = tls.makefile("rb")
        request_line, headers = read_request_head(reader)
        if not request_line:
            return
        method, path, _ = request_line.split(" ", 2)
        length = int(dict(headers).get("content-length", "0"))
        body = reader.read(length) if length else b""
        self.log({"site": site, "method": method, "path": path, "headers": headers,
                  "body": body.decode("utf-8", errors="replace"), "sni": getattr(tls, "qev_sni", None),
                  "tls_version": tls.version()})

        response = self.routes(site).get("%s %s" % (method, path))
        if response is None:
            response = {"status": 404, "body": "no route", "headers": [["Content-Type", "text/plain"]]}
        if response.get("drop"):
            return
        time.sleep(response.get("delay", 0))
        status = response.get("status", 200)
        head = ["HTTP/1.1 %d %s" % (status, response.get("reason", "Scripted"))]
        head += ["%s: %s" % (name, value) for name, value in response.get("headers", [])]
        head.append("Connection: close")
        if "chunks" in response:
            head.append("Transfer-Encoding: chunked")
            tls.sendall(("\r\n".join(head) + "\r\n\r\n").encode())
            for chunk in response["chunks"]:
                time.sleep(chunk.get("delay", 0))
                if "gate" in chunk:
                    self.wait_for_gate(chunk["gate"])
                data = chunk["data"].encode()
                tls.sendall(b"%x\r\n%s\r\n" % (len(data), data))
            tls.sendall(b"0\r\n\r\n")
            return
        body = self.body_of(response)
        encoding = response.get("encoding")
        if encoding == "gzip":
            body = gzip.compress(body)
        elif encoding == "br":
            self.brotli = self.brotli or Brotli()
            body = self.brotli.compress(body)
        if encoding:
            head.append("Content-Encoding: " + encoding)
        head.append("Content-Length: %d" % len(body))
        tls.sendall(("\r\n".join(head) + "\r\n\r\n").encode())
        time.sleep(response.get("body_delay", 0))
        tls.sendall(body)


def server_context(certificate, lowest, highest):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate["pem"], certificate["key"])
    if lowest:
        context.minimum_version = TLS_VERSIONS[lowest]
    if highest:
        context.maximum_version = TLS_VERSIONS[highest]

    def remember_name(tls, name, _):
        tls.qev_sni = name

    context.sni_callback = remember_name
    return context


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--workdir", required=True)
    args = parser.parse_args()

    prefix, sockets = bind_listeners()
    if prefix is None:
        print(json.dumps({"status": "bind-denied", "reason": sockets}), flush=True)
        return
    certificates = make_certificates(os.path.join(args.workdir, "certs"), prefix)
    keys = {"main": Ed25519PrivateKey.generate(), "other": Ed25519PrivateKey.generate()}
    public_keys = {
        name: base64.b64encode(key.public_key().public_bytes(serialization.Encoding.Raw,
                                                             serialization.PublicFormat.Raw)).decode()
        for name, key in keys.items()
    }
    peer = Peer(args.workdir, keys)
    sites = {}
    addresses = {name: sock.getsockname() for name, sock in sockets.items()}
    for name, (last, _, certificate_name, lowest, highest) in LISTENERS.items():
        if certificate_name is None:
            sites[name] = {"ip": addresses[name][0], "port": addresses[name][1], "pin": ""}
            threading.Thread(target=peer.serve_proxy, args=(sockets[name], addresses), daemon=True).start()
            continue
        certificate = certificates[certificate_name]
        context = server_context(certificate, lowest, highest)
        ip, port = sockets[name].getsockname()
        sites[name] = {"ip": ip, "port": port, "pin": certificate["pin"], "certificate": certificate_name}
        threading.Thread(target=peer.serve, args=(name, sockets[name], context), daemon=True).start()

    print(json.dumps({
        "status": "ready",
        "prefix": prefix,
        "sites": sites,
        "certificates": certificates,
        "ca_file": os.path.join(args.workdir, "certs", "ca.pem"),
        "registry_keys": public_keys,
    }), flush=True)
    # Runs until the test that started it closes the pipe (or ends).
    sys.stdin.buffer.read()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A stand-in for the Lockwen password manager's agent, for the browser's tests.

It serves the agent protocol on a Unix stream socket: one frame in (a 4-byte
little-endian length and a JSON envelope {"client", "body", "sig"} signed with
Ed25519 over the signing label and the body), one frame out, then the
connection closes. It pairs clients ("pair"), lists sign-ins for a page
("suggest") and hands one out ("fill"). Fault modes let tests see how the
browser copes with a broken, slow or busy agent.

It prints "ready" on standard output once it accepts connections, and writes
one JSON line per connection to --log: the body it received and whether the
signature held, or {"event": "no frame"} when the client sent nothing.
"""

import argparse
import json
import os
import re
import socket
import struct
import sys
import time

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey

SIGNING_PREFIX = b"lockwen agent call v1\x00"
MAX_FRAME = 1_048_576
APP = "velmorin 0.14.0"
DEFAULT_IDENTITY = "5f" * 32
BODY_KEYS = {
    "pair": ["op", "name", "machine", "code", "kind", "ctx"],
    "suggest": ["op", "origin", "ctx"],
    "fill": ["op", "item", "origin", "ctx"],
}
CTX_KEYS = ["why", "model", "app", "folder", "nonce", "time"]


def site_of(origin):
    rest = origin.split("://", 1)[1] if "://" in origin else origin
    rest = re.split(r"[/?#]", rest, maxsplit=1)[0]
    return rest.rsplit("@", 1)[-1]


class Agent:
    def __init__(self, args):
        self.args = args
        self.seen_nonces = set()
        self.state = {"clients": {}}
        if args.state and os.path.exists(args.state):
            with open(args.state, encoding="utf-8") as f:
                self.state = json.load(f)
        self.vault = []
        if args.vault:
            with open(args.vault, encoding="utf-8") as f:
                self.vault = json.load(f)

    def save_state(self):
        if self.args.state:
            with open(self.args.state, "w", encoding="utf-8") as f:
                json.dump(self.state, f)

    def log(self, entry):
        if self.args.log:
            with open(self.args.log, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")

    # One request envelope in, one reply object out.
    def answer(self, envelope_bytes):
        try:
            envelope = json.loads(envelope_bytes.decode("utf-8"))
            client = envelope["client"]
            body = envelope["body"]
            signature = bytes.fromhex(envelope["sig"])
            public_key = Ed25519PublicKey.from_public_bytes(bytes.fromhex(client))
        except (ValueError, KeyError, TypeError) as error:
            self.log({"event": "bad envelope", "error": str(error)})
            return {"ok": False, "text": "The request could not be read."}
        try:
            public_key.verify(signature, SIGNING_PREFIX + body.encode("utf-8"))
            sig_ok = True
        except InvalidSignature:
            sig_ok = False
        self.log({"client": client, "body": body, "sig_ok": sig_ok, "envelope_size": len(envelope_bytes)})
        if not sig_ok:
            return {"ok": False, "text": "The signature does not match."}

        request = json.loads(body, object_pairs_hook=lambda pairs: pairs)
        request_dict = dict(request)
        op = request_dict.get("op")
        if op not in BODY_KEYS or [k for k, _ in request] != BODY_KEYS[op]:
            return {"ok": False, "text": "Unknown request."}
        ctx = request_dict["ctx"]
        ctx_dict = dict(ctx)
        if [k for k, _ in ctx] != CTX_KEYS or ctx_dict["app"] != APP:
            return {"ok": False, "text": "Unknown caller."}
        if not re.fullmatch(r"[0-9a-f]{32}", ctx_dict["nonce"]) or ctx_dict["nonce"] in self.seen_nonces:
            return {"ok": False, "text": "This request was seen before."}
        self.seen_nonces.add(ctx_dict["nonce"])
        if abs(ctx_dict["time"] - time.time()) > 300:
            return {"ok": False, "text": "The request's time is off."}

        if op == "pair":
            if self.args.pair_reply_file is not None:
                return None
            if self.args.expect_code and request_dict["code"] != self.args.expect_code:
                return {"ok": False, "text": "The code was not confirmed."}
            self.state["clients"][client] = request_dict["kind"]
            self.save_state()
            identity = self.args.identity
            if self.args.identity_upper:
                identity = identity.upper()
            return {"ok": True, "data": {"identity": identity}}

        kind = self.state["clients"].get(client)
        if kind is None:
            return {"ok": False, "text": "This client is not paired with Lockwen."}
        if kind != "browser":
            return {"ok": False, "text": "Only a browser paired with Lockwen can ask for sign-ins."}
        if self.args.locked:
            return {"ok": False, "text": "Lockwen is locked.", "data": {"locked": True}}
        if self.args.raw_reply_file is not None:
            return None
        site = site_of(request_dict["origin"]).lower()
        if op == "suggest":
            return {
                "ok": True,
                "data": [
                    {"item": s["item"], "title": s["title"], "username": s["username"], "code": bool(s.get("code"))}
                    for s in self.vault
                    if s["site"] == site
                ],
            }
        for s in self.vault:
            if s["item"] == request_dict["item"] and s["site"] == site:
                data = {"username": s["username"], "password": s["password"]}
                if s.get("code"):
                    data["code"] = s["code"]
                return {"ok": True, "data": data}
        return {"ok": False, "text": "No such sign-in for this site."}


def read_exactly(conn, count):
    chunks = []
    while count > 0:
        chunk = conn.recv(min(count, 65536))
        if not chunk:
            return None
        chunks.append(chunk)
        count -= len(chunk)
    return b"".join(chunks)


def send_frame(conn, payload):
    conn.sendall(struct.pack("<I", len(payload)) + payload)


def wait_slowly(args):
    """The slow mode's wait: --delay seconds, or until the --hold-until file exists."""
    deadline = time.monotonic() + args.delay
    while time.monotonic() < deadline:
        if args.hold_until and os.path.exists(args.hold_until):
            return
        time.sleep(0.02 if args.hold_until else max(0.0, deadline - time.monotonic()))


def serve_connection(agent, conn, args):
    if args.mode == "hang-up":
        agent.log({"event": "hung up"})
        return
    header = read_exactly(conn, 4)
    if header is None:
        agent.log({"event": "no frame"})
        return
    (length,) = struct.unpack("<I", header)
    if length > MAX_FRAME:
        agent.log({"event": "frame too large", "length": length})
        return
    envelope = read_exactly(conn, length)
    if envelope is None:
        agent.log({"event": "short frame"})
        return
    reply = agent.answer(envelope)
    mode = args.mode
    if mode == "close-early":
        return
    if mode == "short-frame":
        conn.sendall(struct.pack("<I", 10) + b'{"ok"')
        return
    if mode == "oversized":
        conn.sendall(struct.pack("<I", MAX_FRAME + 1) + b"{}")
        return
    if mode == "empty-reply":
        send_frame(conn, b"")
        return
    if mode == "max-frame":
        payload = b'{"ok":true}'
        send_frame(conn, payload + b" " * (MAX_FRAME - len(payload)))
        return
    if mode == "slow":
        wait_slowly(args)
    if reply is None:
        with open(args.pair_reply_file or args.raw_reply_file, "rb") as f:
            send_frame(conn, f.read())
    else:
        send_frame(conn, json.dumps(reply).encode("utf-8"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--socket", required=True)
    parser.add_argument("--state", help="JSON file of paired clients, kept across runs")
    parser.add_argument("--vault", help="JSON list of sign-ins: item, title, username, password, code, site")
    parser.add_argument("--log")
    parser.add_argument("--identity", default=DEFAULT_IDENTITY)
    parser.add_argument("--identity-upper", action="store_true")
    parser.add_argument("--expect-code")
    parser.add_argument("--locked", action="store_true")
    parser.add_argument("--pair-reply-file", help="answer every pair request with this file's exact content")
    parser.add_argument(
        "--raw-reply-file", help="answer suggest and fill of a paired browser with this file's exact content"
    )
    parser.add_argument(
        "--mode",
        default="normal",
        choices=["normal", "hang-up", "close-early", "short-frame", "oversized", "empty-reply", "max-frame", "slow", "busy"],
    )
    parser.add_argument("--delay", type=float, default=5.0, help="seconds the slow mode waits")
    parser.add_argument("--hold-until", help="slow mode: answer as soon as this file exists")
    parser.add_argument("--busy-ms", type=int, default=-1, help="busy mode: serve after so many ms (-1: never)")
    parser.add_argument("--as-uid", type=int, help="listen as this user (needs root)")
    args = parser.parse_args()

    agent = Agent(args)
    if os.path.exists(args.socket):
        os.unlink(args.socket)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(args.socket)
    os.chmod(args.socket, 0o777 if args.as_uid is not None else 0o600)
    if args.as_uid is not None:
        # The peer credentials a client sees are taken when listening starts.
        os.setgid(args.as_uid)
        os.setuid(args.as_uid)

    filler = None
    if args.mode == "busy":
        # A backlog of 0 holds one pending connection; ours fills it, so the
        # browser's non-blocking connect finds the agent busy.
        listener.listen(0)
        filler = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        filler.connect(args.socket)
    else:
        listener.listen(16)
    print("ready", flush=True)

    if filler is not None:
        if args.busy_ms < 0:
            while True:
                time.sleep(3600)
        time.sleep(args.busy_ms / 1000)
        pending, _ = listener.accept()
        pending.close()
        filler.close()
        args.mode = "normal"

    while True:
        conn, _ = listener.accept()
        with conn:
            try:
                serve_connection(agent, conn, args)
            except OSError as error:
                agent.log({"event": "connection failed", "error": str(error)})


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)

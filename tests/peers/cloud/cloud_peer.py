#!/usr/bin/env python3
"""The cloud-profile test peer: the service's collection and pairing routes on
127.0.0.1, per-account storage chosen by the bearer token, ETag preconditions,
a size allowance, and scripted faults. Prints one ready line with its port and
ends when its standard input closes.

Control routes (no token): POST /_control/tokens {"token": "account", ...}
replaces the accepted tokens; POST /_control/faults [fault, ...] queues faults,
each {"method", "path", "status" or "close": true, "headers": {...}, "body", "times"};
GET /_control/log gives the requests seen; POST /_control/allowance {"bytes": n};
POST /_control/lifetime {"seconds": n} sets how long new pairing records live.

Pairing records: a key request ({"kind": "request", "pub", "device"}) waits
for another device's sealed answer; an Add-a-device offer ({"kind": "offer",
"sealed"}) is sealed from the start and is handed out once, then deleted.
Records past their lifetime are gone.
"""
import json
import secrets
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
TOKENS = {}
ACCOUNTS = {}  # account -> {"collections": {name: (etag, body)}, "pairings": {id: record}}
FAULTS = []
LOG = []
ALLOWANCE = {"bytes": 8 << 20}
LIFETIME = {"seconds": 600}
COUNTER = [0]


def account_store(account):
    return ACCOUNTS.setdefault(account, {"collections": {}, "pairings": {}})


def next_etag():
    COUNTER[0] += 1
    return '"v%d"' % COUNTER[0]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=None):
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def answer_json(self, status, value):
        self.answer(status, json.dumps(value).encode(), {"Content-Type": "application/json"})

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def take_fault(self):
        for fault in FAULTS:
            if fault["method"] == self.command and fault["path"] == self.path:
                fault["times"] -= 1
                if fault["times"] <= 0:
                    FAULTS.remove(fault)
                return fault
        return None

    def handle_one(self):
        body = self.read_body()
        if self.path.startswith("/_control/"):
            return self.control(body)
        with LOCK:
            LOG.append({"method": self.command, "path": self.path, "bytes": len(body),
                        "if_match": self.headers.get("If-Match"),
                        "if_none_match": self.headers.get("If-None-Match"),
                        "authorization": self.headers.get("Authorization")})
            fault = self.take_fault()
        if fault:
            if fault.get("close"):
                self.close_connection = True
                self.connection.shutdown(2)
                return
            return self.answer(fault["status"], fault.get("body", "").encode(), fault.get("headers"))
        auth = self.headers.get("Authorization") or ""
        with LOCK:
            account = TOKENS.get(auth[len("Bearer "):]) if auth.startswith("Bearer ") else None
        if account is None:
            return self.answer(401)
        with LOCK:
            return self.route(account_store(account), body)

    def route(self, store, body):
        parts = self.path.split("/")[1:]
        collections, pairings = store["collections"], store["pairings"]
        now = time.monotonic()
        for pid in [pid for pid, r in pairings.items() if r["expires"] <= now]:
            del pairings[pid]
        if parts == ["collections"] and self.command == "DELETE":
            collections.clear()
            return self.answer(204)
        if len(parts) == 2 and parts[0] == "collections":
            name = parts[1]
            current = collections.get(name)
            if self.command == "GET":
                if current is None:
                    return self.answer(404)
                return self.answer(200, current[1], {"ETag": current[0], "Content-Type": "application/json"})
            if self.command == "PUT":
                if len(body) > ALLOWANCE["bytes"]:
                    return self.answer(413)
                if_match, if_none = self.headers.get("If-Match"), self.headers.get("If-None-Match")
                if if_match is not None and (current is None or current[0] != if_match):
                    return self.answer(412)
                if if_match is None and if_none != "*":
                    return self.answer(428)
                if if_none == "*" and current is not None:
                    return self.answer(412)
                try:
                    json.loads(body)
                except ValueError:
                    return self.answer(400)
                collections[name] = (next_etag(), body)
                return self.answer(201 if current is None else 200)
        if parts == ["pairings"]:
            if self.command == "POST":
                request = json.loads(body or b"{}")
                pairing_id = secrets.token_urlsafe(12)
                offer = request.get("kind") == "offer"
                pairings[pairing_id] = {"request": request, "sealed": request.get("sealed") if offer else None,
                                        "offer": offer, "expires": now + LIFETIME["seconds"]}
                return self.answer_json(201, {"id": pairing_id, "expires_in": LIFETIME["seconds"]})
            if self.command == "GET":
                waiting = [dict(id=pid, device=r["request"].get("device", ""), pub=r["request"].get("pub", ""),
                                created_at=None)
                           for pid, r in pairings.items()
                           if not r["offer"] and r["sealed"] is None and "pub" in r["request"]]
                return self.answer_json(200, {"requests": waiting})
        if len(parts) == 2 and parts[0] == "pairings":
            record = pairings.get(parts[1])
            if record is None:
                return self.answer(404)
            if self.command == "GET":
                if record["sealed"] is None:
                    return self.answer_json(200, {"status": "waiting"})
                if record["offer"]:
                    del pairings[parts[1]]  # an offer opens one device only
                return self.answer_json(200, {"status": "sealed", "sealed": record["sealed"]})
            if self.command == "PUT":
                if record["sealed"] is not None:
                    return self.answer(409)
                record["sealed"] = json.loads(body).get("sealed")
                return self.answer(204)
            if self.command == "DELETE":
                del pairings[parts[1]]
                return self.answer(204)
        return self.answer(404)

    def control(self, body):
        what = self.path[len("/_control/"):]
        with LOCK:
            if what == "tokens":
                TOKENS.clear()
                TOKENS.update(json.loads(body))
            elif what == "faults":
                for fault in json.loads(body):
                    fault.setdefault("times", 1)
                    FAULTS.append(fault)
            elif what == "allowance":
                ALLOWANCE["bytes"] = json.loads(body)["bytes"]
            elif what == "lifetime":
                LIFETIME["seconds"] = json.loads(body)["seconds"]
            elif what == "log":
                return self.answer_json(200, LOG)
            elif what == "reset":
                TOKENS.clear(); ACCOUNTS.clear(); FAULTS.clear(); LOG.clear()
                LIFETIME["seconds"] = 600
            else:
                return self.answer(404)
        return self.answer(204)

    do_GET = do_PUT = do_POST = do_DELETE = handle_one


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"status": "ready", "port": server.server_address[1]}), flush=True)
    sys.stdin.read()  # the test closes our standard input when it is done
    server.shutdown()


if __name__ == "__main__":
    main()

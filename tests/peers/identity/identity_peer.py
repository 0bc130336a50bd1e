#!/usr/bin/env python3
"""Test peer for account sign-in: the identity service and the development
provider over HTTPS on one loopback port, told apart by host name.

    python3 identity_peer.py --workdir DIR --domain arko.test --dev-host dev.arkodev.test

On start it binds 127.0.0.1 on a free port, makes a certificate authority and
a server certificate for "*.{domain}" and the development host with the
openssl tool, and prints one JSON line on standard output:
    {"status": "ready", "port": ..., "ca_file": ...}
It runs until its standard input closes.

Hosts: "{slug}.{domain}:{port}" for an organization (the slugs of
config["orgs"], "velmorin" and "acme" by default), "{dev host}:{port}" for the
development provider. It signs every request in without asking (the account is
config["account"]), and keeps the rules the browser relies on: the redirect
address must be "http://localhost:{one of the sign-in ports}/callback", the
PKCE verifier must be 43 to 128 unreserved characters and match the S256
challenge, a code is used once, a refresh token is rotated on use (the old
one is refused afterwards), and every token is accepted only by the host that
issued it.

DIR/config.json, read again for every request, may change what it does:
    orgs ([slugs]), account ({me record}), deny (true: the authorization
    redirects with error=access_denied), discovery ({slug: document}),
    register ({"status", "body"}), me_refuse_query (true: 403 for /me with a
    query), token_status (a status the token endpoint answers with instead),
    no_refresh_token_on_refresh (true), expires_in (seconds, default 3600),
    consent_page (true: the authorization answers with a page whose one
    link, filling the page, leads to the redirect, instead of redirecting),
    hold_token_until (a path: the token endpoint logs the request, then
    answers only once that file exists, or after a minute).
Every request is appended to DIR/requests.jsonl as {host, method, path,
authorization, body}.
"""

import argparse
import base64
import hashlib
import html
import http.server
import json
import os
import re
import secrets
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

SIGN_IN_PORTS = {8765, 8931, 9147, 9613, 17623, 19271, 24681, 27509, 33795, 36217, 41209, 43867, 46531,
                 48317, 52189, 54973}


def make_certificates(workdir, names):
    ca_key, ca_cert = os.path.join(workdir, "ca.key"), os.path.join(workdir, "ca.pem")
    key, csr, cert = (os.path.join(workdir, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(workdir, "server.ext")
    run = lambda *args: subprocess.run(["openssl", *args], check=True, capture_output=True)
    run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", ca_key,
        "-out", ca_cert, "-days", "2", "-subj", "/CN=Identity peer test CA")
    run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", key, "-out", csr,
        "-subj", "/CN=identity peer")
    with open(ext, "w") as f:
        f.write("subjectAltName=" + ",".join("DNS:" + n for n in names) + "\n")
    run("x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
        "-days", "2", "-extfile", ext)
    return ca_cert, cert, key


class State:
    def __init__(self, workdir, domain, dev_host, port, dev_client_id, prod_client_id):
        self.workdir, self.domain, self.dev_host, self.port = workdir, domain, dev_host, port
        self.dev_client_id, self.prod_client_id = dev_client_id, prod_client_id
        self.lock = threading.Lock()
        self.codes = {}      # code -> {host, client_id, redirect_uri, challenge, hint}
        self.refresh = {}    # refresh token -> {host, client_id}
        self.access = {}     # access token -> host

    def config(self):
        try:
            with open(os.path.join(self.workdir, "config.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def log(self, entry):
        with self.lock, open(os.path.join(self.workdir, "requests.jsonl"), "a") as f:
            f.write(json.dumps(entry) + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", content_type="application/json", headers=()):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def site(self):
        """("org", slug), ("dev", None) or None, from the Host header."""
        st = self.server.state
        host = (self.headers.get("Host") or "").lower()
        suffix = ":%d" % st.port
        if host.endswith(suffix):
            host = host[: -len(suffix)]
        if host == st.dev_host:
            return ("dev", None)
        if host.endswith("." + st.domain):
            return ("org", host[: -len(st.domain) - 1])
        return None

    def host_key(self):
        return (self.headers.get("Host") or "").lower()

    def handle_any(self, method):
        st = self.server.state
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        url = urllib.parse.urlsplit(self.path)
        st.log({"host": self.host_key(), "method": method, "path": self.path,
                "authorization": self.headers.get("Authorization"), "body": body})
        site = self.site()
        cfg = st.config()
        orgs = cfg.get("orgs", ["velmorin", "acme"])
        if site is None or (site[0] == "org" and site[1] not in orgs):
            return self.answer(404, {"error": "no such organization"})
        base = "/oauth" if site[0] == "org" else "/oauth"
        path = url.path
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        if method == "GET" and site[0] == "org" and path == base + "/.well-known/openid-configuration":
            own = "https://%s" % self.host_key()
            doc = cfg.get("discovery", {}).get(site[1]) or {
                "issuer": own + "/oauth", "authorization_endpoint": own + "/oauth/authorize",
                "token_endpoint": own + "/oauth/token", "userinfo_endpoint": own + "/api/v1/me/"}
            return self.answer(200, doc)
        if method == "GET" and path in ("/oauth/authorize", "/oauth/authorize/"):
            return self.authorize(site, query, cfg)
        if method == "POST" and path in ("/oauth/token", "/oauth/token/"):
            return self.token(site, dict(urllib.parse.parse_qsl(body, keep_blank_values=True)), cfg)
        if method == "GET" and path == "/api/v1/me/":
            return self.me(url.query, cfg)
        if method == "POST" and path == "/api/v1/auth/register/" and site == ("org", "velmorin"):
            try:
                data = json.loads(body)
                assert isinstance(data.get("email"), str) and isinstance(data.get("display_name"), str)
            except Exception:
                return self.answer(400, {"error": {"code": "BAD_REQUEST"}})
            reg = cfg.get("register", {"status": 201, "body": {"ok": True}})
            return self.answer(reg.get("status", 201), reg.get("body", ""))
        return self.answer(404, {"error": "not found"})

    def authorize(self, site, q, cfg):
        st = self.server.state
        expected_client = st.dev_client_id if site[0] == "dev" else st.prod_client_id
        redirect = q.get("redirect_uri", "")
        parts = urllib.parse.urlsplit(redirect)
        if (q.get("client_id") != expected_client or parts.scheme != "http" or parts.hostname != "localhost"
                or parts.port not in SIGN_IN_PORTS or parts.path != "/callback"):
            return self.answer(400, "bad client or redirect address", "text/plain")
        if (q.get("response_type") != "code" or q.get("code_challenge_method") != "S256"
                or len(q.get("code_challenge", "")) != 43 or "state" not in q
                or q.get("scope") != "openid profile email"):
            return self.answer(400, "bad authorization request", "text/plain")
        if cfg.get("deny"):
            target = redirect + "?" + urllib.parse.urlencode({"error": "access_denied", "state": q["state"]})
        else:
            code = secrets.token_urlsafe(24)
            with st.lock:
                st.codes[code] = {"host": self.host_key(), "client_id": q["client_id"], "redirect_uri": redirect,
                                  "challenge": q["code_challenge"], "hint": q.get("login_hint")}
            target = redirect + "?" + urllib.parse.urlencode({"code": code, "state": q["state"]})
        if cfg.get("consent_page"):
            link = html.escape(target, quote=True)
            return self.answer(200, "<!doctype html><title>Allow Velmorin</title><body style='margin:0'>"
                               "<a id='allow' href='%s' style='display:block;width:100vw;height:100vh'>Allow</a>"
                               % link, "text/html; charset=utf-8")
        # The body names the target too, for clients that do not read headers.
        self.answer(302, target, "text/plain", [("Location", target)])

    def issue(self, host, client_id, cfg, refresh=True):
        st = self.server.state
        access = secrets.token_urlsafe(24)
        out = {"access_token": access, "token_type": "Bearer", "expires_in": cfg.get("expires_in", 3600)}
        with st.lock:
            st.access[access] = host
            if refresh:
                token = secrets.token_urlsafe(24)
                st.refresh[token] = {"host": host, "client_id": client_id}
                out["refresh_token"] = token
        return out

    def token(self, site, form, cfg):
        st = self.server.state
        if "token_status" in cfg:
            return self.answer(cfg["token_status"], {"error": "scripted"})
        hold_until = cfg.get("hold_token_until")
        if hold_until:
            deadline = time.monotonic() + 60
            while not os.path.exists(hold_until) and time.monotonic() < deadline:
                time.sleep(0.01)
        grant = form.get("grant_type")
        if grant == "authorization_code":
            with st.lock:
                entry = st.codes.pop(form.get("code", ""), None)
            if not entry or entry["host"] != self.host_key() or entry["client_id"] != form.get("client_id") \
                    or entry["redirect_uri"] != form.get("redirect_uri"):
                return self.answer(400, {"error": "invalid_grant"})
            verifier = form.get("code_verifier", "")
            # As providers do: a verifier is 43 to 128 unreserved characters, so a
            # short one (too few random bytes) is refused even when it matches.
            if not re.fullmatch(r"[A-Za-z0-9._~-]{43,128}", verifier):
                return self.answer(400, {"error": "invalid_request", "error_description": "code_verifier"})
            digest = hashlib.sha256(verifier.encode()).digest()
            if base64.urlsafe_b64encode(digest).rstrip(b"=").decode() != entry["challenge"]:
                return self.answer(400, {"error": "invalid_grant", "error_description": "PKCE"})
            return self.answer(200, self.issue(self.host_key(), entry["client_id"], cfg))
        if grant == "refresh_token":
            with st.lock:
                entry = st.refresh.pop(form.get("refresh_token", ""), None)  # rotated: one use only
            if not entry or entry["host"] != self.host_key() or entry["client_id"] != form.get("client_id"):
                return self.answer(400, {"error": "invalid_grant"})
            out = self.issue(self.host_key(), entry["client_id"], cfg,
                             refresh=not cfg.get("no_refresh_token_on_refresh"))
            if "refresh_token" not in out:  # the old one stays usable when none is rotated in
                with st.lock:
                    st.refresh[form["refresh_token"]] = entry
            return self.answer(200, out)
        return self.answer(400, {"error": "unsupported_grant_type"})

    def me(self, query, cfg):
        st = self.server.state
        auth = self.headers.get("Authorization") or ""
        token = auth[7:] if auth.startswith("Bearer ") else ""
        with st.lock:
            host = st.access.get(token)
        if host != self.host_key():
            return self.answer(401, {"error": "invalid_token"})
        if query and cfg.get("me_refuse_query"):
            return self.answer(403, {"error": "forbidden"})
        return self.answer(200, cfg.get("account", {
            "id": "u-1", "email": "ada@example.com", "display_name": "Ada", "arko_permissions": ["read"],
            "app": {"permissions": ["velmorin:sync"]}}))

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--domain", default="arko.test")
    parser.add_argument("--dev-host", default="dev.arkodev.test")
    parser.add_argument("--dev-client-id", required=True)
    parser.add_argument("--prod-client-id", required=True)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    port = server.server_address[1]
    ca, cert, key = make_certificates(args.workdir, ["*." + args.domain, args.dev_host])
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.state = State(args.workdir, args.domain, args.dev_host, port, args.dev_client_id, args.prod_client_id)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"status": "ready", "port": port, "ca_file": ca}), flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()

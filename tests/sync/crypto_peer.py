#!/usr/bin/env python3
"""A second, independent implementation of the cloud profile's sealed records.

Run by the C++ tests: it opens and checks what the C++ code sealed (first
argument, a JSON file) and seals its own records for the C++ code to open
(second argument). Exits non-zero, naming the failed checks, when anything
the C++ code wrote does not open or does not match.
"""

import base64
import hashlib
import json
import os
import re
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives import serialization

ENVELOPE_LABEL = b"velmorin-sync/"
KEY_ID_LABEL = b"velmorin-sync-kid"
KEY_CHECK_CONTENT = b"velmorin sync key check, version 1."
KEY_ANSWER_INFO = b"velmorin-key-answer"
KEY_ANSWER_LABEL = b"velmorin-pair/"
OFFER_INFO = b"velmorin-add-device-offer"
OFFER_AAD = b"velmorin-add-device/v1"
PAIRING_CODE_LABEL = b"velmorin-pairing-code/v1"
CROCKFORD = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"


def b64u(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def unb64u(text):
    if not re.fullmatch(r"[A-Za-z0-9_-]*", text) or len(text) % 4 == 1:
        raise ValueError("not base64url")
    data = base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))
    if b64u(data) != text:
        raise ValueError("non-zero trailing bits")
    return data


def key_id(key):
    return hashlib.sha256(KEY_ID_LABEL + key).digest()[:8].hex()


def envelope_aad(key, item):
    return ENVELOPE_LABEL + b"1/" + item.encode() + b"/" + key_id(key).encode()


def seal_envelope(key, item, plaintext, nonce=None):
    nonce = nonce or os.urandom(12)
    data = AESGCM(key).encrypt(nonce, plaintext, envelope_aad(key, item))
    return {"velmorin_sync": 1, "kid": key_id(key), "nonce": b64u(nonce), "data": b64u(data)}


def open_envelope(key, item, envelope):
    if envelope["velmorin_sync"] > 1:
        raise ValueError("newer version")
    if envelope["kid"] != key_id(key):
        raise ValueError("different key")
    nonce = unb64u(envelope["nonce"])
    if len(nonce) != 12:
        raise ValueError("bad nonce")
    return AESGCM(key).decrypt(nonce, unb64u(envelope["data"]), envelope_aad(key, item))


def recovery_code(key):
    payload = key + hashlib.sha256(key).digest()[:3]
    number = int.from_bytes(payload, "big")
    symbols = "".join(CROCKFORD[(number >> (5 * (55 - i))) & 31] for i in range(56))
    return "-".join(symbols[i:i + 4] for i in range(0, 56, 4))


def parse_recovery_code(text):
    values = []
    for c in text.upper():
        if c in "\t\n\r -":
            continue
        c = {"O": "0", "I": "1", "L": "1"}.get(c, c)
        if c not in CROCKFORD:
            return None
        values.append(CROCKFORD.index(c))
    whole_bytes = len(values) * 5 // 8
    number = 0
    for v in values:
        number = (number << 5) | v
    number >>= len(values) * 5 - whole_bytes * 8
    payload = number.to_bytes(whole_bytes, "big")
    if len(payload) != 35 or hashlib.sha256(payload[:32]).digest()[:3] != payload[32:]:
        return None
    return payload[:32]


def raw_public(private_key):
    return private_key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)


def pairing_key(shared, epk, request_public):
    return HKDF(hashes.SHA256(), 32, epk + request_public, KEY_ANSWER_INFO).derive(shared)


def seal_key_answer(pairing_id, request_public, plaintext):
    ephemeral = X25519PrivateKey.generate()
    epk = raw_public(ephemeral)
    shared = ephemeral.exchange(X25519PublicKey.from_public_bytes(request_public))
    nonce = os.urandom(12)
    data = AESGCM(pairing_key(shared, epk, request_public)).encrypt(
        nonce, plaintext, KEY_ANSWER_LABEL + pairing_id.encode())
    return {"data": b64u(data), "epk": b64u(epk), "nonce": b64u(nonce)}


def open_key_answer(pairing_id, secret, answer):
    own = X25519PrivateKey.from_private_bytes(secret)
    epk = unb64u(answer["epk"].strip())
    shared = own.exchange(X25519PublicKey.from_public_bytes(epk))
    key = pairing_key(shared, epk, raw_public(own))
    return AESGCM(key).decrypt(unb64u(answer["nonce"].strip()), unb64u(answer["data"].strip()),
                               KEY_ANSWER_LABEL + pairing_id.encode())


def offer_key(link_secret):
    return HKDF(hashes.SHA256(), 32, None, OFFER_INFO).derive(link_secret)


def seal_offer(link_secret, plaintext):
    nonce = os.urandom(12)
    data = AESGCM(offer_key(link_secret)).encrypt(nonce, plaintext, OFFER_AAD)
    return {"data": b64u(data), "nonce": b64u(nonce)}


def open_offer(link_secret, offer):
    return AESGCM(offer_key(link_secret)).decrypt(unb64u(offer["nonce"].strip()), unb64u(offer["data"].strip()),
                                                  OFFER_AAD)


def pairing_code(public_key):
    number = int.from_bytes(hashlib.sha256(PAIRING_CODE_LABEL + public_key).digest()[:4], "big") % 1000000
    digits = "%06d" % number
    return digits[:3] + " " + digits[3:]


def check_cpp_records(cpp, failures):
    def check(name, condition):
        if not condition:
            failures.append(name)

    def attempt(name, action):
        try:
            return action()
        except Exception as error:  # any failure to open is a failed check
            failures.append("%s: %r" % (name, error))
            return None

    key = unb64u(cpp["key"])
    plaintext = unb64u(cpp["plaintext"])
    check("key id", cpp["kid"] == key_id(key))
    check("envelope aad", unb64u(cpp["aad"]) == envelope_aad(key, "settings"))
    opened = attempt("envelope", lambda: open_envelope(key, "settings", cpp["envelope"]))
    check("envelope plaintext", opened == plaintext)
    opened = attempt("key check", lambda: open_envelope(key, "key-check", cpp["key_check"]))
    check("key check content", opened == KEY_CHECK_CONTENT)
    check("recovery code", cpp["recovery_code"] == recovery_code(key))
    check("recovery code parses", parse_recovery_code(cpp["recovery_code"]) == key)

    request = cpp["key_answer"]
    secret = unb64u(request["requester_secret"])
    check("requester public key", raw_public(X25519PrivateKey.from_private_bytes(secret)) == unb64u(
        request["requester_public"]))
    check("pairing code", request["pairing_code"] == pairing_code(unb64u(request["requester_public"])))
    opened = attempt("key answer", lambda: open_key_answer(request["pairing_id"], secret, request["answer"]))
    check("key answer plaintext", opened == request["plaintext"].encode())

    offer = cpp["offer"]
    link_secret = unb64u(offer["link_secret"])
    opened = attempt("offer", lambda: open_offer(link_secret, offer["sealed"]))
    check("offer plaintext", opened == offer["plaintext"].encode())
    check("pairing link", offer["link"] == "velmorin://pair?o=%s&k=%s" % (offer["offer_id"], b64u(link_secret)))


def seal_records_for_cpp(cpp):
    key = unb64u(cpp["key"])
    plaintext = b'{"schema":1,"entries":{"theme":{"v":"dark","t":5,"d":"python"}}}'
    link_secret = os.urandom(32)
    requester_public = unb64u(cpp["key_answer"]["requester_public"])
    code = recovery_code(key)
    return {
        "plaintext": b64u(plaintext),
        "envelope": seal_envelope(key, "bookmarks", plaintext),
        "key_check": seal_envelope(key, "key-check", KEY_CHECK_CONTENT),
        "key_answer": {
            "pairing_id": "py-request-7",
            "answer": seal_key_answer("py-request-7", requester_public, code.encode()),
            "plaintext": code,
        },
        "offer": {
            "offer_id": "py_offer-1",
            "link_secret": b64u(link_secret),
            "sealed": seal_offer(link_secret, code.encode()),
            "plaintext": code,
            "link": "velmorin://pair?o=py_offer-1&k=%s" % b64u(link_secret),
        },
    }


def main():
    with open(sys.argv[1]) as f:
        cpp = json.load(f)
    failures = []
    check_cpp_records(cpp, failures)
    with open(sys.argv[2], "w") as f:
        json.dump(seal_records_for_cpp(cpp), f)
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

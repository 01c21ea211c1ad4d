#!/usr/bin/env python3
"""The page's atob, btoa, TextEncoder and TextDecoder against Python's
base64 and codecs.

    check.py QVHOST PLUGIN coders.js

Writes random and chosen cases, runs coders.js on them in the page host and
compares each answer with what Python makes of the same input.  What
browsers refuse (Base64 that is no Base64, text that is no bytes, ill-formed
UTF-8 when fatal) must be refused with the browser's error name.
"""

import base64
import json
import os
import random
import subprocess
import sys
import tempfile

rng = random.Random(27)


def page_view(text):
    """The string as the page holds it (UTF-16 units), read back as code
    points: pairs of surrogates join, unpaired ones become U+FFFD."""
    return text.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace")


def random_bytes(n):
    return bytes(rng.randrange(256) for _ in range(n))


def random_text(n):
    pools = [(0x20, 0x7E), (0x80, 0x7FF), (0x800, 0xFFFF), (0x10000, 0x10FFFF), (0xD800, 0xDFFF)]
    out = []
    for _ in range(n):
        low, high = rng.choice(pools)
        out.append(chr(rng.randint(low, high)))
    return "".join(out)


def utf8_pieces():
    """Byte strings a decoder meets: good text, the BOM, and the ill-formed
    sequences (overlong, surrogates, past U+10FFFF, cut short, stray)."""
    good = [page_view(random_text(rng.randrange(1, 40))).encode("utf-8") for _ in range(20)]
    bad = [b"\xc0\x80", b"\xed\xa0\x80", b"\xed\xbf\xbf", b"\xf4\x90\x80\x80", b"\xf5\x80", b"\xff", b"\x80",
           b"\xe0\x80\x80", b"\xf0\x80\x80\x80", b"\xe2\x82", b"\xf0\x9f\x98", b"\xc3", b"\xe1\x80A", b"\xfe\xff"]
    cases = [b"", b"\xef\xbb\xbf", b"\xef\xbb\xbfabc", b"\xef\xbb\xbf\xef\xbb\xbfx", b"\xef\xbb", "中文".encode()]
    cases += good + bad
    for _ in range(40):
        cases.append(b"".join(rng.choice(good + bad) for _ in range(rng.randrange(1, 8))))
    cases.append(random_bytes(3000))
    cases.append(b"".join(rng.choice(good) for _ in range(3000)))
    return cases


def build_cases():
    blobs = [b"", b"a", b"ab", b"abc", bytes(range(256))] + [random_bytes(rng.randrange(0, 50)) for _ in range(30)]
    blobs.append(random_bytes(1 << 20))
    encoded = [base64.b64encode(b).decode() for b in blobs[:-1]]
    valid_atob = encoded + [e.rstrip("=") for e in encoded] + [" \t\n\f\r".join(e) for e in encoded[:8]]
    invalid_atob = ["a", "abcde", "ab=c", "abc==", "a===", "====", "ab\u00e9c", "YW-j", "YW_j", "YWJj\u00a0", "=YWJj",
                    "YWJj=", "YW\u0000j"]
    texts = ["", "abc", "h\u00e9llo", "\u4e2d\u6587", "\U0001f600", "\ud800", "a\udc00b", "\udbff\udfff", "\udc00\ud800"]
    texts += [random_text(rng.randrange(1, 60)) for _ in range(40)] + [random_text(20000)]
    into = [("a\u4e2d\U0001f600z", room) for room in range(0, 11)] + [("\ud800x", 3), ("\ud800x", 2), ("", 0)]
    decode = []
    for data in utf8_pieces():
        cuts = sorted(rng.sample(range(len(data) + 1), min(len(data) + 1, 4))) if data else []
        decode.append((data, cuts))
    return {
        "btoa": blobs, "btoaWide": ["\u0100", "abc\u4e2d", "\ud83d\ude00"], "atob_valid": valid_atob,
        "atob_invalid": invalid_atob, "encode": texts, "encodeInto": into, "decode": decode,
    }


def expected_into(text, room):
    """What encodeInto writes into room bytes: whole characters while they
    fit; read counts UTF-16 units."""
    read = written = 0
    out = bytearray()
    for ch in page_view(text):
        encoded = ch.encode("utf-8")
        if written + len(encoded) > room:
            break
        out += encoded
        written += len(encoded)
        read += 2 if ord(ch) > 0xFFFF else 1
    return read, written, bytes(out)


def main():
    qvhost, plugin, page = sys.argv[1:4]
    cases = build_cases()
    sent = {
        "btoa": [b.hex() for b in cases["btoa"]],
        "btoaWide": cases["btoaWide"],
        "atob": cases["atob_valid"] + cases["atob_invalid"],
        "encode": cases["encode"],
        "encodeInto": cases["encodeInto"],
        "decode": [{"bytes": data.hex(), "cuts": cuts} for data, cuts in cases["decode"]],
    }
    failures = []

    def expect(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory(prefix="qvcoders-") as work:
        cases_path, results_path = os.path.join(work, "cases.json"), os.path.join(work, "results.json")
        with open(cases_path, "w", encoding="ascii") as f:
            json.dump(sent, f)
        run = subprocess.run([qvhost, "--plugin", plugin, "--timeout", os.environ.get("QV_PAGE_TIMEOUT", "300"), page,
                              cases_path, results_path])
        if run.returncode != 0:
            sys.exit("coders.js ended with status %d" % run.returncode)
        with open(results_path, encoding="ascii") as f:
            got = json.load(f)

    for data, answer in zip(cases["btoa"], got["btoa"]):
        expect(answer.get("value") == base64.b64encode(data).decode(), "btoa of %d bytes: %s" % (len(data), answer))
    for text, answer in zip(cases["btoaWide"], got["btoaWide"]):
        expect(answer.get("error") == "InvalidCharacterError", "btoa(%r) refused: %s" % (text, answer))
    for text, answer in zip(cases["atob_valid"] + cases["atob_invalid"], got["atob"]):
        if text in cases["atob_invalid"]:
            expect(answer.get("error") == "InvalidCharacterError", "atob(%r) refused: %s" % (text, answer))
        else:
            canonical = "".join(text.split())
            canonical += "=" * (-len(canonical) % 4)
            want = base64.b64decode(canonical, validate=True).hex()
            expect(answer.get("value") == want, "atob(%r...): %s" % (text[:20], str(answer)[:80]))
    for text, answer in zip(cases["encode"], got["encode"]):
        expect(answer == page_view(text).encode("utf-8").hex(), "encode(%r...)" % text[:20])
    for (text, room), answer in zip(cases["encodeInto"], got["encodeInto"]):
        read, written, out = expected_into(text, room)
        # Bytes past what was written, and around the view, keep their 0xAA.
        bytes_want = "aa" + out.hex() + "aa" * (room - written) + "aa"
        expect((answer["read"], answer["written"], answer["bytes"]) == (read, written, bytes_want),
               "encodeInto(%r, %d): %s" % (text, room, answer))
    for (data, cuts), answer in zip(cases["decode"], got["decode"]):
        plain = data.decode("utf-8", "replace")
        without_bom = data.decode("utf-8-sig", "replace")
        expect(answer["whole"] == without_bom, "decode(%s...)" % data[:16].hex())
        expect(answer["pieces"] == without_bom, "decode(%s...) in pieces at %s" % (data[:16].hex(), cuts))
        expect(answer["keepBom"] == plain, "decode(%s...) with ignoreBOM" % data[:16].hex())
        try:
            strict = data.decode("utf-8-sig")
            expect(answer["fatal"].get("value") == strict, "fatal decode(%s...)" % data[:16].hex())
        except UnicodeDecodeError:
            expect(answer["fatal"].get("error") == "TypeError", "fatal decode(%s...) refused" % data[:16].hex())

    for failure in failures[:20]:
        print("FAILED:", failure)
    if failures:
        sys.exit("%d of the coders' answers differ from Python's" % len(failures))
    print("text coders ok")


if __name__ == "__main__":
    main()

# Writes messages shaped as real mail arrives into the folder given as
# argument, one per case, with CRLF line ends, and beside them expect.tsv:
# one line per thing a reader must find in them,
#   file <TAB> what <TAB> hex of the expected bytes
# (the rows read_mail.py prints).  Each expectation is checked against
# read_mail.py's reading of the same message before it is written.
import base64, os, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from read_mail import codec, describe  # noqa: E402

out = sys.argv[1]
rows = []


def b_word(text, label, codec_name=None):
    data = text.encode(codec_name or codec(label))
    return f"=?{label}?B?{base64.b64encode(data).decode()}?="


def save(name, text, expect):
    data = text.encode("latin-1") if isinstance(text, str) else text
    data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    path = os.path.join(out, name)
    with open(path, "wb") as f:
        f.write(data)
    found = dict(describe(data))
    for what, value in expect.items():
        raw = value if isinstance(value, bytes) else value.encode("utf-8")
        # The oracle's own reading must agree with what the test expects.
        assert found.get(what) == raw, (name, what, found.get(what), raw)
        rows.append(f"{name}\t{what}\t{raw.hex()}")


def mixed(subject, parts, extra_header=""):
    text = f"From: a@example.com\r\nSubject: {subject}\r\nMIME-Version: 1.0\r\n{extra_header}"
    text += 'Content-Type: multipart/mixed; boundary="b1"\r\n\r\n'
    for headers, body in parts:
        text += f"--b1\r\n{headers}\r\n\r\n{body}\r\n"
    return text + "--b1--\r\n"


def b64(data):
    return base64.b64encode(data).decode()


# 1. Labels that converters do not know, supersets, mislabelled and unlabelled text.
for label, subject, name, body in [
    ("ks_c_5601-1987", "\ud55c\uae00 \uc81c\ubaa9", "\ubcf4\uace0\uc11c.txt", "\uc548\ub155\ud558\uc138\uc694"),
    ("x-gbk", "\u4e2d\u6587\u4e3b\u9898", "\u62a5\u544a.txt", "\u4f60\u597d"),
    ("x-sjis", "\u65e5\u672c\u8a9e\u306e\u4ef6\u540d", "\u8cc7\u6599.txt", "\u3053\u3093\u306b\u3061\u306f"),
    ("x-mac-chinesesimp", "\u7b80\u4f53", "\u6587\u4ef6.txt", "\u7b80\u4f53\u4e2d\u6587"),
    # Characters outside the labelled set, inside its usual superset.
    ("euc-kr", "\ub620 \uc81c\ubaa9", "\ub620.txt", "\ub620"),
    ("gb2312", "\u9555\u57fa", "\u9555.txt", "\u9555"),
    ("x-unknown", "caf\u00e9 \u20ac", "r\u00e9sum\u00e9.txt", "na\u00efve"),
]:
    c = codec(label)
    file = f"label_{label}.eml"
    text = mixed(b_word(subject, label, c), [
        (f"Content-Type: text/plain; charset={label}\r\nContent-Transfer-Encoding: base64",
         b64(body.encode(c))),
        (f'Content-Type: application/octet-stream; name="{b_word(name, label, c)}"\r\n'
         f'Content-Disposition: attachment; filename="{b_word(name, label, c)}"\r\n'
         "Content-Transfer-Encoding: base64", b64(b"data")),
    ])
    save(file, text, {"subject": subject, "content": body, "count": "2", "name:1": name, "payload:1": b"data"})

save("mislabelled_utf8.eml", mixed("=?utf-8?Q?caf=E9?=", [
    ("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable", "na=EFve"),
    ('Content-Type: text/plain; name="=?utf-8?Q?caf=E9.txt?="\r\n'
     'Content-Disposition: attachment; filename="=?utf-8?Q?caf=E9.txt?="', "x"),
]), {"content": "na\u00efve", "name:1": "caf\u00e9.txt", "payload:1": b"x"})

save("raw_latin1_header.eml",
     b"From: Andr\xe9 <a@example.com>\r\nSubject: caf\xe9\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
     b"Content-Transfer-Encoding: 8bit\r\n\r\nna\xefve \x80\r\n",
     {"from": "Andr\u00e9 <a@example.com>", "content": "na\u00efve \u20ac\r\n"})

# 2. Binary parts, and text parts in charsets other than UTF-8.
every_byte = bytes(range(256))
save("binary_and_gb2312.eml", mixed("binary", [
    ("Content-Type: text/plain; charset=gb2312\r\nContent-Transfer-Encoding: base64",
     b64("\u4e2d\u6587\u6b63\u6587".encode("gb2312"))),
    ('Content-Type: application/octet-stream; name="all.bin"\r\nContent-Transfer-Encoding: base64',
     b64(every_byte)),
]), {"content": "\u4e2d\u6587\u6b63\u6587", "payload:1": every_byte, "name:1": "all.bin"})
save("latin1_body.eml", "From: a@example.com\r\nSubject: latin\r\n"
     "Content-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
     "caf=E9 cr=E8me\r\n", {"content": "caf\u00e9 cr\u00e8me\r\n"})

# 8. Encoded words of different charsets in one value.
save("mixed_charsets.eml", "From: =?iso-8859-1?q?Ren=E9?= =?utf-8?q?=E2=82=AC?= <r@example.com>\r\n"
     "Subject: =?iso-8859-1?q?caf=E9?= and =?utf-8?q?=E2=82=AC?=\r\n"
     "Content-Type: text/plain\r\n\r\nbody\r\n",
     {"subject": "caf\u00e9 and \u20ac", "from": "Ren\u00e9\u20ac <r@example.com>"})

# 7. A stateful charset: the header bytes hold ESC.
jp = "\u65e5\u672c\u8a9e\u306e\u4ef6\u540d"
jp_name = b_word("\u8cc7\u6599.txt", "ISO-2022-JP")
save("iso2022jp.eml", mixed(b_word(jp, "ISO-2022-JP"), [
    ("Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit",
     "\u672c\u6587".encode("iso-2022-jp").decode("latin-1")),
    (f'Content-Type: text/plain; name="{jp_name}"', "x"),
]), {"subject": jp, "content": "\u672c\u6587", "name:1": "\u8cc7\u6599.txt"})

# 11. Parameter forms.
save("parameter_forms.eml", mixed("parameters", [
    ('Content-Type: application/pdf; name = "spaced.pdf"', "1"),
    ("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename==?UTF-8?Q?my_file.pdf?=", "2"),
    ("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=report.pdf", "3"),
    ('Content-Type: application/pdf\r\nContent-Disposition: attachment; filename="a\\"b.txt"', "4"),
    ("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename*-1=evil.exe;"
     " filename*=utf-8''good.txt", "5"),
    ("Content-Type: text/plain; charset*=utf-8''iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable",
     "caf=E9"),
]), {"count": "6", "name:0": "spaced.pdf", "name:1": "my file.pdf", "name:2": "report.pdf", "name:3": 'a"b.txt',
     "name:4": "good.txt", "payload:5": b"caf\xe9", "content": "caf\u00e9"})
save("extended_boundary.eml", "From: a@example.com\r\nSubject: boundary\r\n"
     "Content-Type: multipart/mixed; boundary*=\"us-ascii''b2\"\r\n\r\n"
     "--b2\r\nContent-Type: text/plain\r\n\r\none\r\n--b2\r\nContent-Type: text/plain\r\n\r\ntwo\r\n--b2--\r\n",
     {"count": "2", "payload:0": b"one", "payload:1": b"two"})

# 13. A name longer than a file name can be.
long_name = "\u957f" * 100 + ".txt"
save("long_name.eml", mixed("long", [
    ("Content-Type: text/plain", "body"),
    (f"Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename*=utf-8''"
     + "".join(f"%{b:02X}" for b in long_name.encode()), "long"),
]), {"name:1": long_name, "payload:1": b"long"})

with open(os.path.join(out, "expect.tsv"), "w") as f:
    f.write("\n".join(rows) + "\n")

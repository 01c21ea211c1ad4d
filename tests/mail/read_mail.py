# Reads a message with Python's email package and prints what a mail reader
# shows of it, one row per line:  what <TAB> hex of the bytes, where `what` is
#   subject, from     the header value as text (UTF-8)
#   content           the first text part's text (UTF-8)
#   count             the number of leaf parts, as text
#   name:N            leaf part N's file name (UTF-8), when it has one
#   payload:N         leaf part N's decoded bytes
# Every piece of text is read in the charset its label names; bytes not
# valid in it are read as UTF-8 when they are, else as windows-1252.
# Usage: read_mail.py MESSAGE
import sys
from email import message_from_bytes, policy
from email.header import decode_header

# Mail labels Python's codecs do not know, and the codec each stands for;
# and labels whose text is read in their superset, as browsers read them.
ALIASES = {"x-gbk": "gbk", "x-sjis": "cp932", "x-mac-chinesesimp": "gbk", "x-unknown": "utf-8",
           "ks_c_5601-1987": "cp949", "euc-kr": "cp949", "gb2312": "gbk", "iso-8859-1": "cp1252"}


def codec(label):
    return ALIASES.get(label.lower(), label)


def read(data, label):
    for name in ([codec(label)] if label else []) + ["utf-8"]:
        try:
            return data.decode(name)
        except (LookupError, UnicodeDecodeError):
            pass
    return "".join(bytes([b]).decode("cp1252", "ignore") or chr(b) for b in data)


def header_text(value):
    """A header value with each encoded word read in its own charset."""
    if value is None:
        return None
    parts = []
    for chunk, charset in decode_header(value):
        parts.append(chunk if isinstance(chunk, str) else read(chunk, charset))
    return "".join(parts)



def describe(data):
    msg = message_from_bytes(data, policy=policy.compat32)
    rows = []
    raw_headers = {k.lower(): v for k, v in reversed(list(msg.raw_items()))}
    for name in ("subject", "from"):
        value = raw_headers.get(name)
        if value is None:
            continue
        # 8-bit bytes outside encoded words come back as they were sent.
        raw = value.encode("utf-8", "surrogateescape")
        text = read(raw, "")
        rows.append((name, (header_text(text) if "=?" in text else text).encode("utf-8")))
    leaves = [p for p in msg.walk() if not p.is_multipart()]
    rows.append(("count", str(len(leaves)).encode()))
    texts = [p for p in leaves if p.get_content_maintype() == "text"]
    if texts:
        rows.append(("content", read(texts[0].get_payload(decode=True) or b"", texts[0].get_content_charset())
                     .encode("utf-8")))
    for i, part in enumerate(leaves):
        filename = part.get_filename()
        if filename:
            rows.append((f"name:{i}", header_text(filename).encode("utf-8")))
        rows.append((f"payload:{i}", part.get_payload(decode=True) or b""))
    return rows


if __name__ == "__main__":
    for what, value in describe(open(sys.argv[1], "rb").read()):
        print(f"{what}\t{value.hex()}")

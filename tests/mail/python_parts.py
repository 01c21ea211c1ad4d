# Prints the part tree Python's email package reads from each message file
# given as argument, with its line ends made CRLF as mail travels:
#   == FILE
#   depth <TAB> content type <TAB> 1 when the part has a Content-Type, else 0
#     <TAB> file name (UTF-8) or "-"
# one line per part, depth first.  A message/* part is a leaf: its content
# is not read as a message of its own.
import sys
from email import message_from_bytes, policy


def walk(part, depth, out):
    ctype = part.get_content_type()
    name = part.get_filename() or "-"
    out.append(f"{depth}\t{ctype}\t{int('Content-Type' in part)}\t{name}")
    if part.is_multipart() and ctype.startswith("multipart/"):
        for child in part.get_payload():
            walk(child, depth + 1, out)


for path in sys.argv[1:]:
    data = open(path, "rb").read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    out = []
    walk(message_from_bytes(data, policy=policy.default), 0, out)
    print("== " + path.rsplit("/", 1)[-1])
    print("\n".join(out))

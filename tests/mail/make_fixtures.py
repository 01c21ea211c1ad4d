# Writes the mail object's test messages into the folder given as argument:
# made by Python's email package and by openssl smime, with CRLF line ends.
import os, subprocess, sys
from email.message import EmailMessage
from email.policy import SMTP

out = sys.argv[1]

def save(name, data):
    if isinstance(data, str):
        data = data.encode()
    data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)

def base(subject):
    m = EmailMessage(policy=SMTP)
    m["From"] = "Alice <alice@example.com>"
    m["To"] = "bob@example.com"
    m["Subject"] = subject
    m["Date"] = "Tue, 05 Mar 2024 09:07:03 +0800"
    return m

m = base("plain")
m.set_content("Hello plain\n")
save("plain.eml", m.as_bytes())

m = base("with pdf")
m.set_content("See attached\n")
m.add_attachment(b"%PDF-1.4\n%\xe2\xe3\n1 0 obj\n", maintype="application", subtype="pdf", filename="report.pdf")
save("mixed_pdf.eml", m.as_bytes())

m = base("alternative")
m.set_content("plain alt\n")
m.add_alternative("<p>html alt</p>\n", subtype="html")
m.add_attachment(b"\x89PNG\r\n\x1a\n", maintype="image", subtype="png", filename="pic.png")
save("alt_image.eml", m.as_bytes())

m = base("related")
m.set_content("<p>related html</p>\n", subtype="html")
m.add_related(b"GIF89a", maintype="image", subtype="gif", cid="<img1>")
save("related.eml", m.as_bytes())

# Names from outside: a GB2312 encoded word and hostile paths.
gb = "=?gb2312?B?1tDOxC50eHQ=?="  # "中文.txt"
save("gb2312_name.eml", f"""From: a@example.com
Subject: =?gb2312?B?1tDOxA==?=
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="b1"

--b1
Content-Type: text/plain

body
--b1
Content-Type: text/plain; name="{gb}"
Content-Disposition: attachment; filename="{gb}"
Content-Transfer-Encoding: base64

5Lit5paH
--b1--
""")

# Names in the extended parameter forms: Python writes a long non-ASCII name
# as starred pieces (filename*0*=utf-8''...) and a short one as filename*=;
# other senders write a Latin-1 name, quoted pieces, or a plain name beside an
# extended one.
m = base("extended names")
m.set_content("names in parameter pieces\n")
m.add_attachment(b"%PDF-1.4\n", maintype="application", subtype="pdf",
                 filename="\u5e74\u5ea6\u62a5\u544a \u2013 r\u00e9sum\u00e9 of the very long quarterly figures.pdf")
m.add_attachment(b"x", maintype="application", subtype="octet-stream", filename="\u4e2d\u6587.bin")
text, boundary = m.as_string(), m.get_boundary()
others = f"""--{boundary}
Content-Type: text/plain; name*=iso-8859-1'fr'caf%E9.txt

latin
--{boundary}
Content-Type: text/plain
Content-Disposition: attachment; filename*0="part \\"one\\" ";
 filename*1=two.txt; filename*3=lost.txt

pieces
--{boundary}
Content-Type: text/plain
Content-Disposition: attachment; filename="plain.txt"; filename*=utf-8''other.txt

both
"""
save("extended_name.eml", text.replace(f"--{boundary}--", others + f"--{boundary}--"))

subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=mail test",
                "-keyout", os.path.join(out, "key.pem"), "-out", os.path.join(out, "cert.pem"), "-days", "2"],
               check=True, capture_output=True)
inner = os.path.join(out, "inner.txt")
with open(inner, "wb") as f:
    f.write(b"Content-Type: text/plain\r\n\r\nsigned text\r\n")

def smime(name, *args, recipient=None):
    command = ["openssl", "smime", *args, "-in", inner, "-crlfeol"] + ([recipient] if recipient else [])
    res = subprocess.run(command, check=True, capture_output=True)
    save(name, b"From: a@example.com\r\nSubject: s\r\n" + res.stdout)

key, cert = os.path.join(out, "key.pem"), os.path.join(out, "cert.pem")
smime("signed_detached.eml", "-sign", "-signer", cert, "-inkey", key, "-md", "sha1")
smime("signed_opaque.eml", "-sign", "-nodetach", "-signer", cert, "-inkey", key)
smime("encrypted.eml", "-encrypt", "-aes256", recipient=cert)

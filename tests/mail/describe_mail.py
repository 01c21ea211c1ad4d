# Prints one line per part of the message file given as argument, depth
# first: content type, file name (decoded) and SHA-1 of the decoded payload;
# then the outer From, To and Subject.
import hashlib, sys
from email import message_from_bytes, policy

msg = message_from_bytes(open(sys.argv[1], "rb").read(), policy=policy.default)
for part in msg.walk():
    payload = b"" if part.is_multipart() else (part.get_payload(decode=True) or b"")
    print(part.get_content_type(), part.get_filename() or "-", hashlib.sha1(payload).hexdigest())
print("From:", msg["From"])
print("To:", msg["To"])
print("Subject:", msg["Subject"])

# Reads a MIME file with Python's own e-mail parser and prints what it found, one item a
# line: a key, a tab and the base64 of the UTF-8 value (bytes for attachment data).
import base64
import sys
from email import policy
from email.parser import BytesParser


def out(key, value):
    if isinstance(value, str):
        value = value.encode("utf-8", "surrogateescape")
    print(key + "\t" + base64.b64encode(value).decode("ascii"))


with open(sys.argv[1], "rb") as f:
    msg = BytesParser(policy=policy.default).parse(f)

out("subject", str(msg["subject"] or ""))
if msg["message-id"] is not None:
    out("message-id", str(msg["message-id"]))
    for d in msg["message-id"].defects:
        out("message-id-defect", str(d))
for field in ("from", "to", "cc", "bcc", "reply-to"):
    h = msg[field]
    if h is None:
        continue
    for a in h.addresses:
        out(field + "-addr", a.addr_spec)
        out(field + "-name", a.display_name)
for kind in ("plain", "html"):
    body = msg.get_body(preferencelist=(kind,))
    if body is not None and body.get_content_type() == "text/" + kind:
        out(kind, body.get_content())
for part in msg.iter_attachments():
    if part.get_content_type() == "message/rfc822":
        out("message-subject", str(part.get_content()["subject"] or ""))
        continue
    out("attachment-name", part.get_filename() or "")
    out("attachment-data", part.get_payload(decode=True) or b"")
for part in msg.walk():
    if part["content-id"] and not part.is_multipart():
        out("related-id", str(part["content-id"]).strip("<>"))
        out("related-data", part.get_payload(decode=True) or b"")

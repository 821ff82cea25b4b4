# Prints what Python's own e-mail package decodes from each message file named on the
# command line (or every .eml below each folder named): one line per file with tab-separated
# fields, each the base64 of its UTF-8 text:
#   path, subject, sender display name, then the file names of the message's named parts
#   (attachments and pictures, not those of attached messages, not S/MIME signatures), as the
#   client names them: an attached message ends in ".eml", and a name that is only an
#   extension is left out (the client gives such a part a name of its own, as to an unnamed one),
#   and a part without a file name (other than a body's text) is named by the last path
#   component of its Content-Location.
# A text that holds bytes Python could not decode keeps them as they were (surrogateescape),
# so that the caller can tell.
#
# The subject is the default policy's decoded value ("-" where it left an encoded word as
# written because its bytes do not convert). The sender name is read with the
# classic API (decode_header, which joins adjacent encoded words of one charset as bytes),
# because the default policy's address parser puts a blank between adjacent encoded words
# of a name and so cuts a character split between two words in two.
#
# Legacy labels are read through the supersets their senders' systems write, as the client
# reads them: Python's codecs of those names hold the standard sets alone (a Shift_JIS text
# with a circled digit would read as U+FFFD and stray ASCII).
import base64
import email
import email.header
import email.utils
import encodings.aliases
import os
import re
import sys
from email import policy
from email.parser import BytesParser

for label, superset in (("shift_jis", "cp932"), ("sjis", "cp932"), ("x_sjis", "cp932"), ("gb2312", "gbk"),
                        ("euc_kr", "cp949"), ("ks_c_5601_1987", "cp949"), ("big5", "cp950")):
    encodings.aliases.aliases[label] = superset


def b64(s):
    if s is None:
        s = ""
    return base64.b64encode(s.encode("utf-8", "surrogateescape")).decode()


def sender_name(raw_bytes):
    msg = email.message_from_bytes(raw_bytes)
    value = msg.get("From")
    if value is None:
        return ""
    if isinstance(value, email.header.Header):
        value = str(value)
    name, _ = email.utils.parseaddr(value)
    if not name:
        return ""
    parts = email.header.decode_header(name)
    out = ""
    for text, charset in parts:
        if isinstance(text, bytes):
            try:
                out += text.decode(charset or "ascii", "surrogateescape")
            except LookupError:
                out += text.decode("ascii", "surrogateescape")
        else:
            out += text
    return out


# The S/MIME signatures, which the receive check takes; a PGP signature stays an attachment.
SIGNATURES = ("application/pkcs7-signature", "application/x-pkcs7-signature")


def leaves(part, top=True):
    """Every named part of the message itself: the parts of multiparts, not the parts of an
    attached message, and not the S/MIME signature of a signed message."""
    ctype = part.get_content_type()
    if not top and part.get_content_maintype() == "message":
        yield part  # an attached message counts by its own name, if it has one
        return
    if part.is_multipart():
        for p in part.get_payload():
            yield from leaves(p, False)
    elif ctype not in SIGNATURES:
        yield part


def location_name(part):
    """The last path component of the part's Content-Location, without a query or fragment;
    None for a content id or a location that ends in a folder."""
    loc = part.get("content-location")
    if loc is None:
        return None
    loc = str(loc).strip()
    if len(loc) >= 2 and loc[0] == '"' and loc[-1] == '"':
        loc = loc[1:-1]
    if loc.lower().startswith("cid:"):
        return None
    for sep in "?#":
        loc = loc.split(sep, 1)[0]
    return loc.replace("\\", "/").rsplit("/", 1)[-1].strip() or None


ENCODED_WORD = re.compile(r"=\?[^?\s]+\?[bBqQ]\?[^?\s]*\?=")


def undecoded(subject):
    """True when Python left an encoded word of the subject as written because its bytes do not
    convert in its charset (the vendors' characters of ISO-2022-JP): nothing to compare."""
    for word in ENCODED_WORD.findall(subject):
        try:
            for text, charset in email.header.decode_header(word):
                if isinstance(text, bytes) and charset:
                    text.decode(charset)
        except UnicodeDecodeError:
            return True
        except Exception:
            pass
    return False


def one(path):
    with open(path, "rb") as f:
        raw = f.read()
    msg = BytesParser(policy=policy.default).parsebytes(raw)
    try:
        subject = str(msg["subject"] or "")
        if undecoded(subject):
            subject = None
    except Exception:
        subject = None
    try:
        name = sender_name(raw)
    except Exception:
        name = None
    if not list(msg.keys()):
        # Not even one header field (the first line is none): nothing to compare.
        print("\t".join([path, "-", "-", "-"]))
        return
    names = []
    try:
        for part in leaves(msg):
            fn = part.get_filename()
            if not fn and part.get_content_type() not in ("text/plain", "text/html"):
                fn = location_name(part)  # an unnamed text part is a body, named by nothing
            if not fn or (fn.strip().startswith(".") and "." not in fn.strip().lstrip(".")):
                continue
            if part.get_content_type() in ("message/rfc822", "message/global") and not fn.lower().endswith(".eml"):
                fn += ".eml"
            names.append(fn)
    except Exception:
        names = None
    fields = [path, "-" if subject is None else b64(subject), "-" if name is None else b64(name)]
    fields += ["-"] if names is None else [b64(n) for n in names]
    print("\t".join(fields))


for arg in sys.argv[1:]:
    if os.path.isdir(arg):
        for dirpath, _, files in sorted(os.walk(arg)):
            for f in sorted(files):
                if f.endswith(".eml"):
                    one(os.path.join(dirpath, f))
    else:
        one(arg)

# Writes the fixture messages of this folder that show mail damaged on its way or written
# loosely by its mailer, each beside a control written properly: uuencoded lines that lost
# their trailing blanks, UTF-8 text with one invalid byte, a header block that no empty line
# ends, a PGP signature, fields folded over lines of blanks, text after the end of a base64
# file. Run once; the .eml files are kept in the repository.
import binascii
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data.replace(b"\n", b"\r\n"))


def head(subject, ident, ctype, sender=b"Sender <sender@example.test>", to=b"alice@example.test"):
    return (b"From: " + sender + b"\nTo: " + to + b"\nSubject: " + subject +
            b"\nDate: Wed, 16 Dec 2026 10:00:00 +0000\nMessage-ID: <" + ident +
            b"@example.test>\nMIME-Version: 1.0\nContent-Type: " + ctype + b"\n")


# 1. A uuencoded file of 90 bytes whose first 45-byte line ends in five zero bytes, which
#    uuencode writes as trailing blanks: once with its lines as written, once with the
#    blanks stripped (as mail relays do).
data = bytes((i * 37 + 11) % 251 + 1 for i in range(40)) + bytes(5) + bytes((i * 53 + 7) % 251 + 1 for i in range(45))
assert len(data) == 90
with open(os.path.join(HERE, "uuencoded.bin"), "wb") as f:
    f.write(data)
lines = [binascii.b2a_uu(data[i:i + 45]) for i in range(0, len(data), 45)]
assert lines[0].endswith(b" \n")


def uu_part(name, cut):
    body = b"".join(l.rstrip(b" \n") + b"\n" if cut else l for l in lines)
    return (b"--uu\nContent-Type: application/octet-stream; name=\"" + name + b"\"\n"
            b"Content-Transfer-Encoding: x-uuencode\n"
            b"Content-Disposition: attachment; filename=\"" + name + b"\"\n\n"
            b"begin 644 " + name + b"\n" + body + b"`\nend\n")


write("uuencoded-lines-without-blanks.eml",
      head(b"One file uuencoded twice", b"uu-blanks", b"multipart/mixed; boundary=\"uu\"") + b"\n"
      b"--uu\nContent-Type: text/plain; charset=us-ascii\n\nThe same file twice.\n" +
      uu_part(b"stripped.bin", True) + uu_part(b"kept.bin", False) + b"--uu--\n")

# 2. UTF-8 with one invalid byte: in the sender's name, in the subject and in an HTML part
#    labelled UTF-8; a recipient whose address has a stray 8-bit byte; a plain part of valid
#    UTF-8 beside them.
russian = "Профиль пользователя обновлён".encode()
write("utf8-one-invalid-byte.eml",
      head(russian[:14] + b"\xff" + russian[14:], b"utf8-bad-byte", b"multipart/alternative; boundary=\"alt\"",
           sender="Юникод запрещен".encode() + b"\xf1 <h@example.test>",
           to=b"\xb4google@example.test, b@example.test") + b"\n"
      b"--alt\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n\n" + russian + b"\n"
      b"--alt\nContent-Type: text/html; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n\n"
      b"<html><body><p>" + russian + b"</p><p>" + russian[:10] + b"\xd1" + russian[10:] + b"</p></body></html>\n"
      b"--alt--\n")

# 3. A header block that no empty line ends: a line holding one blank, or nothing at all,
#    between the last field and the first boundary.
dot_png = (b"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==\n")


def unended(name, ident, separator, how):
    write(name,
          head(b"The header ends early: " + how, ident, b"multipart/mixed; boundary=\"b2\"") + separator +
          b"--b2\nContent-Type: text/html; charset=us-ascii\n\n"
          b"<html><body><p>The text of the mail.</p></body></html>\n"
          b"--b2\nContent-Type: image/png; name=\"dot.png\"\nContent-Transfer-Encoding: base64\n"
          b"Content-Disposition: attachment; filename=\"dot.png\"\n\n" + dot_png + b"--b2--\n")


unended("header-ended-by-a-blank.eml", b"hdr-blank", b" \n", b"a blank")
unended("header-without-separator.eml", b"hdr-none", b"", b"no separator")

# 4. A PGP-signed message (multipart/signed): its signature is kept as an attachment.
write("pgp-signed.eml",
      head(b"Signed with PGP", b"pgp-signed",
           b"multipart/signed; micalg=pgp-sha256;\n protocol=\"application/pgp-signature\"; boundary=\"sig\"") + b"\n"
      b"--sig\nContent-Type: text/plain; charset=us-ascii\n\nThis text is signed.\n"
      b"--sig\nContent-Type: application/pgp-signature; name=\"signature.asc\"\n"
      b"Content-Description: OpenPGP digital signature\n\n"
      b"-----BEGIN PGP SIGNATURE-----\n\n"
      b"iHUEARYIAB0WIQTJ0XqHnN2m3F6d1eQ6b0oSx7c9ZAUCZ3xAAAAKCRA6b0oSx7c9\n"
      b"ZJ0WAQDhVYq0u7cW1N4v6t5bJ6lO9sE3m2Tg4yQ0k2yYxX9mAQEAxQk3n5hC0b8J\n"
      b"=Ab3d\n-----END PGP SIGNATURE-----\n"
      b"--sig--\n")

# 5. Fields folded over a line of blanks (obsolete but allowed folding): the subject over a
#    line of one blank, the To over a line of a tab, and a line of blanks before Content-Type.
write("header-folded-over-blanks.eml",
      b"From: Sender <sender@example.test>\nTo: alice@example.test,\n\t\n bob@example.test\n"
      b"Subject: Folded over a blank line:\n \n the second line\nDate: Wed, 16 Dec 2026 10:00:00 +0000\n"
      b"Message-ID: <hdr-folded-blanks@example.test>\nMIME-Version: 1.0\n  \n"
      b"Content-Type: multipart/alternative; boundary=\"alt\"\n\n"
      b"--alt\nContent-Type: text/plain; charset=us-ascii\n\nThe plain text.\n"
      b"--alt\nContent-Type: text/html; charset=us-ascii\n\n<html><body><p>The HTML text.</p></body></html>\n"
      b"--alt--\n")

# 6. Text after the end of a base64 file's data: after a line that only looks like the
#    boundary ("--b-->", "--bx"), and after the closing boundary; the last file ends cleanly.
test_html = binascii.b2a_base64(b"<html>\n")
assert test_html == b"PGh0bWw+Cg==\n"


def html_file(name):
    return (b"--b\nContent-Type: text/html; name=\"" + name + b"\"\nContent-Transfer-Encoding: base64\n"
            b"Content-Disposition: attachment; filename=\"" + name + b"\"\n\n" + test_html)


write("base64-text-after-the-end.eml",
      head(b"Text after the end of the files", b"b64-after-end", b"multipart/mixed; boundary=\"b\"") + b"\n"
      b"--b\nContent-Type: text/plain; charset=us-ascii\n\nThree files follow.\n" +
      html_file(b"one.html") + b"--b-->\nPotentially malicious content\n" +
      html_file(b"two.html") + b"--bx\nPotentially malicious content\n" +
      html_file(b"three.html") + b"--b--\nPotentially malicious content\n")

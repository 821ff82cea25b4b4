# Writes the fixture messages of this folder that real-world mailers produce but that are
# awkward to type by hand: encoded words split inside a character, legacy charsets, a
# newsletter whose pictures are named by Content-Location. Run once; the .eml files are kept
# in the repository, so the tests do not need this script.
import base64
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def b_words(text, charset, chunk, py_charset=None):
    """Encoded words of at most `chunk` bytes each, cut without regard to characters."""
    data = text.encode(py_charset or charset)
    words = []
    for i in range(0, len(data), chunk):
        words.append("=?%s?B?%s?=" % (charset, base64.b64encode(data[i:i + chunk]).decode()))
    return "\r\n ".join(words)


def write(name, head, body):
    if isinstance(body, str):
        body = body.encode("ascii")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(head.encode("ascii") + b"\r\n" + body)


def b64_lines(data):
    s = base64.b64encode(data).decode()
    return "\r\n".join(s[i:i + 76] for i in range(0, len(s), 76)) + "\r\n"


# 1. A 150-character Cyrillic subject in several UTF-8 B-words of 40 bytes each (padded, and
#    most of them end inside a two-byte character). The sender name and the attachment name likewise.
cyr = ("Уважаемые коллеги, напоминаем о переносе ежегодного собрания акционеров "
       "на следующую неделю и просим подтвердить участие до пятницы включительно")
cyr = (cyr + " " + "срочно" * 20)[:150]
assert len(cyr) == 150
name = "Екатерина Александровна Преображенская"
fname = "Протокол заседания совета директоров.pdf"
write("cyrillic-long-subject.eml",
      "From: " + b_words(name, "UTF-8", 13) + " <ekaterina@example.ru>\r\n"
      "To: team@example.ru\r\n"
      "Subject: " + b_words(cyr, "UTF-8", 40) + "\r\n"
      "Date: Tue, 1 Dec 2026 09:15:00 +0300\r\n"
      "Message-ID: <cyr-long@example.ru>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b1\"\r\n",
      ("--b1\r\n"
       "Content-Type: text/plain; charset=utf-8\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\n" +
       b64_lines("Добрый день!\r\nПодробности во вложении.\r\n".encode()) +
       "--b1\r\n"
       "Content-Type: application/pdf;\r\n name=\"" + b_words(fname, "UTF-8", 20).replace("\r\n ", " ") + "\"\r\n"
       "Content-Disposition: attachment;\r\n filename=\"" + b_words(fname, "UTF-8", 20).replace("\r\n ", " ") + "\"\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\n" +
       b64_lines(b"%PDF-1.4\n%fixture\n") +
       "--b1--\r\n"))

# 2. CJK: subject and sender name split across padded B-words (20 bytes each, so every word
#    ends in "=" padding and most cut a three-byte character).
jp = "Re: 【重要】契約更新のお知らせと今後のスケジュールについて"
jp_name = "山田太郎（営業部 第二課）"
write("cjk-split-words.eml",
      "From: " + b_words(jp_name, "UTF-8", 10) + " <yamada@example.jp>\r\n"
      "To: =?UTF-8?B?6Yi05pyo?= <suzuki@example.jp>\r\n"
      "Subject: " + b_words(jp, "UTF-8", 20) + "\r\n"
      "Date: Wed, 2 Dec 2026 10:30:00 +0900\r\n"
      "Message-ID: <cjk-split@example.jp>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=UTF-8\r\n"
      "Content-Transfer-Encoding: base64\r\n",
      b64_lines(("鈴木様\r\n\r\nいつもお世話になっております。\r\n契約更新の件、"
                 "添付の日程でご確認ください。\r\n詳細は https://www.example.jp/keiyaku をご覧ください。\r\n"
                 "\r\n山田\r\n").encode()))

# 3. Legacy charsets: subject, sender name and body in the charset.
legacy = [
    ("big5.eml", "Big5", "big5", "陳大文", "chan@example.com.tw", "會議通知：下週一上午十點",
     "各位同事：\r\n\r\n下週一上午十點在三樓會議室開會，請準時出席。\r\n\r\n陳大文\r\n"),
    ("shift-jis.eml", "Shift_JIS", "shift_jis", "佐藤花子", "sato@example.co.jp", "お見積りの件について",
     "田中様\r\n\r\nお見積りを添付いたします。ご査収ください。\r\n\r\n佐藤\r\n"),
    ("koi8-r.eml", "KOI8-R", "koi8_r", "Иван Петров", "ivan@example.ru", "Отчёт за ноябрь",
     "Коллеги,\r\n\r\nотчёт за ноябрь готов.  Цифры в таблице.\r\n\r\nИван\r\n"),
    ("windows-1255.eml", "windows-1255", "cp1255", "דוד כהן", "david@example.co.il", "פגישה ביום שלישי",
     "שלום לכולם,\r\n\r\nהפגישה תתקיים ביום שלישי בשעה 10:00 בחדר הישיבות.\r\n"
     "פרטים נוספים: http://www.example.co.il/meeting\r\n\r\nדוד\r\n"),
]
for fn, cs, pycs, who, addr, subj, body in legacy:
    write(fn,
          "From: " + b_words(who, cs, 60, pycs) + " <" + addr + ">\r\n"
          "To: office@example.com\r\n"
          "Subject: " + b_words(subj, cs, 60, pycs) + "\r\n"
          "Date: Thu, 3 Dec 2026 08:00:00 +0000\r\n"
          "Message-ID: <" + fn + "@example.com>\r\n"
          "MIME-Version: 1.0\r\n"
          "Content-Type: text/plain; charset=" + cs + "\r\n"
          "Content-Transfer-Encoding: 8bit\r\n",
          body.encode(pycs))

# 4. An HTML part without a charset parameter; the document names windows-1251 in <meta>.
html = ("<html><head><meta charset=windows-1251><title>Новости</title></head><body>"
        "<p>Здравствуйте! Новая версия каталога уже на сайте.</p></body></html>\r\n")
write("html-meta-charset.eml",
      "From: shop@example.ru\r\n"
      "To: buyer@example.ru\r\n"
      "Subject: Catalogue\r\n"
      "Date: Fri, 4 Dec 2026 12:00:00 +0300\r\n"
      "Message-ID: <meta-charset@example.ru>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: text/html\r\n"
      "Content-Transfer-Encoding: 8bit\r\n",
      html.encode("cp1251"))


# 5. A newsletter (web archive style): the HTML names its pictures by absolute and relative
#    Content-Location, one also by cid:.
def png(r, g, b, w=120, h=40):
    import struct
    import zlib
    raw = b"".join(b"\x00" + bytes([r, g, b]) * w for _ in range(h))

    def chunk(t, d):
        c = struct.pack(">I", len(d)) + t + d
        return c + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


news_html = (
    "<html><body style=\"font-family: sans-serif\">"
    "<p><img src=\"http://news.example.com/img/header.png\" alt=\"Example News\"></p>"
    "<h2>December issue</h2>"
    "<p>Our winter collection is here. <img src=\"images/product.png\" alt=\"Product\"></p>"
    "<p><img src=\"cid:footer@news.example.com\" alt=\"Footer\"></p>"
    "<p>Read online: <a href=\"https://news.example.com/december\">https://news.example.com/december</a></p>"
    "</body></html>\r\n")
write("newsletter-content-location.eml",
      "From: Example News <news@news.example.com>\r\n"
      "To: reader@example.org\r\n"
      "Subject: December issue\r\n"
      "Date: Sat, 5 Dec 2026 07:00:00 +0000\r\n"
      "Message-ID: <newsletter@news.example.com>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/related; type=\"text/html\"; boundary=\"rel\"\r\n",
      ("--rel\r\n"
       "Content-Type: text/html; charset=us-ascii\r\n"
       "Content-Location: http://news.example.com/december.html\r\n\r\n" + news_html +
       "--rel\r\n"
       "Content-Type: image/png\r\n"
       "Content-Transfer-Encoding: base64\r\n"
       "Content-Location: http://news.example.com/img/header.png\r\n\r\n" + b64_lines(png(30, 80, 160)) +
       "--rel\r\n"
       "Content-Type: image/png\r\n"
       "Content-Transfer-Encoding: base64\r\n"
       "Content-Location: images/product.png\r\n\r\n" + b64_lines(png(200, 120, 20)) +
       "--rel\r\n"
       "Content-Type: image/png\r\n"
       "Content-Transfer-Encoding: base64\r\n"
       "Content-ID: <footer@news.example.com>\r\n\r\n" + b64_lines(png(40, 160, 60, 120, 12)) +
       "--rel--\r\n"))

# 6. No Date field at all.
write("no-date.eml",
      "From: Nobody Dated <nodate@example.org>\r\n"
      "To: reader@example.org\r\n"
      "Subject: A mail without a date\r\n"
      "Message-ID: <no-date@example.org>\r\n",
      "This message carries no Date field.\r\n")

# 7. A plain mail with double spaces and addresses in its text.
write("double-spaces.eml",
      "From: Typist <typist@example.org>\r\n"
      "To: reader@example.org\r\n"
      "Subject: Two spaces after each sentence\r\n"
      "Date: Sun, 6 Dec 2026 18:45:00 +0100\r\n"
      "Message-ID: <double-spaces@example.org>\r\n",
      "Hello.  This is typed the old way.  Two spaces after each full stop.\r\n"
      "Columns:   one     two     three\r\n"
      "See  http://www.example.org/  and  https://secure.example.org/path?a=1;b=2  for more.\r\n"
      "Write to  typist@example.org  with questions.\r\n")

# 8. HTML with a remote picture (its alt text must show; nothing may be fetched).
write("remote-picture.eml",
      "From: Tracker <promo@tracker.example.net>\r\n"
      "To: reader@example.org\r\n"
      "Subject: We miss you\r\n"
      "Date: Mon, 7 Dec 2026 09:00:00 +0000\r\n"
      "Message-ID: <remote-picture@tracker.example.net>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: text/html; charset=utf-8\r\n",
      "<html><body><p>Hello,</p>"
      "<p><img src=\"http://127.0.0.1:9/pixel.gif?id=12345\" width=\"600\" height=\"300\" alt=\"Spring sale banner\"></p>"
      "<p>Visit <a href=\"http://www.tracker.example.net/offer\">our offer page</a>.</p>"
      "<div style=\"background: url(http://127.0.0.1:9/bg.png)\">Regards</div>"
      "</body></html>\r\n")

# 9. A zip attachment behind a part header that breaks the rules a little: its name is
#    opened with a quote that is never closed, and a stray ";" stands in the type.
zip_bytes = bytearray()
import io
import zipfile
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as z:
    z.writestr("readme.txt", ("Quarterly figures\r\n" * 190))
zip_bytes = buf.getvalue()
write("malformed-zip-part.eml",
      "From: Reports <reports@example.org>\r\n"
      "To: reader@example.org\r\n"
      "Subject: Figures attached\r\n"
      "Date: Tue, 8 Dec 2026 11:00:00 +0000\r\n"
      "Message-ID: <malformed-zip@example.org>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"zz\"\r\n",
      ("--zz\r\n"
       "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
       "The figures are in the zip.\r\n"
       "--zz\r\n"
       "Content-Type: application/zip;; name=\"figures.zip\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\n" + b64_lines(zip_bytes) +
       "--zz--\r\n"))

# 10. A shop's newsletter whose pictures sit in a multipart/related, named by the page through
#     Content-Location (absolute and relative) and cid:, but each marked as an attachment; a
#     price list in the same related part that the page does not name.
shop_html = (
    "<html><body style=\"font-family: sans-serif\">"
    "<p><img src=\"https://shop.example.net/mail/banner.png\" alt=\"Winter sale\"></p>"
    "<h2>Winter sale</h2>"
    "<table><tr><td><img src=\"products/boots.png\" alt=\"Boots\"><br>Boots</td>"
    "<td><img src=\"products/scarf.png\" alt=\"Scarf\"><br>Scarf</td></tr></table>"
    "<p><img src=\"cid:logo.7f3a@shop.example.net\" alt=\"Shop logo\"></p>"
    "</body></html>\r\n")


def related_picture(location_or_id, name, data, by_id=False):
    head = ("Content-ID: <" + location_or_id + ">\r\n") if by_id else ("Content-Location: " + location_or_id + "\r\n")
    return ("--shop\r\n"
            "Content-Type: image/png; name=\"" + name + "\"\r\n"
            "Content-Disposition: attachment; filename=\"" + name + "\"\r\n"
            "Content-Transfer-Encoding: base64\r\n" + head + "\r\n" + b64_lines(data))


write("related-pictures-as-attachments.eml",
      "From: Example Shop <news@shop.example.net>\r\n"
      "To: reader@example.org\r\n"
      "Subject: Winter sale\r\n"
      "Date: Wed, 9 Dec 2026 08:00:00 +0000\r\n"
      "Message-ID: <winter-sale@shop.example.net>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/related; type=\"text/html\"; boundary=\"shop\"\r\n",
      ("--shop\r\n"
       "Content-Type: text/html; charset=us-ascii\r\n"
       "Content-Location: https://shop.example.net/mail/winter.html\r\n\r\n" + shop_html +
       related_picture("https://shop.example.net/mail/banner.png", "banner.png", png(40, 90, 170, 480, 60)) +
       related_picture("products/boots.png", "boots.png", png(150, 80, 30, 140, 100)) +
       related_picture("products/scarf.png", "scarf.png", png(190, 30, 60, 140, 100)) +
       related_picture("logo.7f3a@shop.example.net", "logo.png", png(20, 140, 70, 160, 30), by_id=True) +
       "--shop\r\n"
       "Content-Type: application/pdf; name=\"prices.pdf\"\r\n"
       "Content-Disposition: attachment; filename=\"prices.pdf\"\r\n"
       "Content-Transfer-Encoding: base64\r\n"
       "Content-Location: https://shop.example.net/mail/prices.pdf\r\n\r\n" + b64_lines(b"%PDF-1.4\n%prices\n") +
       "--shop--\r\n"))

# 11. A multipart/related of type text/html whose picture comes before the page.
write("related-root-after-picture.eml",
      "From: Reports <reports@example.org>\r\n"
      "To: reader@example.org\r\n"
      "Subject: Weekly chart\r\n"
      "Date: Thu, 10 Dec 2026 16:30:00 +0000\r\n"
      "Message-ID: <weekly-chart@example.org>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/related; type=\"text/html\"; boundary=\"wk\"\r\n",
      ("--wk\r\n"
       "Content-Type: image/png; name=\"chart.png\"\r\n"
       "Content-Disposition: inline; filename=\"chart.png\"\r\n"
       "Content-Transfer-Encoding: base64\r\n"
       "Content-ID: <chart.2026w50@example.org>\r\n\r\n" + b64_lines(png(60, 120, 200, 300, 120)) +
       "--wk\r\n"
       "Content-Type: text/html; charset=us-ascii\r\n\r\n"
       "<html><body><p>This week's chart:</p>"
       "<p><img src=\"cid:chart.2026w50@example.org\" alt=\"Chart\"></p><p>Sales are up.</p></body></html>\r\n"
       "--wk--\r\n"))

# 12. Attachments named the awkward ways: a forwarded message that its sender named, a name
#     of 304 bytes (RFC 2231 continuations), a name whose right-to-left override makes an
#     .exe read as a picture, an unnamed text part and a name that is only an extension.
long_name = "A" * 300 + ".txt"
write("attached-message-and-names.eml",
      "From: Colleague <colleague@example.org>\r\n"
      "To: reader@example.org\r\n"
      "Subject: Fwd: the thread and the files\r\n"
      "Date: Fri, 11 Dec 2026 10:00:00 +0000\r\n"
      "Message-ID: <names@example.org>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"nm\"\r\n",
      ("--nm\r\n"
       "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
       "Forwarding the thread, and the files.\r\n"
       "--nm\r\n"
       "Content-Type: message/rfc822\r\n"
       "Content-Disposition: attachment; filename=\"forwarded message\"\r\n\r\n"
       "From: Boss <boss@example.org>\r\n"
       "To: colleague@example.org\r\n"
       "Subject: Budget meeting moved\r\n"
       "Date: Thu, 10 Dec 2026 09:00:00 +0000\r\n"
       "Message-ID: <budget@example.org>\r\n\r\n"
       "The budget meeting is moved to Monday.\r\n"
       "--nm\r\n"
       "Content-Type: text/plain; charset=us-ascii\r\n"
       "Content-Disposition: attachment;\r\n" +
       "".join(" filename*%d=\"%s\";\r\n" % (i, long_name[i * 76:(i + 1) * 76])
               for i in range((len(long_name) + 75) // 76)).rstrip(";\r\n") + "\r\n\r\n"
       "long name\r\n"
       "--nm\r\n"
       "Content-Type: application/octet-stream\r\n"
       "Content-Disposition: attachment; filename*=UTF-8''photo%E2%80%AEgpj.exe\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\n"
       "TVo=\r\n"
       "--nm\r\n"
       "Content-Type: text/plain; charset=us-ascii\r\n"
       "Content-Disposition: attachment\r\n\r\n"
       "2026-12-11 10:00 build log\r\n"
       "--nm\r\n"
       "Content-Type: application/octet-stream\r\n"
       "Content-Disposition: attachment; filename=\".dat\"\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\n"
       "AAEC\r\n"
       "--nm--\r\n"))

# 13. A NUL byte ("=00") in quoted-printable text of a legacy charset (an Office bounce's
#     "LinkId=00000000") in the text, the HTML, the subject, the sender's name and a file
#     name; beside it the same in a part labelled UTF-8.
write("nul-in-quoted-printable.eml",
      "From: =?windows-1252?Q?Office=00365?= <postmaster@example.test>\r\n"
      "To: reader@example.org\r\n"
      "Subject: =?iso-8859-1?Q?Undeliverable:_caf=E9=00menu?=\r\n"
      "Date: Mon, 14 Dec 2026 08:00:00 +0000\r\n"
      "Message-ID: <nul-legacy@example.test>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"nl\"\r\n",
      "--nl\r\n"
      "Content-Type: multipart/alternative; boundary=\"al\"\r\n\r\n"
      "--al\r\n"
      "Content-Type: text/plain; charset=windows-1252\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
      "See https://example.test/help?LinkId=00000000 =96 then the rest.\r\n"
      "The last line.\r\n"
      "--al\r\n"
      "Content-Type: text/html; charset=iso-8859-1\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
      "<p>LinkId=00000000 caf=E9</p><p>The last paragraph.</p>\r\n"
      "--al--\r\n"
      "--nl\r\n"
      "Content-Type: text/plain; charset=iso-8859-1\r\n"
      "Content-Disposition: attachment; filename=\"=?iso-8859-1?Q?notes=00old.txt?=\"\r\n\r\n"
      "The notes.\r\n"
      "--nl--\r\n")
write("nul-in-utf8-text.eml",
      "From: Office 365 <postmaster@example.test>\r\n"
      "To: reader@example.org\r\n"
      "Subject: Undeliverable: UTF-8\r\n"
      "Date: Mon, 14 Dec 2026 08:01:00 +0000\r\n"
      "Message-ID: <nul-utf8@example.test>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n",
      "See https://example.test/help?LinkId=00000000 caf=C3=A9 then the rest.\r\n"
      "The last line.\r\n")

# 14. A bounce from the null sender whose attached messages are not all messages: one as
#     sent, one that is only text, one with a line of text before its fields.
write("attached-text-not-a-message.eml",
      "From: MAILER-DAEMON <>\r\n"
      "To: reader@example.org\r\n"
      "Subject: Undelivered Mail Returned to Sender\r\n"
      "Date: Mon, 14 Dec 2026 08:02:00 +0000\r\n"
      "Message-ID: <bounce-text@mx.example.test>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/report; report-type=delivery-status; boundary=\"rp\"\r\n",
      "--rp\r\n"
      "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
      "Your message could not be delivered.\r\n"
      "--rp\r\n"
      "Content-Type: message/delivery-status\r\n\r\n"
      "Reporting-MTA: dns; mx.example.test\r\n\r\n"
      "Final-Recipient: rfc822; gone@example.test\r\n"
      "Action: failed\r\n"
      "Status: 5.1.1\r\n"
      "--rp\r\n"
      "Content-Type: message/rfc822\r\n\r\n"
      "From: Reader <reader@example.org>\r\n"
      "To: gone@example.test\r\n"
      "Subject: The message as sent\r\n"
      "Date: Mon, 14 Dec 2026 07:59:00 +0000\r\n"
      "Message-ID: <sent@example.org>\r\n\r\n"
      "Its text.\r\n"
      "--rp\r\n"
      "Content-Type: message/rfc822\r\n\r\n"
      "[original message goes here]\r\n"
      "--rp\r\n"
      "Content-Type: message/rfc822\r\n\r\n"
      "The original message follows.\r\n"
      "From: Reader <reader@example.org>\r\n"
      "Subject: Lunch on Friday\r\n\r\n"
      "Shall we meet at noon?\r\n"
      "--rp--\r\n")

# 15. ISO-2022-JP with characters of the vendors' row 13 (No. and a circled one) in the subject
#     and the text, and a code of row 15, which holds no character; the sender's name in plain
#     ISO-2022-JP.
def jis(text):
    return text.encode("iso2022_jp")


NUMERO = b"\x1b$B-b\x1b(B"        # row 13, cell 66
CIRCLED_ONE = b"\x1b$B-!\x1b(B"   # row 13, cell 1
NO_CHARACTER = b"\x1b$B/!\x1b(B"  # row 15, cell 1
subject = jis("資料") + NUMERO + b"41" + jis("の件")
name = jis("佐藤花子")
body = (jis("お見積り") + CIRCLED_ONE + jis("を送ります。") + b"\r\n" + jis("外字") + NO_CHARACTER +
        jis("は読めません。") + b"\r\n")
write("iso-2022-jp-vendor-characters.eml",
      "From: =?ISO-2022-JP?B?%s?= <sato@example.co.jp>\r\n"
      "To: reader@example.org\r\n"
      "Subject: =?ISO-2022-JP?B?%s?=\r\n"
      "Date: Mon, 14 Dec 2026 08:03:00 +0900\r\n"
      "Message-ID: <jis-vendor@example.co.jp>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
      "Content-Transfer-Encoding: 7bit\r\n" % (base64.b64encode(name).decode(), base64.b64encode(subject).decode()),
      body)

# 16. Legacy charsets cut at a byte count, and Shift_JIS with the characters of the vendors'
#     rows: each bad or cut character one U+FFFD, the rest read. A subject cut after the
#     first byte of a character (Shift_JIS), and one in GB2312; a GB2312 text whose
#     last character is cut; a Shift_JIS file name of the extended form with a cut character.
#     Beside them the same texts whole, and the vendors' characters ① and ㈱ in a subject
#     and a text.
def b64(data):
    return base64.b64encode(data).decode()


SJIS_WHOLE = "日本語の本文".encode("cp932")
GB_WHOLE = "你好，世界".encode("gbk")
GB_TEXT = "中文邮件的正文。".encode("gbk")
FILE_NAME = "資料".encode("cp932")


def pct(data):
    return "".join("%%%02X" % c for c in data)


def legacy(name, subject, sender, text, file_name):
    write(name,
          "From: =?gb2312?B?%s?= <li@example.cn>\r\n"
          "To: reader@example.org\r\n"
          "Subject: %s\r\n"
          "Date: Tue, 15 Dec 2026 09:00:00 +0800\r\n"
          "Message-ID: <%s@example.cn>\r\n"
          "MIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"lg\"\r\n" % (b64(sender), subject, name[:-4]),
          b"--lg\r\nContent-Type: text/plain; charset=gb2312\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + text +
          b"\r\n--lg\r\nContent-Type: application/octet-stream\r\n"
          b"Content-Disposition: attachment; filename*=shift_jis''" + pct(file_name).encode() +
          b".bin\r\nContent-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--lg--\r\n")


legacy("legacy-cut-characters.eml", "=?shift_jis?B?%s?=" % b64(SJIS_WHOLE + SJIS_WHOLE[:1]),
       GB_WHOLE + GB_WHOLE[:1], GB_TEXT + GB_TEXT[:1], FILE_NAME + FILE_NAME[:1])
legacy("legacy-cut-gb2312-subject.eml", "=?gb2312?B?%s?=" % b64(GB_WHOLE + GB_WHOLE[:1]),
       GB_WHOLE, GB_TEXT, FILE_NAME)
legacy("legacy-whole-characters.eml", "=?shift_jis?B?%s?=" % b64(SJIS_WHOLE), GB_WHOLE, GB_TEXT, FILE_NAME)
write("shift-jis-vendor-characters.eml",
      "From: =?shift_jis?B?%s?= <sato@example.co.jp>\r\n"
      "To: reader@example.org\r\n"
      "Subject: =?shift_jis?B?%s?=\r\n"
      "Date: Tue, 15 Dec 2026 10:00:00 +0900\r\n"
      "Message-ID: <sjis-vendor@example.co.jp>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=shift_jis\r\n"
      "Content-Transfer-Encoding: 8bit\r\n" % (b64("佐藤花子".encode("cp932")), b64("会議は①㈱".encode("cp932"))),
      "会議は①、資料は㈱山田から。\r\nC:\\資料\\見積.xls\r\n".encode("cp932"))

# 17. An attached text (a message part without fields) holding a line that only begins with
#     the boundary of the multipart around it, then more text; the real boundary after it.
write("attached-text-boundary-like-line.eml",
      "From: Postmaster <postmaster@example.test>\r\n"
      "To: reader@example.org\r\n"
      "Subject: Returned mail with a boundary-like line\r\n"
      "Date: Tue, 15 Dec 2026 11:00:00 +0000\r\n"
      "Message-ID: <boundary-like@example.test>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b1\"\r\n",
      "--b1\r\n"
      "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
      "The original message is attached.\r\n"
      "--b1\r\n"
      "Content-Type: message/rfc822\r\n\r\n"
      "[original text]\r\n"
      "--b1x not a boundary\r\n"
      "the line after it\r\n"
      "--b1\r\n"
      "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
      "The part after the attached text.\r\n"
      "--b1--\r\n")

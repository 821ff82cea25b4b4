// Mails whose cost is the pixels of their pictures, not their bytes: a multipart/related
// page showing one picture by cid:, each made here as a PNG (a fully transparent one of many
// pixels compresses to a small file). Whole messages, as a file handed over or a mail sent.
#pragma once
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <string>

namespace vt::test {

// A PNG of `width` x `height` pixels of one colour (transparent: alpha 0 everywhere).
inline std::string PngOf(int width, int height, Qt::GlobalColor colour = Qt::transparent) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// A multipart/related mail whose page shows the picture `png` (by cid:) `references` times,
// each at the width and height given (none when 0).
inline std::string PictureMail(const std::string& subject, const std::string& png, int references, int width = 0,
                               int height = 0) {
  std::string page = "<html><body><p>" + subject + "</p>";
  const std::string size = width > 0
                               ? " width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\""
                               : std::string();
  for (int i = 0; i < references; ++i) page += "<img src=\"cid:picture@example.test\"" + size + " alt=\"picture\">";
  page += "</body></html>";
  std::string encoded = QByteArray::fromStdString(png).toBase64().toStdString(), lines;
  for (std::size_t at = 0; at < encoded.size(); at += 76) lines += encoded.substr(at, 76) + "\r\n";
  return "From: Sender <sender@example.test>\r\nTo: me@example.test\r\nSubject: " + subject +
         "\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/related; boundary=\"b1\"; type=\"text/html\"\r\n\r\n"
         "--b1\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n" +
         page +
         "\r\n--b1\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-ID: <picture@example.test>\r\nContent-Disposition: inline; filename=\"picture.png\"\r\n\r\n" +
         lines + "--b1--\r\n";
}

// One fully transparent picture of side x side pixels (5000: 25 megapixels in about 130 KB).
inline std::string BigPictureMail(int side = 5000) { return PictureMail("One big picture", PngOf(side, side), 1); }

// One 100 x 100 picture shown `references` times at 8000 x 8000 (200: about 9 KB).
inline std::string ManyReferencesMail(int references = 200) {
  return PictureMail("One picture many times", PngOf(100, 100, Qt::red), references, 8000, 8000);
}

}  // namespace vt::test

// Mails whose cost is the pixels of their pictures, not their bytes: a multipart/related
// page showing one picture by cid:, each made here as a PNG (a fully transparent one of many
// pixels compresses to a small file). Whole messages, as a file handed over or a mail sent.
#pragma once
#include <time.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// The threads of the client `pid` that prepare a page or decode its pictures, by the names
// they give themselves.
inline int PageWorkers(int pid) {
  int n = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    n += name == "vt-page" || name == "vt-pictures";
  }
  return n;
}

// The message windows open in the data folder (each keeps its message in a TempXML file).
inline int OpenedMessages(const std::string& data) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(data, ec))
    n += e.path().filename().string().rfind("TempXML", 0) == 0;
  return n;
}

inline long long MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The gaps of a stall log (platform/widgets/stall_log.h) that ended from `fromMs` on: the most
// processor time of the window's thread in one, and each as "end:length:processor" (ms, the end
// from `fromMs`) for a person to read.
struct Stalls {
  long long mostCpu = 0;
  std::string gaps;
};
inline Stalls StallsFrom(const std::string& log, long long fromMs) {
  Stalls out;
  long long at = 0, gap = 0, cpu = 0;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (std::sscanf(line.c_str(), "%lld %lld %lld", &at, &gap, &cpu) == 3 && at >= fromMs) {
      out.mostCpu = std::max(out.mostCpu, cpu);
      out.gaps += " " + std::to_string(at - fromMs) + ":" + std::to_string(gap) + ":" + std::to_string(cpu);
    }
  return out;
}

}  // namespace vt::test

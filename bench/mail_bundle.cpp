// Parses N messages into e-mail objects, writes them as one bundle file and loads it back.
// Prints messages per second for each step and the bundle round trip's cost relative to
// GMime's own parse of the same messages.
//   bench_mail_bundle [N=2000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_internal.h"
#include "platform/mail/mail_message.h"
#include "platform/mail/mailman.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Builds pseudo-random text over the base64 alphabet: the byte count rounds up to whole groups of
// four characters, with no padding. The same seed gives the same text, and 20000 bytes give 26668
// characters. The last line usually stays open, so callers add their own line break before a
// boundary.
std::string Base64Lines(std::size_t bytes, unsigned seed) {
  static const char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t chars = (bytes + 2) / 3 * 4;
  out.reserve(chars + chars / 76 * 2);
  for (std::size_t i = 0; i < chars; ++i) {
    // Unsigned arithmetic wraps without undefined behaviour; the index comes from bits 16 to 21,
    // as the low bits of such a generator repeat after a few steps.
    seed = seed * 1103515245u + 12345u;
    out.push_back(abc[(seed >> 16) & 63]);
    if (i % 76 == 75) out += "\r\n";
  }
  return out;
}

// A mix like a real inbox: short plain mails, newsletters with HTML and pictures, and
// mails with a document attached.
std::string MakeMessage(int i) {
  // Ends after a complete header line but without the blank line, since each kind below adds its
  // own Content-Type first.
  std::string head = "From: \"Sender " + std::to_string(i) + "\" <s" + std::to_string(i) +
                     "@example.org>\r\nTo: me@example.org, =?UTF-8?Q?J=C3=B6rg?= <j@example.org>\r\n"
                     "Subject: =?UTF-8?B?w4RyZ2VyIMO8YmVyIE51bW1lcg==?= " +
                     std::to_string(i) + "\r\nDate: Tue, 1 Dec 2026 10:00:00 +0100\r\nMessage-ID: <" +
                     std::to_string(i) + "@example.org>\r\nMIME-Version: 1.0\r\n";
  // Holds no equals sign, so the same lines also serve unescaped in the quoted-printable HTML
  // part.
  std::string text;
  for (int k = 0; k < 30; ++k) text += "Line " + std::to_string(k) + " of the message text, with some words.\r\n";
  switch (i % 4) {
    case 0:
    case 1: return head + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + text;
    case 2:
      // The alternative part nests inside the related one, and the cid in the HTML matches the
      // picture's Content-ID; =3D is the quoted-printable form of an equals sign.
      return head +
             "Content-Type: multipart/related; boundary=\"r\"\r\n\r\n--r\r\n"
             "Content-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\n"
             "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
             text +
             "--a\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
             "<html><body><p>" +
             text +
             "</p><img src=3D\"cid:pic@x\"></body></html>\r\n--a--\r\n"
             "--r\r\nContent-Type: image/png\r\nContent-ID: <pic@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             Base64Lines(20000, static_cast<unsigned>(i)) + "\r\n--r--\r\n";
    // Only remainder 3 gets here, so of 2000 messages 1000 are plain, 500 carry a picture and 500
    // a document.
    default:
      return head +
             "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
             "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
             text +
             "--m\r\nContent-Type: application/pdf; name=\"doc.pdf\"\r\nContent-Disposition: attachment; "
             "filename=\"doc.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             Base64Lines(150000, static_cast<unsigned>(i)) + "\r\n--m--\r\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, which the next line turns into 2000; a positive count
  // also guarantees that mimes[0] exists.
  int n = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (n <= 0) n = 2000;
  std::vector<std::string> mimes;
  std::size_t bytes = 0;
  for (int i = 0; i < n; ++i) {
    mimes.push_back(MakeMessage(i));
    bytes += mimes.back().size();
  }
  vt::mailimpl::ParseWithGMimeOnly(mimes[0]);  // initialise outside the timing

  auto t0 = Clock::now();
  int ok = 0;
  for (const auto& m : mimes) ok += vt::mailimpl::ParseWithGMimeOnly(m) ? 1 : 0;
  auto t1 = Clock::now();
  vt::MailBundle bundle;
  for (const auto& m : mimes) {
    // A message that fails to parse is left out; the item count then falls short of n and the run
    // fails after the load.
    auto msg = vt::MailMessage::FromMime(m);
    if (msg) bundle.AddMessage(std::move(*msg));
  }
  auto t2 = Clock::now();
  std::string path = (std::filesystem::temp_directory_path() / "vt-bench-bundle.xml").string();
  if (!bundle.WriteXmlFile(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  auto t3 = Clock::now();
  vt::MailMan2 man;
  auto back = man.LoadBundleFile(path);
  auto t4 = Clock::now();
  std::error_code ec;
  auto fileBytes = std::filesystem::file_size(path, ec);
  // Removed before the result is checked, so a failed round trip leaves no file behind; the size
  // had to be read first.
  std::filesystem::remove(path, ec);
  if (!back || back->ItemCount() != n || ok != n) {
    std::fprintf(stderr, "round trip failed: %s\n", man.LastErrorReport().c_str());
    return 1;
  }

  double gm = Seconds(t0, t1), parse = Seconds(t1, t2), write = Seconds(t2, t3), read = Seconds(t3, t4);
  std::printf("messages: %d, MIME %.1f MB, bundle file %.1f MB\n", n, bytes / 1048576.0, fileBytes / 1048576.0);
  std::printf("GMime parse only        %8.3f s  %10.0f messages/s\n", gm, n / gm);
  std::printf("parse to e-mail objects %8.3f s  %10.0f messages/s  (%.2f x GMime parse)\n", parse, n / parse,
              parse / gm);
  std::printf("write bundle            %8.3f s  %10.0f messages/s\n", write, n / write);
  std::printf("load bundle             %8.3f s  %10.0f messages/s\n", read, n / read);
  // Adds writing and loading but not the parse into objects: 0.3 s and 0.7 s against a GMime parse
  // of 0.5 s print 2.00.
  std::printf("bundle round trip       %8.3f s  %10.0f messages/s  (%.2f x GMime parse)\n", write + read,
              n / (write + read), (write + read) / gm);
  return 0;
}

// Reads messages whose one text body is N MB in a legacy charset (ISO-8859-1 text,
// Windows-1252 HTML, ISO-2022-JP without and with the vendors' characters, Shift_JIS, GB2312,
// Shift_JIS of nothing but bad sequences) into e-mail objects, as a
// received message is read, at N and 2N: the thread's CPU time of the read, then of the bundle file's write and load.
// Run under callgrind with `--toggle-collect=bench_read_message` for the instructions of the read alone (the messages
// are made before it and dropped after it):
//   bench_charset_bodies [MB=4] [charset ...]
//   valgrind --tool=callgrind --toggle-collect=bench_read_message bench_charset_bodies 4 iso-2022-jp
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "platform/mail/mailman.h"

namespace {

// UTF-8 text in another charset (the system's converter), "" when it does not convert.
std::string Encode(const std::string& utf8, const char* charset) {
  iconv_t cd = ::iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t left = utf8.size(), room = out.size();
  char* dst = out.data();
  const bool ok = ::iconv(cd, &in, &left, &dst, &room) != static_cast<std::size_t>(-1) &&
                  ::iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  out.resize(ok ? static_cast<std::size_t>(dst - out.data()) : 0);
  return out;
}

struct Kind {
  const char* name;     // as the command line names it
  const char* charset;  // as the message labels it
  const char* type;     // text/...
  const char* line;     // one line of the body, UTF-8 (none: bad sequences)
};

const Kind kKinds[] = {
    {"iso-8859-1", "iso-8859-1", "plain",
     "Le café était très chaud; la façade naïve, où l'été s'éloigne à grands pas.\r\n"},
    {"windows-1252", "windows-1252", "html",
     "<p>\u201CSmart quotes\u201D \u2013 prices in \u20AC: 5 \u20AC, na\u00EFve \u2026</p>\r\n"},
    {"iso-2022-jp", "iso-2022-jp", "plain", "会議の資料を送ります。日本語の本文です。 ASCII too.\r\n"},
    {"iso-2022-jp-vendor", "iso-2022-jp", "plain",
     "会議の資料を送ります。日本語の本文です。①と㈱も使います。 ASCII too.\r\n"},
    {"shift_jis", "shift_jis", "plain", "会議の資料を送ります。日本語の本文です。①と㈱も使います。 ASCII too.\r\n"},
    {"gb2312", "gb2312", "plain", "中文邮件的正文内容，你好，世界。 ASCII too.\r\n"},
    // Nothing but sequences that are no character: a byte that starts none, a pair that names
    // none, a lead byte before a line break; each one U+FFFD.
    {"shift_jis-broken", "shift_jis", "plain", nullptr},
};

// EUC-JP as ISO-2022-JP: each run of two-byte characters between ESC $ B and ESC ( B.
std::string EucToIso2022Jp(const std::string& euc) {
  std::string out;
  bool jis = false;
  for (std::size_t i = 0; i < euc.size(); ++i) {
    const auto c = static_cast<unsigned char>(euc[i]);
    if (c >= 0xA1 && i + 1 < euc.size()) {
      if (!jis) out += "\x1b$B";
      jis = true;
      out.push_back(static_cast<char>(c & 0x7F));
      out.push_back(static_cast<char>(euc[++i] & 0x7F));
    } else {
      if (jis) out += "\x1b(B";
      jis = false;
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// A message of one text body of about `bytes` bytes in the kind's charset.
std::string MakeMessage(const Kind& k, std::size_t bytes) {
  // The Japanese and Chinese lines are written by the vendors' forms (① and ㈱), as the
  // desktops of their senders write them.
  const std::string charset = k.charset;
  const std::string line = !k.line                    ? std::string("\xFD\x85\x9F\x82\r\n")
                           : charset == "shift_jis"   ? Encode(k.line, "CP932")
                           : charset == "iso-2022-jp" ? EucToIso2022Jp(Encode(k.line, "EUC-JP-MS"))
                           : charset == "gb2312"      ? Encode(k.line, "GBK")
                                                      : Encode(k.line, k.charset);
  if (line.empty()) return {};
  std::string body;
  body.reserve(bytes + line.size());
  if (std::string(k.type) == "html") body += "<html><body>\r\n";
  while (body.size() < bytes) body += line;
  if (std::string(k.type) == "html") body += "</body></html>\r\n";
  return std::string(
             "From: Sender <s@example.org>\r\nTo: me@example.org\r\nSubject: Long text\r\n"
             "Date: Tue, 1 Dec 2026 10:00:00 +0100\r\nMessage-ID: <long@example.org>\r\n"
             "MIME-Version: 1.0\r\nContent-Type: text/") +
         k.type + "; charset=" + k.charset + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + body;
}

}  // namespace

// The read that callgrind counts: outside the namespace, and never inlined, so that its name
// is the one given to --toggle-collect.
extern "C" __attribute__((noinline)) void* bench_read_message(const std::string* mime) {
  std::optional<vt::MailMessage> m = vt::MailMessage::FromMime(*mime);
  return m ? new vt::MailMessage(std::move(*m)) : nullptr;
}

int main(int argc, char** argv) {
  const double mb = argc > 1 ? std::atof(argv[1]) : 4;
  std::vector<const Kind*> kinds;
  for (int i = 2; i < argc; ++i)
    for (const Kind& k : kKinds)
      if (std::string(k.name) == argv[i]) kinds.push_back(&k);
  if (kinds.empty())
    for (const Kind& k : kKinds) kinds.push_back(&k);
  const std::string path = (std::filesystem::temp_directory_path() / "vt-bench-charset-bundle.xml").string();
  std::printf("%-19s %6s %10s %12s %12s\n", "charset", "MB", "read ms", "bundle ms", "text MB");
  for (const Kind* k : kinds) {
    for (double size : {mb, 2 * mb}) {
      const std::string mime = MakeMessage(*k, static_cast<std::size_t>(size * 1048576));
      if (mime.empty()) {
        std::fprintf(stderr, "%s: the system's converter cannot write it\n", k->name);
        return 1;
      }
      const double t0 = bench::ThreadMs();
      std::unique_ptr<vt::MailMessage> m(static_cast<vt::MailMessage*>(bench_read_message(&mime)));
      const double t1 = bench::ThreadMs();
      if (!m) {
        std::fprintf(stderr, "%s: not read\n", k->name);
        return 1;
      }
      const std::size_t text = m->BodyText().size() + m->HtmlBodyText().size();
      vt::MailBundle bundle;
      bundle.AddMessage(std::move(*m));
      if (!bundle.WriteXmlFile(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
      vt::MailMan2 man;
      auto back = man.LoadBundleFile(path);
      const double t2 = bench::ThreadMs();
      std::error_code ec;
      std::filesystem::remove(path, ec);
      if (!back || back->ItemCount() != 1) {
        std::fprintf(stderr, "%s: bundle round trip failed\n", k->name);
        return 1;
      }
      std::printf("%-19s %6.1f %10.1f %12.1f %12.1f\n", k->name, size, t1 - t0, t2 - t1, text / 1048576.0);
    }
  }
  return 0;
}

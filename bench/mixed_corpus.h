// The mix of messages a mailbox sees, written straight into a maildir's new/ folder: by
// turns a plain text message, an HTML message with its plain alternative, and a text with
// a small attachment; each between 2 and 50 KB (a fixed pseudo-random sequence, so every
// run sees the same mailbox).
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

namespace corpus_detail {

// Appends words until the text holds at least the wanted bytes, then closes with a line break so
// that a boundary can follow directly. The generator state is the caller's and moves on with each
// word.
inline std::string Words(uint64_t& state, size_t bytes, bool html) {
  static const char* const kWords[] = {"report", "meeting", "budget",   "the",  "of",      "and",  "invoice",
                                       "please", "review",  "attached", "next", "quarter", "team", "schedule",
                                       "thanks", "regards", "project",  "a",    "to",      "in"};
  std::string out;
  out.reserve(bytes + 100);
  size_t line = 0;
  while (out.size() < bytes) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Bits from 33 up pick one of the 20 words and bits from 20 up decide on bold, about one word
    // in 29, because the low bits of this generator repeat quickly.
    const char* w = kWords[(state >> 33) % (sizeof kWords / sizeof *kWords)];
    if (html && (state >> 20) % 29 == 0) {
      out += "<b>";
      out += w;
      out += "</b>";
    } else {
      out += w;
    }
    // Counts the word and its separator but not the bold tags, so raw HTML lines can run longer
    // than plain ones, which break at 70 to 78 characters.
    line += std::char_traits<char>::length(w) + 1;
    if (line > 70) {
      out += html ? "<br>\r\n" : "\r\n";
      line = 0;
    } else {
      out += ' ';
    }
  }
  out += "\r\n";
  return out;
}

inline std::string Base64Lines(uint64_t& state, size_t rawBytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t chars = (rawBytes + 2) / 3 * 4;
  for (size_t i = 0; i < chars; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    out += kAlphabet[(state >> 40) & 63];
    if (i % 76 == 75) out += "\r\n";
  }
  // The size test comes first because subtracting 2 from a shorter length would wrap and make
  // substr throw. With 57 raw bytes the text is exactly 76 characters and already ends in a break,
  // so none is added.
  if (out.size() < 2 || out.substr(out.size() - 2) != "\r\n") out += "\r\n";
  return out;
}

}  // namespace corpus_detail

// Writes count messages into maildir (which has new/ and tmp/), owned like the maildir.
// Returns the total octets written, 0 on failure.
inline uint64_t SeedMixed(const std::string& maildir, int count) {
  namespace fs = std::filesystem;
  using corpus_detail::Base64Lines;
  using corpus_detail::Words;
  struct stat st {};
  if (::stat(maildir.c_str(), &st) != 0) return 0;
  // One state runs through sizes, words and attachments, so an additional draw anywhere changes
  // everything after it.
  uint64_t state = 0x5eed5eedULL, total = 0;
  const long now = static_cast<long>(::time(nullptr));
  for (int i = 1; i <= count; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const size_t size = 2048 + static_cast<size_t>((state >> 33) % (48 * 1024));
    std::string m;
    m += "Return-Path: <sender" + std::to_string(i % 97) + "@example.org>\r\n";
    m += "From: \"Sender " + std::to_string(i % 97) + "\" <sender" + std::to_string(i % 97) + "@example.org>\r\n";
    m += "To: alice@example.test\r\n";
    m += "Subject: Mixed message " + std::to_string(i) + " about the quarterly figures\r\n";
    m += "Message-ID: <mixed-" + std::to_string(i) + "-" + std::to_string(now) + "@example.org>\r\n";
    m += "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
    const int kind = i % 3;
    if (kind == 0) {
      m += "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
      m += Words(state, size > m.size() ? size - m.size() : 100, false);
    } else if (kind == 1) {
      // 600 octets are set aside for the part headers. The plain part gets two fifths of half and
      // the HTML eight fifths, together twice half: 4800 gives 1920 and 7680.
      const size_t half = size > m.size() + 600 ? (size - m.size() - 600) / 2 : 100;
      m += "Content-Type: multipart/alternative; boundary=\"alt-b\"\r\n\r\n";
      m += "--alt-b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + Words(state, half * 2 / 5, false);
      m += "--alt-b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>" +
           Words(state, half * 8 / 5, true) + "</p></body></html>\r\n";
      m += "--alt-b--\r\n";
    } else {
      const size_t rest = size > m.size() + 600 ? size - m.size() - 600 : 200;
      // The attachment takes half the space, at most 12288 characters once encoded; three quarters
      // of that is the raw size passed on. A rest of 30000 leaves 17712 for the text.
      const size_t attach = std::min<size_t>(rest / 2, 12 * 1024);
      m += "Content-Type: multipart/mixed; boundary=\"mix-b\"\r\n\r\n";
      m += "--mix-b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + Words(state, rest - attach, false);
      m += "--mix-b\r\nContent-Type: application/pdf; name=\"figures" + std::to_string(i) +
           ".pdf\"\r\nContent-Disposition: attachment; filename=\"figures" + std::to_string(i) +
           ".pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(state, attach * 3 / 4);
      m += "--mix-b--\r\n";
    }
    const std::string name = std::to_string(now) + ".M" + std::to_string(i) + "P" + std::to_string(::getpid()) +
                             ".mixed";
    const std::string tmp = maildir + "/tmp/" + name;
    {
      // The block's end closes the file, so its buffered octets are written out before the rename
      // shows it in new/.
      std::ofstream out(tmp, std::ios::binary);
      out << m;
      if (!out) return 0;
    }
    // Done before the rename, so the message has its final owner when it appears in new/; giving a
    // file to another user needs root.
    if (::chown(tmp.c_str(), st.st_uid, st.st_gid) != 0) return 0;
    std::error_code ec;
    fs::rename(tmp, maildir + "/new/" + name, ec);
    if (ec) return 0;
    total += m.size();
  }
  return total;
}

}  // namespace bench

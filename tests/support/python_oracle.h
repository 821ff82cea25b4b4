// Comparing with an independent parser: the Python scripts of tests/mail print one line per
// item, tab-separated fields, texts in base64. These helpers run such a script, split its
// lines, decode its texts and bring both sides' texts to a comparable form; and they find
// the shared mail corpus where it is present.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace vt::test {

// True when python3 can be started.
inline bool HavePython() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

// The shared corpus of real-world and malformed mail beside the checkout (../shared) or
// beside the folder of worktrees (../../shared); "" when it is not there.
inline std::string CorpusFolder() {
  for (const char* rel : {"/../shared/corpora/mail-parser", "/../../shared/corpora/mail-parser"}) {
    std::string p = std::string(VELTRANE_SOURCE_DIR) + rel;
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) return p;
  }
  return {};
}

// What a command printed on its standard output, and its exit status as pclose gives it
// (-1 when it could not be started).
struct CommandOutput {
  std::string text;
  int status = -1;
};
inline CommandOutput RunCommand(const std::string& command) {
  CommandOutput out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[1 << 16];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.text.append(buf, n);
  out.status = pclose(p);
  return out;
}

// The tab-separated fields of every line (a last line without its newline counts).
inline std::vector<std::vector<std::string>> TabLines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    std::vector<std::string> fields;
    for (std::size_t s = 0;;) {
      const std::size_t t = line.find('\t', s);
      fields.push_back(line.substr(s, t == std::string::npos ? std::string::npos : t - s));
      if (t == std::string::npos) break;
      s = t + 1;
    }
    lines.push_back(std::move(fields));
  }
  return lines;
}

// Decodes base64; characters outside the alphabet (padding, line breaks) are passed over.
inline std::string B64Decode(const std::string& s) {
  static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : s) {
    auto p = abc.find(c);
    if (p == std::string::npos) continue;
    acc = (acc << 6) | static_cast<unsigned>(p);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// Runs of blanks made one space, none at the ends: parsers differ in how they join the
// words of folded lines.
inline std::string Squeeze(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The ASCII characters alone: where one parser kept raw 8-bit bytes that the other decoded,
// the texts are compared without their non-ASCII characters.
inline std::string AsciiOnly(const std::string& s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
  return out;
}

// What Python's e-mail parser reads in a MIME file (tests/mail/read_eml.py): each key with
// its values in order ("subject", "message-id", "message-id-defect", "html",
// "attachment-name" ...). output is the script's whole output when it did not end well.
struct PythonRead {
  std::map<std::string, std::vector<std::string>> values;
  bool ok = false;
  std::string output;
};
inline PythonRead ReadEmlWithPython(const std::string& path) {
  PythonRead r;
  const CommandOutput read = RunCommand("python3 '" VELTRANE_SOURCE_DIR "/tests/mail/read_eml.py' '" + path + "' 2>&1");
  r.ok = read.status == 0;
  if (!r.ok) r.output = read.text;
  for (const auto& f : TabLines(read.text))
    if (f.size() >= 2) r.values[f[0]].push_back(B64Decode(f[1]));
  return r;
}

}  // namespace vt::test

// Prints what the client reads of each message file named on the command line (or of every
// .eml file below a folder named there): the record's list fields, the bodies, the
// attachments and pictures (name, type, size, a hash of the bytes) and the attached messages,
// all through the message file the client keeps, as a received message goes. Two builds'
// outputs over a corpus are compared with diff.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/file_system.h"
#include "base/globals.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "records/mail.h"

namespace {

using vt::MailMessage;
using vt::MailPart;

// One line: control characters and backslashes escaped, so a line break in a text is seen.
std::string Shown(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::uint64_t Hash(const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

void Parts(const char* kind, const std::vector<MailPart>& parts, const std::string& indent) {
  for (const MailPart& p : parts)
    std::printf("%s%s: %s | %s | %zu bytes | %016llx\n", indent.c_str(), kind, Shown(p.name).c_str(),
                Shown(p.contentType).c_str(), p.Bytes().size(), static_cast<unsigned long long>(Hash(p.Bytes())));
}

void Message(const MailMessage& m, const std::string& indent) {
  for (const auto& h : m.Headers())
    std::printf("%sfield %s: %s\n", indent.c_str(), Shown(h.name).c_str(), Shown(h.value).c_str());
  std::printf("%ssubject: %s\n", indent.c_str(), Shown(m.SubjectText()).c_str());
  std::printf("%sfrom: %s | %s\n", indent.c_str(), Shown(m.FromDisplayName()).c_str(),
              Shown(m.FromEmailAddress()).c_str());
  std::printf("%splain (%s): %s\n", indent.c_str(), Shown(m.PlainBody().contentType).c_str(),
              Shown(m.BodyText()).c_str());
  std::printf("%shtml (%s): %s\n", indent.c_str(), Shown(m.HtmlBody().contentType).c_str(),
              Shown(m.HtmlBodyText()).c_str());
  Parts("attachment", m.Attachments(), indent);
  Parts("related", m.RelatedParts(), indent);
  for (const MailMessage& sub : m.AttachedMessages()) {
    std::printf("%sattached message:\n", indent.c_str());
    Message(sub, indent + "  ");
  }
}

int Dump(const std::string& path, int n) {
  std::string bytes;
  std::printf("== %s\n", path.c_str());
  if (!modTools::ReadAllBytes(path, bytes)) {
    std::printf("unreadable\n");
    return 1;
  }
  auto message = MailMessage::FromMime(bytes);
  if (!message) {
    std::printf("not parsed\n");
    return 0;
  }
  vt::clsMail mail;
  mail.MailFile = "Mail" + std::to_string(n) + "x.xml";
  vt::MailBundle bundle;
  bundle.AddMessage(*message);
  if (bundle.WriteXmlFile(gDataPath + mail.MailFile) != 1 || !mail.SetMailFields()) {
    std::printf("not stored\n");
    return 1;
  }
  std::printf("list: %s | %s | %s | to %s | html %d | attachments %d\n", Shown(mail.MailSubject).c_str(),
              Shown(mail.MailFromName).c_str(), Shown(mail.MailFromEmail).c_str(), Shown(mail.MailTo()).c_str(),
              static_cast<int>(mail.MailHasHTML), static_cast<int>(mail.MailAttachments));
  MailMessage stored;
  if (stored.ReadXmlFile(gDataPath + mail.MailFile) != 1) {
    std::printf("file not read\n");
    return 1;
  }
  Message(stored, "");
  std::error_code ec;
  std::filesystem::remove(gDataPath + mail.MailFile, ec);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("mail_read_dump." + std::to_string(::getpid()));
  fs::create_directories(folder);
  gDataPath = folder.string() + "/";
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (fs::is_directory(argv[i])) {
      for (const auto& e : fs::recursive_directory_iterator(argv[i]))
        if (e.is_regular_file() && e.path().extension() == ".eml") files.push_back(e.path().string());
    } else {
      files.push_back(argv[i]);
    }
  }
  std::sort(files.begin(), files.end());
  int failed = 0, n = 0;
  for (const std::string& f : files) failed += Dump(f, ++n);
  fs::remove_all(folder);
  return failed == 0 ? 0 : 1;
}

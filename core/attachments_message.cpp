// The attachment helpers that read or change an e-mail object.
#include <cctype>
#include <exception>

#include "base/atomic_write.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "core/attachments.h"
#include "platform/mail/mail_message.h"
#include "records/store_file.h"

namespace modMail {
namespace {

bool IsContentIdChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || u >= 0x80 || std::string_view("!#$%&*+-./=?^_`{|}~@").find(c) != std::string_view::npos;
}

// Positions (0-based) of every "cid:" + id in the html, case ignored, that is not just the
// beginning of a longer content id ("cid:image1" inside "cid:image10").
std::vector<std::size_t> FindReferences(const std::string& html, const std::string& id) {
  std::vector<std::size_t> found;
  const std::string ref = "cid:" + id;
  for (std::size_t p = vt::FindNoCase(html, ref); p != std::string::npos; p = vt::FindNoCase(html, ref, p + 1)) {
    std::size_t after = p + ref.size();
    if (after < html.size() && IsContentIdChar(html[after])) continue;
    found.push_back(p);
  }
  return found;
}

// Positions (0-based) where an attribute value of the html is exactly the address (the
// Content-Location by which a web archive names its pictures, RFC 2557): the address
// stands right after "=" or an opening quote and ends at the closing quote, a blank or ">".
std::vector<std::size_t> FindLocationReferences(const std::string& html, const std::string& location) {
  std::vector<std::size_t> found;
  if (location.empty()) return found;
  for (std::size_t p = html.find(location); p != std::string::npos; p = html.find(location, p + 1)) {
    if (p == 0) continue;
    const char before = html[p - 1];
    const std::size_t after = p + location.size();
    const char next = after < html.size() ? html[after] : '\0';
    bool ok = false;
    if (before == '"' || before == '\'') {
      ok = next == before;
    } else if (before == '=') {
      ok = next == ' ' || next == '>' || next == '\t' || next == '\r' || next == '\n';
    }
    if (ok) found.push_back(p);
  }
  return found;
}

// The picture's extension as it may stand in a file name and an HTML attribute.
std::string PlainExtension(const std::string& fileName) {
  std::string out;
  for (char c : modTools::GetExtension(fileName))
    if (std::isalnum(static_cast<unsigned char>(c))) out += c;
  return out;
}

}  // namespace

std::string GetAttachmentSize(const vt::MailMessage& message, int32_t index) {
  if (index < 0 || index >= message.AttachmentCount()) return "";
  return modTools::FormatThousands(static_cast<int64_t>(message.AttachmentDataAt(index).size()));
}

std::string SaveInlinePictures(vt::clsFiles& pictures, const vt::MailMessage& message) {
  const std::string original = message.HtmlBodyText();
  try {
    std::string html = original;
    const int32_t n = message.RelatedCount();
    for (int32_t i = 0; i < n; ++i) {
      // A picture is named by "cid:" and its content id, or by its Content-Location.
      const std::string id = message.RelatedContentIdAt(i);
      std::vector<std::size_t> refs;
      std::size_t refLength = 0;
      if (!id.empty()) {  // "cid:" alone would match every reference
        refs = FindReferences(html, id);
        refLength = 4 + id.size();
      }
      const std::string location = vt::TrimWhite(message.RelatedContentLocationAt(i));
      if (refs.empty() && !location.empty() && location.find('"') == std::string::npos) {
        refs = FindLocationReferences(html, location);
        refLength = location.size();
      }
      if (refs.empty()) continue;
      const std::string fileName = modTools::SafeFileName(message.RelatedFileNameAt(i));
      const std::string target = gDataPath + "Attachments/Content" + modApplication::NewKey() + "." +
                                 PlainExtension(fileName);
      modTools::DeleteFileLiteral(target);
      if (!modTools::AtomicWriteFile(target, message.RelatedDataAt(i))) return original;
      for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        const bool quoted = *it > 0 && (html[*it - 1] == '"' || html[*it - 1] == '\'');
        html.replace(*it, refLength, quoted ? target : "\"" + target + "\"");
      }
      auto file = std::make_shared<vt::clsFile>();
      file->filePath = target;
      file->filename = modTools::GetFileName(target);
      pictures.Add(file);
    }
    return html;
  } catch (const std::exception&) {
    return original;
  }
}

void SaveAttachedMessages(vt::MailMessage& message) {
  try {
    const int32_t n = message.AttachedMessageCount();
    for (int32_t i = 0; i < n; ++i) {
      const std::string path = gDataPath + "Temp/Message" + modTools::NewShortName() + ".eml";
      modTools::DeleteFileLiteral(path);
      const vt::MailMessage attached = message.AttachedMessageAt(i);
      if (attached.SaveEmlFile(path) != 1) break;
      const int added = message.AttachFile(path);
      modTools::DeleteFileLiteral(path);
      if (added != 1) break;
    }
  } catch (const std::exception&) {
  }
}

}  // namespace modMail

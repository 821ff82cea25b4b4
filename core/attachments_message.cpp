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
#include "platform/mail/part_references.h"
#include "records/store_file.h"

namespace modMail {
namespace {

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
  // The size of the held bytes, without a copy of them (an attachment may be large).
  return modTools::FormatThousands(
      static_cast<int64_t>(message.Attachments()[static_cast<std::size_t>(index)].Bytes().size()));
}

std::string SaveInlinePictures(vt::clsFiles& pictures, const vt::MailMessage& message) {
  const std::string original = message.HtmlBodyText();
  try {
    std::string html = original;
    const int32_t n = message.RelatedCount();
    for (int32_t i = 0; i < n; ++i) {
      // A picture is named by "cid:" and its content id, or by its Content-Location.
      const std::string id = message.RelatedContentIdAt(i);
      std::vector<std::size_t> refs = vt::ContentIdReferences(html, id);
      std::size_t refLength = 4 + id.size();
      if (refs.empty()) {
        const std::string location = vt::TrimWhite(message.RelatedContentLocationAt(i));
        refs = vt::ContentLocationReferences(html, location);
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

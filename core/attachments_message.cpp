// The attachment helpers that read or change an e-mail object.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <vector>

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

// Writes a related part as "Attachments/Content<key>.<ext>" under a name that no file holds
// (any thread: the name is drawn without the stores and the file never replaces another);
// its path, "" when it could not be written.
std::string WriteContentFile(const std::string& extension, std::string_view bytes) {
  constexpr int kTries = 16;  // a taken name is rare: 2.1e13 keys
  for (int i = 0; i < kTries; ++i) {
    const std::string target = gDataPath + "Attachments/Content" + modApplication::NewFileKey() + "." + extension;
    if (modTools::AtomicWriteFile(target, bytes, true)) return target;
    if (::access(target.c_str(), F_OK) != 0) return "";  // not a taken name: the write failed
  }
  return "";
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
    // The references are found in the page as it came, in one pass, and the page is written
    // anew once with all of them replaced: a page that names its pictures thousands of times
    // is neither read again for each picture nor moved for each reference. A place that a
    // part before took stays that part's.
    const vt::ContentIdIndex ids(original);
    struct Edit {
      std::size_t at = 0, length = 0;
      std::string target;
    };
    std::vector<Edit> edits;
    std::map<std::size_t, std::size_t> taken;  // the references rewritten: start -> end
    auto free = [&](std::size_t at, std::size_t length) {
      auto next = taken.lower_bound(at);
      if (next != taken.end() && next->first < at + length) return false;
      return next == taken.begin() || std::prev(next)->second <= at;
    };
    auto unclaimed = [&](std::vector<std::size_t> refs, std::size_t length) {
      refs.erase(std::remove_if(refs.begin(), refs.end(), [&](std::size_t at) { return !free(at, length); }),
                 refs.end());
      return refs;
    };
    const int32_t n = message.RelatedCount();
    for (int32_t i = 0; i < n; ++i) {
      // A picture is named by "cid:" and its content id, or by its Content-Location.
      const std::string id = message.RelatedContentIdAt(i);
      std::size_t refLength = 4 + id.size();
      std::vector<std::size_t> refs = unclaimed(ids.References(id), refLength);
      if (refs.empty()) {
        const std::string location = vt::TrimWhite(message.RelatedContentLocationAt(i));
        refLength = location.size();
        refs = unclaimed(vt::ContentLocationReferences(original, location), refLength);
      }
      if (refs.empty()) continue;
      const std::string fileName = modTools::SafeFileName(message.RelatedFileNameAt(i));
      const std::string target = WriteContentFile(PlainExtension(fileName), message.RelatedDataAt(i));
      if (target.empty()) return original;
      for (std::size_t at : refs) {
        taken.emplace(at, at + refLength);
        edits.push_back({at, refLength, target});
      }
      auto file = std::make_shared<vt::clsFile>();
      file->filePath = target;
      file->filename = modTools::GetFileName(target);
      pictures.Add(file);
    }
    if (edits.empty()) return original;
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    std::string html;
    html.reserve(original.size() + original.size() / 4);
    std::size_t copied = 0;
    for (const Edit& e : edits) {
      html.append(original, copied, e.at - copied);
      const bool quoted = e.at > 0 && (original[e.at - 1] == '"' || original[e.at - 1] == '\'');
      if (quoted)
        html.append(e.target);
      else
        html.append("\"").append(e.target).append("\"");
      copied = e.at + e.length;
    }
    html.append(original, copied, std::string::npos);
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

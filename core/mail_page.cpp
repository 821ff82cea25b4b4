/*
 * Decides per mail what its page may load or link to and which signer to name. The picture list is
 * built first and then handed to the test that the HTML cleaner calls for each source.
 */
#include "core/mail_page.h"

#include <algorithm>

#include "base/text.h"
#include "core/html_safety.h"
#include "platform/mail/mail_message.h"
#include "records/globals.h"
#include "records/mail.h"
#include "records/record_text.h"

namespace modApplication {

int16_t MailLinksBlocked(const vt::clsMail& mail) {
  if (gContacts.FindEmailIndexForAccount(mail.MailFromEmail, mail.MailAccount) != -1) return 0;
  std::shared_ptr<vt::clsFolder> folder = gFolders.Item(mail.MailFolder);
  // An unknown folder blocks links, just like one that does not allow them.
  return folder && folder->FolderAllowLinks == 1 ? 0 : 1;
}

std::vector<std::string> MailPictureFiles(const vt::clsMail& mail) {
  std::vector<std::string> out;
  for (const auto& f : mail.MailPictures.All()) {
    if (!f) continue;
    std::string path = vt::AttachmentHere(f->filePath);
    if (vt::IsOwnAttachmentPath(path) && vt::IsOwnAttachmentFile(path)) out.push_back(std::move(path));
  }
  return out;
}

std::function<bool(std::string_view src)> PicturesShown(std::vector<std::string> files) {
  return [files = std::move(files)](std::string_view src) {
    const std::string_view file = vt::StartsWithNoCase(src, "file://") ? src.substr(7) : src;
    return std::find(files.begin(), files.end(), file) != files.end();
  };
}

std::string SignedOnBehalfBy(const vt::clsMail& mail, const vt::MailMessage& message) {
  // Both flags must be 1, so an invalid signature never names a signer.
  if (mail.MailSigned != 1 || mail.MailSignedValid != 1) return "";
  std::string signer = vt::TrimWhite(message.HeaderValue(vt::kSignerAddressField));
  if (signer.empty() || vt::EqualsNoCase(signer, mail.MailFromEmail.str())) return "";
  return signer;
}

std::string SignedOnBehalfText(const std::string& signer, const std::string& sender) {
  return "Signed by " + signer + " on behalf of " + sender;
}

}  // namespace modApplication

#include "core/mail_page.h"

#include "core/html_safety.h"
#include "records/globals.h"
#include "records/mail.h"

namespace modApplication {

int16_t MailLinksBlocked(const vt::clsMail& mail) {
  if (gContacts.FindEmailIndexForAccount(mail.MailFromEmail, mail.MailAccount) != -1) return 0;
  std::shared_ptr<vt::clsFolder> folder = gFolders.Item(mail.MailFolder);
  return folder && folder->FolderAllowLinks == 1 ? 0 : 1;
}

std::vector<std::string> MailPictureFiles(const vt::clsMail& mail) {
  std::vector<std::string> out;
  for (const auto& f : mail.MailPictures.All())
    if (f && vt::IsOwnAttachmentPath(f->filePath)) out.push_back(f->filePath);
  return out;
}

}  // namespace modApplication

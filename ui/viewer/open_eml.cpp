#include "ui/viewer/open_eml.h"

#include <memory>

#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "core/attachments.h"
#include "models/main_window.h"
#include "platform/mail/mailman.h"
#include "records/globals.h"
#include "ui/viewer/frm_mail.h"

namespace vt::ui {

frmMail* DoOpenEML(const std::string& path) {
  MailMan2 mailman;
  std::optional<MailMessage> message = mailman.LoadEmlFile(path);
  if (!message) return nullptr;
  const std::string name = "TempXML" + modTools::NewShortName() + ".xml";
  const std::string file = gDataPath + name;
  modTools::DeleteFileLiteral(file);
  if (message->WriteXmlFile(file) != 1) return nullptr;
  auto mail = std::make_shared<clsMail>();
  mail->MailFile = name;
  mail->MailAccount = vt::frmMain().folderTree.SelectedAccount();
  mail->SetMailFields();
  bool rewrite = false;
  if (message->AttachedMessageCount() > 0) {
    modMail::SaveAttachedMessages(*message);
    rewrite = true;
  }
  if (!message->HtmlBodyText().empty() && message->RelatedCount() > 0) {
    message->ReplaceHtmlBody(modMail::SaveInlinePictures(mail->MailPictures, *message));
    rewrite = true;
  }
  if (rewrite && message->WriteXmlFile(file) != 1) {
    modTools::DeleteFileLiteral(file);
    mail->DeletePictures();
    return nullptr;
  }
  mail->MailDateReceived = Now();
  frmMail* window = OpenMailWindow(mail, 1);
  if (!window) {
    modTools::DeleteFileLiteral(file);
    mail->DeletePictures();
  }
  return window;
}

}  // namespace vt::ui

// Mailto links and message files handed over by a second start of the client (the desktop
// starts it with the link or the file as its argument): Temp/openeml.dat opens the message
// file, Temp/Mailto.dat a new letter of the default mailbox. Each file is deleted as soon
// as it was read.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <filesystem>

#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "core/handover.h"
#include "core/mailto.h"
#include "core/stationery.h"
#include "platform/shell/dialogs.h"
#include "records/account.h"
#include "records/globals.h"
#include "records/letter.h"
#include "ui/frame/frm_main.h"

namespace vt::ui {

namespace {

// Reads and deletes a hand-over file; "" when there is none.
bool TakeHandOver(const std::string& path, std::string& text) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return false;
  std::string bytes;
  modTools::ReadAllBytes(path, bytes);
  modTools::DeleteFileLiteral(path);
  text = TrimWhite(bytes);
  return true;
}

}  // namespace

void frmMain::tmrMailtoTimer() {
  if (gReady != 1) return;
  tmrMailto_.stop();
  std::string text;
  // The message file first.
  if (TakeHandOver(gDataPath + kEmlHandOver, text)) {
    const std::string path = HandedOverEmlPath(text);
    if (!path.empty() && openEmlFile) openEmlFile(path);
  }
  if (TakeHandOver(gDataPath + kMailtoHandOver, text) && !text.empty()) {
    const MailtoLink link = ParseMailto(text);
    if (!link.address.empty()) {
      const std::string account = gAccounts.FindDefaultAccount();
      auto mailbox = account.empty() ? nullptr : gAccounts.Item(account);
      if (!mailbox) {
        dialogs().MsgBox(
            "No default mailbox could be found to open the email. Please select a default mailbox and try again.",
            MsgButtons::OK, MsgIcon::Exclamation, "No Default Mailbox");
      } else {
        auto letter = std::make_shared<clsLetter>();
        letter->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
        letter->LetterAccount = account;
        letter->LetterTo = link.address;
        letter->LetterSubject = link.subject;
        letter->LetterBodyText = link.body;
        letter->LetterSigned = ContactSetSigned(account, letter->LetterTo);
        letter->LetterBodyHTML = SetHTMLBody(account);
        letter->LetterReceipt = mailbox->AccountRequestReceipts;
        QWidget* window = openLetterWidget ? openLetterWidget(letter) : nullptr;
        if (window) {
          // Above every other window, in the middle of the screen.
          window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
          const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
          if (screen) {
            const QRect area = screen->geometry();
            window->move(area.center().x() - window->width() / 2, area.center().y() - window->height() / 2);
          }
          window->show();
          window->raise();
          window->activateWindow();
        }
      }
    }
  }
  tmrMailto_.start();
}

}  // namespace vt::ui

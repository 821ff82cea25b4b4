#include "ui/composer/responses.h"

#include <QTextEdit>
#include <QWidget>
#include <optional>

#include "base/file_system.h"
#include "base/globals.h"
#include "core/mail_page.h"
#include "models/main_window.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"
#include "ui/composer/frm_letter.h"
#include "ui/dialogs/work_progress.h"

namespace vt::ui {

namespace {

void ErrorBox(const std::string& text) { dialogs().MsgBox(text, MsgButtons::OK, MsgIcon::Critical, "Error"); }

// Reply and Reply All write " ) " after the number, Forward and Resend To ") - ".
std::string ErrorText(Response kind, int32_t number, const std::string& description) {
  const bool reply = kind == Response::Reply || kind == Response::ReplyAll;
  return "Error (" + std::to_string(number) + (reply ? " ) " : ") - ") + description;
}

// Opens the built letter; when no window could be shown its attachment copies go again.
frmLetter* Open(const std::shared_ptr<clsLetter>& letter) {
  frmLetter* w = OpenLetterWindow(letter);
  if (!w) letter->DeleteAttachments();
  return w;
}

void OutboxRespond(Response kind, const std::string& address) {
  MainWindow& main = vt::frmMain();
  const controls::ListItem* row = main.messageList.rows.Item(main.messageList.rows.FirstSelected());
  if (!row) return;
  const std::string tag = row->Tag, key = row->Key;
  RowSource source = FindRowSource(kind, tag, key);
  RowResponse built;
  built.outcome = source.outcome;
  if (source.outcome == RowResponse::Built) {
    // The message file read and, for Forward and Resend To, its attachments copied into the
    // attachment store (as large as a letter carries) run away from the window's thread.
    // The work owns what it touches: one stopped while stuck in a read ends on its own.
    auto* owner = dynamic_cast<QWidget*>(&main);
    std::optional<LoadedRowSource> loaded = RunAwayFromWindow<LoadedRowSource>(
        owner, "Reading...", "Reading the message and copying its attachments...",
        [kind, file = source.file](WorkProgress& p) { return LoadRowSource(kind, file, &p); }, DropCopies);
    if (!loaded) return;
    built = FinishRowResponse(kind, source, *loaded, address);
  }
  switch (built.outcome) {
    case RowResponse::Nothing: return;
    case RowResponse::MissingFile: ErrorBox("Error - The XML file for this email is missing!"); return;
    case RowResponse::Failed:
      // The main window's Reply ends silently.
      if (kind != Response::Reply) ErrorBox(ErrorText(kind, built.errorNumber, built.error));
      return;
    case RowResponse::Built: break;
  }
  frmLetter* w = Open(built.letter);
  if (!w) {
    if (kind != Response::Reply)
      ErrorBox(ErrorText(kind, kResponseFileAccess, "The letter window could not be opened"));
    return;
  }
  if (kind == Response::Forward && !address.empty()) w->txtTo()->setPlainText(QString::fromStdString(address));
  if (!built.mail) return;
  MarkResponse(*built.mail, kind);
  const int32_t position = main.messageList.rows.IndexOf(built.mail->MailFile);
  if (controls::ListItem* r = main.messageList.rows.Item(position)) {
    main.messageList.StyleMailRow(*r, *built.mail);
    main.messageList.rows.Touch(position);
  }
}

std::vector<std::pair<std::string, std::string>> SelectedRows(const controls::ListView& list) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int32_t i = 1; i <= list.count(); ++i) {
    if (!list.IsSelected(i)) continue;
    const controls::ListItem* r = list.Item(i);
    rows.emplace_back(r->Tag, r->Key);
  }
  return rows;
}

}  // namespace

void OutboxReply() { OutboxRespond(Response::Reply, ""); }
void OutboxReplyAll() { OutboxRespond(Response::ReplyAll, ""); }
void OutboxForward(const std::string& address) { OutboxRespond(Response::Forward, address); }
void OutboxResendTo(const std::string& address) { OutboxRespond(Response::ResendTo, address); }

frmLetter* RespondToMessage(Response kind, const std::shared_ptr<clsMail>& mail, const MailMessage& message) {
  if (!mail || kind == Response::ResendTo) return nullptr;
  MailMessage copy = message;
  ResponseSource source;
  source.accountKey = mail->MailAccount;
  source.folderKey = mail->MailFolder;
  source.message = &copy;
  source.ownFiles = modApplication::MailPictureFiles(*mail);
  // A Forward's attachment copies (as large as a letter carries) are made away from the
  // window's thread, from a copy of the message (its bytes shared, read only).
  std::vector<std::pair<std::string, std::string>> copies;
  if (kind == Response::Forward) {
    struct Copied {
      bool ok = false;
      std::vector<std::pair<std::string, std::string>> made;
      std::string error;
    };
    std::optional<Copied> copied = RunAwayFromWindow<Copied>(nullptr, "Copying...",
                                                             "Copying the message's attachments...",
                                                             [copy](WorkProgress& p) {
                                                               Copied c;
                                                               // Placed only through the window's gate: a stopped copy
                                                               // leaves nothing to drop.
                                                               c.ok = CopyAttachmentFiles(copy, c.made, c.error, &p);
                                                               return c;
                                                             });
    if (!copied) return nullptr;
    if (!copied->ok) {
      ErrorBox(ErrorText(kind, kResponseFileAccess, copied->error));
      return nullptr;
    }
    copies = std::move(copied->made);
    source.copied = &copies;
  }
  BuiltResponse built = BuildResponse(kind, ResponseOrigin::MessageWindow, source);
  if (!built.letter) {
    for (const auto& c : copies) modTools::DeleteFileLiteral(c.first);
    // Reply All of a message whose mailbox is gone does nothing and says nothing.
    if (built.errorNumber) ErrorBox(ErrorText(kind, built.errorNumber, built.error));
    return nullptr;
  }
  frmLetter* w = Open(built.letter);
  if (!w) {
    ErrorBox(ErrorText(kind, kResponseFileAccess, "The letter window could not be opened"));
    return nullptr;
  }
  MarkResponse(*mail, kind);
  return w;
}

std::vector<frmLetter*> SendEmailToRows(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<frmLetter*> opened;
  for (const auto& [tag, key] : rows) {
    // A row whose contact or group is gone, or has no mailbox, opens nothing.
    std::shared_ptr<clsLetter> letter = BuildContactLetter(tag, key);
    if (!letter) continue;
    if (frmLetter* w = OpenLetterWindow(letter)) opened.push_back(w);
  }
  return opened;
}

std::vector<frmLetter*> ContactsSendEmail() { return SendEmailToRows(SelectedRows(vt::frmMain().contactList.rows)); }
std::vector<frmLetter*> FavoritesSendEmail() { return SendEmailToRows(SelectedRows(vt::frmMain().favoriteList.rows)); }

}  // namespace vt::ui

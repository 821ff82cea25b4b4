/*
 * Shows the quarantine log in a list and lets the user inspect, delete, clear or release what it
 * holds. The rows are built once, when the window is constructed. Each carries the quarantined
 * file's name as its key and the mailbox key as its Tag, and the handlers use these to reach the
 * log entry and the file. Deleting and clearing change gSpamLogs and the list together, while a
 * timer keeps the status line and the buttons in step with both. ReleaseQuarantined does not
 * depend on the window: it reports by text, and the row leaves only when that text is empty.
 */
#include "ui/dialogs/frm_spam_log.h"

#include <QLabel>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTimer>

#include "base/file_names.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "base/version.h"
#include "core/attachments.h"
#include "core/help.h"
#include "core/html_text.h"
#include "pipeline/autoletters.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/plain_text.h"
#include "platform/widgets/twips.h"
#include "records/globals.h"

namespace vt::ui {

namespace {

// The first n characters of a UTF-8 text (a character is never split); the character count.
size_t CountChars(const std::string& s) {
  // In UTF-8 each byte after the first of a character has the form 10xxxxxx, so counting the other
  // bytes counts characters: "é" is two bytes, C3 A9, and adds 1.
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}
// Cuts just before the first byte of character n + 1; a text of n characters or fewer comes back
// whole. For "aéb" and n = 2 the cut falls at byte 3, which keeps both bytes of "é".
std::string LeftChars(const std::string& s, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == n) return s.substr(0, i);
      ++chars;
    }
  }
  return s;
}

widgets::PictureButton* Button(const char* name, const char* caption, const char* tip, QWidget* parent) {
  auto* b = new widgets::PictureButton(caption, parent);
  b->setObjectName(name);
  if (tip) b->setToolTip(tip);  // own tip: the callers' literals
  return b;
}

}  // namespace

// An empty list has no bottom row to give a date, so it gets its own sentence. Otherwise rows
// picks "email" or "emails" and entries gives the number.
std::string SpamLogStatusText(int32_t entries, int32_t rows, const std::string& oldestDate) {
  if (rows <= 0) return "The quarantine is empty";
  return "Showing last " + modText::AddThousands(std::to_string(entries)) + (rows > 1 ? " emails" : " email") +
         " rejected since " + oldestDate;
}

// The steps run so that the log entry goes last: the new file is written, then the record is
// added, and only then is the quarantined message removed. Every earlier return leaves the entry
// in place for another try.
std::string ReleaseQuarantined(const std::string& xmlFile, const std::string& accountKey) {
  const std::string safe = modTools::SafeFileName(xmlFile);
  // The name is joined to the data folder, so one that SafeFileName would change is refused rather
  // than corrected, as is an empty one.
  if (xmlFile.empty() || safe != xmlFile || modTools::FileExists(gDataPath + xmlFile) != 1)
    return "The associated file could not be found.";
  MailMessage message;
  if (message.ReadXmlFile(gDataPath + xmlFile) != 1) return "The quarantined message could not be read.";
  const std::string subject = message.SubjectText();
  // The limit is in characters, not bytes: a subject of 300 becomes its first 252 plus three dots,
  // 255 in all, while one of exactly 255 stays as it is.
  if (CountChars(subject) > 255) message.SetSubjectText(LeftChars(subject, 252) + "...");

  auto mail = std::make_shared<clsMail>();
  // The released copy needs a file name of its own, because removing the log entry below also
  // removes the quarantined file.
  mail->MailFile = "Mail" + modApplication::NewKey() + ".xml";
  mail->MailDateReceived = Now();
  // The mailbox of the entry may no longer exist; an empty or unknown key falls back to the
  // default account.
  mail->MailAccount = !accountKey.empty() && gAccounts.FindIndex(accountKey) >= 1 ? accountKey
                                                                                  : gAccounts.FindDefaultAccount();
  mail->MailFolder = mail->MailAccount;
  if (message.AttachedMessageCount() > 0) modMail::SaveAttachedMessages(message);
  // The body is replaced before WriteXmlFile so that the stored file has the new one. The pictures
  // saved here are recorded in MailPictures, which is what lets a failed write take them back.
  if (!message.HtmlBodyText().empty())
    message.ReplaceHtmlBody(modMail::SaveInlinePictures(mail->MailPictures, message));
  if (message.WriteXmlFile(gDataPath + mail->MailFile) != 1) {
    // The pictures are already saved by now and the write may have left part of a file, so both
    // are removed before giving up.
    mail->DeletePictures();
    modTools::DeleteFileLiteral(gDataPath + mail->MailFile);
    return "The released message could not be written.";
  }
  mail->SetMailFieldsFrom(message);
  // A read receipt is still owed, except to a message that is itself automatic.
  if (!mail->MailReceiptName().empty() && !IsAutomaticMessage(message)) mail->MailReceipt = 1;
  if (!gMails.Add(mail)) return "The released message could not be stored.";

  // The mail is stored at this point. What follows concerns only the contact and no longer affects
  // the result, which is "" either way.
  gSpamLogs.Remove(xmlFile);
  // The sender becomes a contact of the mailbox once: a later release from the same
  // address finds it.
  if (gContacts.FindEmailIndexForAccount(mail->MailFromEmail, mail->MailAccount) != -1) return "";
  auto contact = std::make_shared<clsContact>();
  // A sender without a display name is listed under the address.
  contact->SetContactName(mail->MailFromName.empty() ? mail->MailFromEmail.str() : mail->MailFromName.str());
  contact->SetContactEmail(mail->MailFromEmail.str());
  contact->SetContactKey(modApplication::NewKey());
  contact->ContactAccountKey = mail->MailAccount;
  contact->ContactFolder = mail->MailFolder;
  // Both sides are lowered, so the product name counts in whatever case and wherever it stands in
  // the mailer text.
  if (ToLowerAscii(mail->MailMailerUsed()).find(ToLowerAscii(kProductName)) != std::string::npos)
    contact->ContactZovazod = 1;
  gContacts.Add(contact);
  return "";
}

frmSpamLog::frmSpamLog(QWidget* owner) : QDialog(owner) {
  setObjectName("frmSpamLog");
  setWindowTitle("Quarantine");
  setWindowFlags(Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  QFont f("Microsoft Sans Serif");
  f.setPointSizeF(8.25);
  setFont(f);
  for (const char* k : {"caution", "error", "mail"}) images_.Add(k);
  // The key "virus" is drawn with the picture "banned"; AddRow chooses between this key and
  // "mail".
  images_.Add("virus", "banned");
  ListView1.ColumnHeaders = {{"Date", 2000, "date", "", 0},
                             {"From", 1800, "from", "", 0},
                             {"To", 1800, "to", "", 0},
                             {"Subject", 1800, "subject", "", 0},
                             {"Reason for rejection", 1800, "reason", "", 0}};
  // The view keeps working on ListView1 and images_, which are members and would be destroyed
  // before Qt deletes the child widgets. The destructor therefore deletes the view itself.
  view_ = new widgets::ListViewWidget(&ListView1, &images_, this);
  view_->setObjectName("ListView1");
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  cmdAddMail_ = Button("cmdAddMail", "Not Spam", "Add the selected mail and sender to your inbox", this);
  cmdAddMail_->SetPicture("mail");
  cmdOpenXML_ = Button("cmdOpenXML", "View As XML", "View the selected mail in XML format", this);
  cmdDelete_ = Button("cmdDelete", "Delete", "Permanently delete the selected mail", this);
  cmdDelete_->SetPicture("delete");
  cmdClear_ = Button("cmdClear", "Clear Log", "Permanently delete all quarantined mails", this);
  cmdClear_->SetPicture("emptytrash");
  cmdHelp_ = Button("cmdHelp", "Help", nullptr, this);
  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName("StatusBar1");
  statusBar_->setSizeGripEnabled(false);
  status_ = widgets::PlainLabel(new QLabel(statusBar_));
  status_->setObjectName("text");
  statusBar_->addWidget(status_, 1);
  connect(view_, &widgets::ListViewWidget::ItemDoubleClick, this, [this](int) { ListView1_DblClick(); });
  connect(cmdAddMail_, &QPushButton::clicked, this, [this] { cmdAddMail_Click(); });
  connect(cmdOpenXML_, &QPushButton::clicked, this, [this] { cmdOpenXML_Click(); });
  connect(cmdDelete_, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
  connect(cmdClear_, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
  connect(cmdHelp_, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
  tmrUpdate_ = new QTimer(this);
  connect(tmrUpdate_, &QTimer::timeout, this, [this] { tmrUpdate_Timer(); });
  tmrUpdate_->start(250);

  // Load: the log holds its entries oldest first; each goes on top, so the newest ends there.
  view_->BeginUpdate();
  for (int32_t i = 1; i <= gSpamLogs.count(); ++i) AddRow(i);
  view_->EndUpdate();
  view_->SyncColumns();
  resize(twips(9570), twips(5235));
  ArrangeControls();
  // Called directly so that the status and the buttons are right at once, not only after the first
  // 250 ms tick.
  tmrUpdate_Timer();
}

// The view goes before the list it shows.
frmSpamLog::~frmSpamLog() { delete view_; }

void frmSpamLog::AddRow(int32_t index) {
  auto e = gSpamLogs.Item(index);
  if (!e) return;
  controls::ListItem* row = ListView1.Add(e->SpamXMLFile, e->SpamDate, 1);
  if (!row) return;  // a file named twice keeps its first (newest) row
  // The addresses and the subject came with the mail: they show without the marks that
  // steer the direction of text.
  row->SubItems = {DropDirectionMarks(e->SpamFrom), DropDirectionMarks(e->SpamTo), DropDirectionMarks(e->SpamSubject),
                   e->SpamReason};
  // The mailbox key travels with the row: cmdAddMail_Click hands it to ReleaseQuarantined, and
  // cmdOpenXML_Click opens nothing without it.
  row->Tag = e->SpamAccount;
  row->SmallIcon = e->SpamLevel == 2 ? "virus" : "mail";
  row->Selected = false;
}

// Rows count from 1; the handlers take anything below 1 as no selection.
int32_t frmSpamLog::SelectedRow() const { return ListView1.FirstSelected(); }

void frmSpamLog::tmrUpdate_Timer() {
  const int32_t rows = ListView1.count();
  // The newest row is on top, so the last one has the oldest date.
  const std::string d = rows > 0 ? ListView1.Item(rows)->Text : "";
  const QString text = QString::fromStdString(SpamLogStatusText(gSpamLogs.count(), rows, d));
  if (status_->text() != text) status_->setText(text);
  // The buttons depend on there being rows, not on a selection, so their handlers must check
  // SelectedRow themselves.
  for (auto* b : {cmdAddMail_, cmdClear_, cmdDelete_, cmdOpenXML_}) b->setEnabled(rows > 0);
}

void frmSpamLog::ListView1_DblClick() {
  const int32_t p = SelectedRow();
  if (p < 1) return;
  const controls::ListItem* r = ListView1.Item(p);
  dialogs().MsgBox("Date: " + r->ColumnText(1) + "\r\n\r\nFrom: " + r->ColumnText(2) +
                       "\r\n\r\nTo: " + r->ColumnText(3) + "\r\n\r\nSubject: " + r->ColumnText(4) +
                       "\r\n\r\nReason: " + r->ColumnText(5),
                   MsgButtons::OK, MsgIcon::Information, "Spam Details");
}

void frmSpamLog::cmdOpenXML_Click() {
  const int32_t p = SelectedRow();
  if (p < 1) return;
  const controls::ListItem* r = ListView1.Item(p);
  if (!r->Tag.empty() && modTools::SafeFileName(r->Key) == r->Key && modTools::FileExists(gDataPath + r->Key) == 1) {
    (void)shell().OpenFile(gDataPath + r->Key);
    return;
  }
  dialogs().MsgBox("The associated file could not be found.", MsgButtons::OK, MsgIcon::Exclamation, "File Not Found");
}

void frmSpamLog::cmdDelete_Click() {
  const int32_t p = SelectedRow();
  if (p < 1) return;
  const std::string key = ListView1.Item(p)->Key;
  // The entry is removed by key, since positions differ: the log runs oldest first, the list
  // newest first.
  gSpamLogs.Remove(key);
  ListView1.Remove(p);
  view_->setFocus();
  tmrUpdate_Timer();
}

void frmSpamLog::cmdClear_Click() {
  view_->BeginUpdate();
  {
    // The rows stay in their places until the end and then leave together, in one pass.
    controls::RemovalHold held(ListView1);
    // The loop can count upwards only because the hold keeps count and positions fixed. Without
    // it, removing row 1 of three would move row 2 into its place while i went on to 2, and that
    // row would be skipped.
    for (int32_t i = 1; i <= ListView1.count(); ++i) {
      gSpamLogs.Remove(ListView1.Item(i)->Key);
      ListView1.Remove(i);
    }
  }
  view_->EndUpdate();
  view_->setFocus();
  tmrUpdate_Timer();
}

void frmSpamLog::cmdAddMail_Click() {
  const int32_t p = SelectedRow();
  if (p < 1) return;
  const std::string key = ListView1.Item(p)->Key;
  const std::string why = ReleaseQuarantined(key, ListView1.Item(p)->Tag);
  // The text is compared as a whole, so it must stay identical to the one ReleaseQuarantined
  // returns.
  if (why == "The associated file could not be found.") {
    dialogs().MsgBox(why, MsgButtons::OK, MsgIcon::Exclamation, "File Not Found");
    return;
  }
  if (!why.empty()) return;  // stopped: the entry stays for another try
  ListView1.RemoveKey(key);
  tmrUpdate_Timer();
}

void frmSpamLog::cmdHelp_Click() { modTools::ShowHelpTopic("security-log.htm"); }

void frmSpamLog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  ArrangeControls();
}

void frmSpamLog::ArrangeControls() {
  if (isMinimized()) return;
  // The minimum size is imposed here, except on a maximised window, which keeps the size it was
  // given.
  if (!isMaximized()) {
    const int w = std::max(width(), twips(9500)), h = std::max(height(), twips(3000));
    if (w != width() || h != height()) {
      resize(w, h);
      return;  // the resize lays out again
    }
  }
  const int cw = width(), ch = height();
  const int sb = statusBar_->sizeHint().height();
  statusBar_->setGeometry(0, ch - sb, cw, sb);
  const int bw = twips(1815), bh = twips(375), gap = twips(75);
  const int top = ch - sb - gap - bh;
  // The buttons are placed from the right edge inwards, each 1890 twips further left. The fourth
  // starts 7560 from the right and Help ends 1140 from the left, so they fit in the minimum width
  // of 9500.
  int left = cw - gap - bw;
  for (auto* b : {cmdClear_, cmdDelete_, cmdOpenXML_, cmdAddMail_}) {
    b->setGeometry(left, top, bw, bh);
    left -= gap + bw;
  }
  cmdHelp_->setGeometry(gap, top, twips(1065), bh);
  view_->setGeometry(gap, gap, cw - 2 * gap, std::max(0, top - 2 * gap));
  // The four text columns share what "Date" leaves (in twips).
  const int listTw = pixelsToTwips(cw - 2 * gap);
  // At a window width of 9570 twips the list has 9420; less 500 and the 2000 of "Date" that leaves
  // 6920, or 1730 for each column. No column gets less than 600.
  const int each = std::max(600, (listTw - 500 - ListView1.ColumnHeaders[0].Width) / 4);
  for (size_t i = 1; i < ListView1.ColumnHeaders.size(); ++i) ListView1.ColumnHeaders[i].Width = each;
  view_->SyncColumns();
}

void ShowQuarantine(QWidget* owner) {
  // The window lives only for this call, so each opening builds its rows afresh from the log.
  frmSpamLog window(owner);
  window.exec();
}

}  // namespace vt::ui

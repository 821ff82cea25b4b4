/*
 * Lists the messages waiting on an account's server and lets the user view, download or delete
 * them there. Opening the window sets the account's polling to 0 and parks the old value on disk;
 * closing puts it back, and RestoreParkedPolling does so after a run that ended without closing.
 * Listing works on a separate session away from the window's thread, while the other commands use
 * the window's own server_. Each row's key is the message's UIDL, which ties a selection to the
 * server. Downloading and deleting end with a fresh listing.
 */
#include "ui/dialogs/frm_mailbox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <optional>

#include "base/atomic_write.h"
#include "base/dates.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "core/document.h"
#include "core/ready_hold.h"
#include "models/main_window.h"
#include "pipeline/distribute.h"
#include "pipeline/intake.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/busy_pointer.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "records/globals.h"
#include "ui/dialogs/work_progress.h"
#include "ui/hooks/window_hooks.h"

namespace vt::ui {

namespace {

// The parked polling flag, kept on disk while the window is open: "<key> <poll>".
std::string ParkFile() { return gDataPath + "Temp/ServerMailboxPoll.dat"; }

// Carries everything the listing produced back to the window by value, so the two threads share no
// list or error text.
struct Listed {
  ServerMailbox::Listing listing = ServerMailbox::Listing::Failed;
  std::vector<ServerMessage> messages;
  std::string error;
};

// The listing on a session of its own (the work may outlive the window), the bar counting
// the headers, ended at once when asked to stop.
Listed ListAway(const clsAccount& account, WorkProgress& progress) {
  ServerMailbox server;
  server.Configure(account);
  Listed listed;
  // The first callback publishes the counts for the progress bar; the second is asked whether to
  // give up, and reads the flag the Stop button or an exit sets.
  listed.listing = server.List(
      listed.messages,
      [&progress](int32_t i, int32_t n) {
        progress.total = n;
        progress.done = i;
      },
      [&progress] { return progress.stop.load(); });
  listed.error = server.LastError();
  return listed;
}

}  // namespace

frmMailbox::frmMailbox(QWidget* owner, QAction* menuItem) : QWidget(owner, Qt::Window), menuItem_(menuItem) {
  setObjectName("frmMailbox");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle("Mailbox");
  QFont f("Microsoft Sans Serif");
  f.setPointSizeF(8.25);
  setFont(f);
  images_.Add("mail");
  ListView1.ColumnHeaders = {{"Subject", 2500, "", "", 0},
                             {"From", 1440, "", "", 0},
                             {"Date", 1000, "", "", 0},
                             {"Time", 1000, "", "", 0}};
  view_ = new widgets::ListViewWidget(&ListView1, &images_, this);
  view_->setObjectName("ListView1");
  // Several rows can be selected at once; the commands work on all of them.
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto button = [this](const char* name, const char* caption, const char* picture) {
    auto* b = new widgets::PictureButton(caption, this);
    b->setObjectName(name);
    b->SetPicture(picture);
    return b;
  };
  // Object names and captions differ: cmdDownload is the "View" button and opens messages without
  // storing them, while cmdFetch is "Download" and moves them into the local store.
  cmdRefresh_ = button("cmdRefresh", "Refresh", "receive");
  cmdDownload_ = button("cmdDownload", "View", "read");
  cmdFetch_ = button("cmdFetch", "Download", "mail");
  cmdDelete_ = button("cmdDelete", "Delete", "delete");
  cmdClear_ = button("cmdClear", "Delete All", "emptytrash");
  connect(cmdRefresh_, &QPushButton::clicked, this, [this] { ListServerMessages(); });
  connect(cmdDownload_, &QPushButton::clicked, this, [this] { ViewSelected(); });
  connect(view_, &widgets::ListViewWidget::ItemDoubleClick, this, [this](int) { ViewSelected(); });
  connect(cmdFetch_, &QPushButton::clicked, this, [this] { cmdFetch_Click(); });
  connect(cmdDelete_, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
  connect(cmdClear_, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
  view_->SyncColumns();
  // No layout call is needed here: Qt delivers the resize event at the first show, and resizeEvent
  // then places the controls.
  resize(twips(6915), twips(3855));
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  // Load.
  if (menuItem_) menuItem_->setEnabled(false);
  // Paired with WindowClosed in closeEvent, where unloaded_ makes sure the pair is closed once
  // only.
  vt::WindowOpened();
}

frmMailbox::~frmMailbox() {
  // A window destroyed without being closed, say along with its owner, still has to restore the
  // polling. The list is a member and goes right after this body, whereas child widgets are
  // deleted later by the base class, which is why the view is deleted by hand.
  if (!unloaded_) {
    QCloseEvent e;
    closeEvent(&e);
  }
  delete view_;  // the view goes before the list it shows
}

void frmMailbox::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  if (unloaded_) return;
  unloaded_ = true;
  if (pollParked_) {
    if (auto a = gAccounts.Item(mAccountKey)) {
      a->AccountPoll = mSavedPoll;
      // The parked value is dropped only once the restored one is on disk. If that write fails,
      // the file stays for RestoreParkedPolling.
      if (gAccounts.WriteProperties()) modTools::DeleteFileLiteral(ParkFile());
    }
  }
  if (menuItem_) menuItem_->setEnabled(true);
  vt::WindowClosed();
}

void frmMailbox::Init(const std::string& accountKey) {
  mAccountKey = accountKey;
  if (auto a = gAccounts.Item(accountKey)) {
    // The order matters for a crash: the value is parked before the zero is saved. Stopped in
    // between, the saved account still has its old polling and the parked file is simply discarded
    // later; stopped afterwards, the file holds the value to restore.
    mSavedPoll = a->AccountPoll;
    a->AccountPoll = 0;
    pollParked_ = true;
    (void)modTools::AtomicWriteFile(ParkFile(), accountKey + " " + std::to_string(mSavedPoll));
    (void)gAccounts.WriteProperties();
  }
  ListServerMessages();
}

void frmMailbox::SetCaption(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

void frmMailbox::ShowCaption() {
  auto a = gAccounts.Item(mAccountKey);
  const std::string name = a ? a->AccountName : "";
  // Any row at all makes the caption a count, such as "Home Mailbox (12 Messages)"; the outcome of
  // the listing matters only when there are no rows.
  const int32_t n = ListView1.count();
  // An empty list after a failed listing does not mean the server holds nothing.
  const char* empty = listing_ == ServerMailbox::Listing::LoginFailed ? " Mailbox (login failed)"
                      : listing_ == ServerMailbox::Listing::Failed    ? " Mailbox (not read)"
                      : listing_ == ServerMailbox::Listing::Stopped   ? " Mailbox (listing stopped)"
                                                                      : " Mailbox (empty)";
  setWindowTitle(
      QString::fromStdString(n == 0 ? name + empty : name + " Mailbox (" + std::to_string(n) + " Messages)"));
}

void frmMailbox::Failed(const std::string& report) {
  dialogs().MsgBox(report.empty() ? "The server could not be reached." : report, MsgButtons::OK, MsgIcon::Critical,
                   "POP Server Error");
}

std::vector<std::string> frmMailbox::SelectedUidls() const {
  std::vector<std::string> out;
  // Rows are numbered from 1. The keys are copied out in list order, so they stay valid when the
  // list is cleared for a new listing.
  for (int32_t i = 1; i <= ListView1.count(); ++i)
    if (ListView1.Item(i)->Selected) out.push_back(ListView1.Item(i)->Key);
  return out;
}

void frmMailbox::ListServerMessages() {
  widgets::BusyPointer wait;
  auto a = gAccounts.Item(mAccountKey);
  // The account may have been removed while the window was open; the list is emptied without
  // contacting a server.
  if (!a) {
    ListView1.Clear();
    ShowCaption();
    return;
  }
  const std::string caption = "Checking " + a->AccountName + " Mailbox...";
  SetCaption(caption);
  ListView1.Clear();
  // Prepares the window's own session for the later commands; the listing below configures another
  // one for itself.
  server_.Configure(*a);
  // The listing runs away from the window's thread, behind the progress window with its
  // Stop; its bar counts the headers read. Stop, or an exit (which closes the progress
  // window), drops the session at once, and nothing of the listing follows: no row, no box.
  std::optional<Listed> listed = RunAwayFromWindow<Listed>(this, caption, "Getting the messages' headers...",
                                                           [account = *a](WorkProgress& progress) {
                                                             // The account was captured as a copy, so the work
                                                             // does not depend on the window or on the account
                                                             // list while it runs.
                                                             return ListAway(account, progress);
                                                           });
  // No result at all is treated like a stopped listing. The list was cleared beforehand and stays
  // empty; during an exit even the caption is left alone.
  if (!listed || listed->listing == ServerMailbox::Listing::Stopped) {
    listing_ = ServerMailbox::Listing::Stopped;
    if (!LongWorkStoppedForExit()) ShowCaption();
    return;
  }
  listing_ = listed->listing;
  const std::vector<ServerMessage>& messages = listed->messages;
  const bool ok = listing_ == ServerMailbox::Listing::Listed;
  view_->BeginUpdate();
  const int32_t n = static_cast<int32_t>(messages.size());
  for (int32_t i = 0; i < n; ++i) {
    const ServerMessage& m = messages[i];
    // The subject and the sender show without the marks that steer the direction of text.
    const std::string subject = DropDirectionMarks(m.subject);
    const std::string from = DropDirectionMarks(!m.fromName.empty() ? m.fromName : m.fromEmail);
    // An empty subject is shown as a single blank. Where Add returns no row the message is
    // skipped, and the count in the caption leaves it out.
    controls::ListItem* row = ListView1.Add(m.uidl, subject.empty() ? " " : subject);
    if (!row) continue;
    // The order follows the columns From, Date and Time. A date of 0 means none is known and
    // leaves both cells blank.
    row->SubItems = {from.empty() ? " " : from, m.date != 0 ? modApplication::GetDateText(m.date) : " ",
                     m.date != 0 ? modApplication::ClockTime(m.date) : " "};
    row->SmallIcon = "mail";
  }
  view_->EndUpdate();
  ShowCaption();
  // Comes last, so the rows and the caption are up to date behind the box.
  if (!ok) Failed(listed->error);
}

void frmMailbox::ViewSelected() {
  if (ListView1.count() == 0) return;
  const std::vector<std::string> uidls = SelectedUidls();
  if (uidls.empty()) return;
  // The inner block ends the busy pointer and resets the caption before an error box can appear.
  bool ok;
  {
    widgets::BusyPointer wait;
    SetCaption("Getting messages...");
    ok = server_.Fetch(uidls, [this](MailMessage& message) {
      // The viewer's own copy, outside the store; the viewer deletes it when it closes.
      auto mail = std::make_shared<clsMail>();
      mail->MailFile = "TempXML" + modTools::NewShortName() + ".xml";
      // A message whose file could not be written is passed over; the others still open.
      if (message.WriteXmlFile(gDataPath + mail->MailFile) != 1) return;
      mail->MailAccount = mAccountKey;
      mail->MailFolder = mAccountKey;
      mail->SetMailFieldsFrom(message);
      // If no viewer is installed or it declines the message, nobody else will remove the file, so
      // it is deleted here.
      if (!windowHooks().serverMailbox.openMessage || !windowHooks().serverMailbox.openMessage(mail, this))
        modTools::DeleteFileLiteral(gDataPath + mail->MailFile);
    });
    ShowCaption();
  }
  if (!ok) Failed(server_.LastError());
}

void frmMailbox::cmdFetch_Click() {
  if (ListView1.count() == 0) return;
  const std::vector<std::string> uidls = SelectedUidls();
  if (uidls.empty()) return;
  std::string report;
  {
    widgets::BusyPointer wait;
    SetCaption("Downloading messages...");
    InboxClearCounters();
    std::vector<std::string> stored;
    // Matches each delivered message to its UIDL by position, so it relies on Fetch delivering in
    // the order asked. It advances for rejected messages too: with A, B, C and B not stored,
    // stored is A, C and next is 3.
    size_t next = 0;
    bool ok = server_.Fetch(uidls, [&](MailMessage& message) {
      // Only a message the intake stored (or deliberately left) is deleted on the server.
      if (MailDistributeEmail(vt::frmMain(), message, mAccountKey)) stored.push_back(uidls[next]);
      ++next;
    });
    if (!ok) report = server_.LastError();
    if (!stored.empty()) {
      // The new records on disk first: a crash from here on never costs a message.
      SaveDocument(vt::frmMain());
      // Runs between the save and the deletion, when the messages exist in both places.
      if (windowHooks().serverMailbox.beforeServerDelete) windowHooks().serverMailbox.beforeServerDelete();
      // The first error is the one reported; a later one does not replace it.
      if (!server_.Delete(stored) && report.empty()) report = server_.LastError();
    }
    // Compares with the messages delivered, not those asked for: 2 stored of 3 delivered gives
    // this report, while a fetch that broke off has already set its own.
    if (stored.size() < next && report.empty()) report = "A message could not be stored; it was left on the server.";
    InboxPlayAlerts(vt::frmMain(), mAccountKey);
  }
  ListServerMessages();
  if (!report.empty()) Failed(report);
}

void frmMailbox::cmdDelete_Click() {
  if (ListView1.count() == 0) return;
  const std::vector<std::string> uidls = SelectedUidls();
  if (uidls.empty()) return;
  bool ok;
  std::string report;
  {
    widgets::BusyPointer wait;
    SetCaption("Deleting messages...");
    ok = server_.Delete(uidls);
    // Copied now because the listing that follows configures server_ again before the box is
    // shown.
    report = server_.LastError();
  }
  ListServerMessages();
  if (!ok) Failed(report);
}

void frmMailbox::cmdClear_Click() {
  if (ListView1.count() == 0) return;
  if (dialogs().MsgBox("Are you sure you want to delete all the messages in your server inbox?", MsgButtons::YesNo,
                       MsgIcon::Critical, "Clear Inbox") != MsgResult::Yes)
    return;
  std::vector<std::string> uidls;
  // Only the messages listed here are named to the server; mail that arrived since the listing is
  // not among them.
  for (int32_t i = 1; i <= ListView1.count(); ++i) uidls.push_back(ListView1.Item(i)->Key);
  bool ok;
  std::string report;
  {
    widgets::BusyPointer wait;
    SetCaption("Deleting all messages...");
    ok = server_.Delete(uidls);
    report = server_.LastError();
  }
  ListServerMessages();
  if (!ok) Failed(report);
}

void frmMailbox::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ArrangeControls();
}

void frmMailbox::ArrangeControls() {
  if (isMinimized()) return;
  if (!isMaximized()) {
    // Below the minimum the window is enlarged and this call ends; the resize event it causes does
    // the layout.
    const int w = std::max(width(), twips(6915)), h = std::max(height(), twips(3855));
    if (w != width() || h != height()) {
      resize(w, h);
      return;
    }
  }
  const int cw = width(), ch = height();
  const int bh = twips(375);
  // Five equal buttons share the width left by two margins of 125 and four gaps of 25. At 6915
  // twips that is 6565 / 5 = 1313 each; the last starts at 125 + 4 * 1338 = 5477 and ends at 6790,
  // 125 from the edge.
  const int bw = (cw - twips(125) - twips(125) - twips(100)) / 5;
  const int top = ch - twips(125) - bh;
  int left = twips(125);
  for (auto* b : {cmdRefresh_, cmdDownload_, cmdFetch_, cmdDelete_, cmdClear_}) {
    b->setGeometry(left, top, bw, bh);
    left += bw + twips(25);
  }
  // The list ends 125 twips above the buttons. The lower bound of 0 covers a maximised window too
  // low for both, since the minimum is not enforced there.
  view_->setGeometry(twips(125), twips(125), cw - twips(250), std::max(0, top - twips(250)));
}

// Needs the accounts loaded, as it looks up the parked key among them.
void RestoreParkedPolling() {
  const std::string text = modTools::ReadFile(ParkFile());
  const size_t space = text.find(' ');
  // Text without a space, an empty one included, holds no parked value. "A1 10" splits at position
  // 2 into the key "A1" and the polling value 10.
  if (space == std::string::npos) return;
  auto a = gAccounts.Item(text.substr(0, space));
  const int poll = std::atoi(text.c_str() + space + 1);
  // Restores only while polling is still 0, so a value set since then wins. The upper limit keeps
  // the cast to 16 bits exact. In the other cases, such as an account that is gone, the file is
  // merely deleted.
  if (a && a->AccountPoll == 0 && poll > 0 && poll <= 32767) {
    a->AccountPoll = static_cast<int16_t>(poll);
    // On a failed write the file is kept, so a later call can try again.
    if (!gAccounts.WriteProperties()) return;
  }
  modTools::DeleteFileLiteral(ParkFile());
}

frmMailbox* OpenServerMailbox(QWidget* owner, QAction* menuItem, const std::string& accountKey) {
  if (!gAccounts.Item(accountKey)) return nullptr;
  // The constructor disables the item and closing enables it, so a disabled item means a mailbox
  // window is already open.
  if (menuItem && !menuItem->isEnabled()) return nullptr;
  ReadyHold hold;
  auto* w = new frmMailbox(owner, menuItem);
  // Shown before Init, which starts the first listing, so the window is already there behind the
  // progress window.
  w->show();
  w->Init(accountKey);
  return w;
}

}  // namespace vt::ui

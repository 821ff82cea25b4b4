// The main window's handling of the message list: its events and menus, the selection
// services, the find bar, the day watch, and the commands on the selected rows.
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <optional>

#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "core/folder_commands.h"
#include "core/ready_hold.h"
#include "core/stationery.h"
#include "platform/shell/dialogs.h"
#include "platform/sound/sound.h"
#include "platform/widgets/busy_pointer.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "records/account.h"
#include "records/contact.h"
#include "records/folder.h"
#include "records/globals.h"
#include "records/letter.h"
#include "records/mail.h"
#include "ui/dialogs/frm_progress.h"
#include "ui/dialogs/work_progress.h"
#include "ui/foldertree/folder_pane.h"
#include "ui/frame/frm_main.h"
#include "ui/messagelist/message_pane.h"
#include "ui/preview/preview_pane.h"

namespace vt::ui {

namespace {
// Runs a menu item's command, or the hook another part of the client installed.
void Run(const std::function<void()>& f) {
  // An empty hook does nothing. The menu and button lambdas read the hook member when they fire,
  // so a hook installed after the menus are built still takes effect.
  if (f) f();
}
}  // namespace

// Has to run before BuildCommandMenus for the two to share one Organize menu: that method looks
// for the action named mnuToolsReadAll and adds a menu of its own when it finds none. The panes,
// the button rows, the find bar and the Edit menu's Find item must exist already, since they are
// used here without being created.
void frmMain::BuildListCommands() {
  auto* list = inbox_->list();
  // The Messages menu and the list's right-button menu run the same commands.
  struct Item {
    const char* name;
    const char* caption;
    const char* shortcut;
    // Connected straight to the action's triggered signal, so the table entry itself need not
    // outlive this method.
    std::function<void()> run;
  };
  const std::vector<Item> messages = {
      {"mnuMessagesNew", "New...", "Ctrl+N", [this] { OutboxNew(); }},
      {"mnuMessagesReply", "Reply...", "Ctrl+R", [this] { Run(outboxReply); }},
      {"mnuMessagesReplyAll", "Reply To All...", "", [this] { Run(outboxReplyAll); }},
      {"mnuMessagesForward", "Forward...", "Ctrl+W", [this] { Run(outboxForward); }},
      {"mnuMessagesDelete", "Delete", "Ctrl+D", [this] { InboxDeleteSelected(); }},
      {"mnuMessagesFlag", "Priority", "Ctrl+I", [this] { InboxTogglePriority(); }},
      {"mnuMessagesAddContact", "Add Contact", "", [this] { Run(contactsAddSenders); }},
      {"mnuMessagesOpen", "Properties...", "Ctrl+O", [this] { InboxOpen(); }},
  };
  QMenu* menu = new QMenu("&Messages", this);
  menu->setObjectName("mnuMessages");
  for (const Item& i : messages) {
    // The separator goes in just before the named item, so the groups depend on the order of the
    // table.
    if (std::string(i.name) == "mnuMessagesAddContact" || std::string(i.name) == "mnuMessagesOpen")
      menu->addSeparator();
    QAction* a = menu->addAction(i.caption);
    a->setObjectName(i.name);
    if (*i.shortcut) a->setShortcut(QKeySequence(i.shortcut));
    connect(a, &QAction::triggered, this, i.run);
  }
  // Puts the menu in third place on the bar; with two entries or fewer the null position appends
  // it instead.
  menuBar()->insertMenu(menuBar()->actions().size() > 2 ? menuBar()->actions()[2] : nullptr, menu);

  // The shortcuts stay empty here and the loop below does not read them: Qt treats one key
  // sequence on two active actions as ambiguous and triggers neither, so the keys belong to the
  // Messages menu alone.
  const std::vector<Item> inbox = {
      {"mnuInboxNew", "New...", "", [this] { OutboxNew(); }},
      {"mnuInboxReply", "Reply...", "", [this] { Run(outboxReply); }},
      {"mnuInboxReplyAll", "Reply All...", "", [this] { Run(outboxReplyAll); }},
      {"mnuInboxForward", "Forward...", "", [this] { Run(outboxForward); }},
      {"mnuInboxDelete", "Delete", "", [this] { InboxDeleteSelected(); }},
      {"mnuInboxFlag", "Priority", "", [this] { InboxTogglePriority(); }},
      {"mnuInboxAddContact", "Add Contact", "", [this] { Run(contactsAddSenders); }},
      {"mnuInboxEditContact", "Edit Contact...", "", [this] { InboxEditContact(); }},
      {"mnuInboxOpen", "Properties...", "", [this] { InboxOpen(); }},
  };
  mnuInbox_ = new QMenu("Inbox", this);
  mnuInbox_->setObjectName("mnuInbox");
  for (const Item& i : inbox) {
    if (std::string(i.name) == "mnuInboxAddContact" || std::string(i.name) == "mnuInboxOpen") mnuInbox_->addSeparator();
    QAction* a = mnuInbox_->addAction(i.caption);
    a->setObjectName(i.name);
    connect(a, &QAction::triggered, this, i.run);
    // The default action is drawn emphasized; for a mail it is also what a double click does.
    if (std::string(i.name) == "mnuInboxOpen") mnuInbox_->setDefaultAction(a);
  }

  // Edit menu: Cut deletes, Select All; Organize: Read All.
  if (auto* edit = qobject_cast<QMenu*>(mnuEditFind_->parent())) {
    QAction* cut = new QAction("Cut", edit);
    cut->setObjectName("mnuEditDelete");
    cut->setShortcut(QKeySequence("Ctrl+X"));
    connect(cut, &QAction::triggered, this, [this] { InboxDeleteSelected(); });
    // Inserting before the current first action puts Cut at the top; an empty menu has no first
    // action, and the null position then appends.
    edit->insertAction(edit->actions().isEmpty() ? nullptr : edit->actions().front(), cut);
    QAction* all = edit->addAction("Select All");
    all->setObjectName("mnuEditSelectAll");
    all->setShortcut(QKeySequence("Ctrl+A"));
    connect(all, &QAction::triggered, this, [this] { DoSelectAll(); });
  }
  QMenu* organize = menuBar()->addMenu("&Organize");
  QAction* readAll = organize->addAction("Read All");
  // This object name is what BuildCommandMenus searches for to find the Organize menu, so a rename
  // has to be made in both places.
  readAll->setObjectName("mnuToolsReadAll");
  connect(readAll, &QAction::triggered, this, [this] { InboxReadAll(); });

  // The picture buttons.
  auto button = [this](const char* name) -> widgets::PictureButton* {
    // Searches the upper row and then the lower one by object name. A name in neither row gives
    // null, which leaves that command unconnected, so the names below must match those given to
    // the buttons.
    for (auto* b : upperButtons_)
      if (b->objectName() == name) return b;
    for (auto* b : lowerButtons_)
      if (b->objectName() == name) return b;
    return nullptr;
  };
  connect(button("JBNew"), &QPushButton::clicked, this, [this] { OutboxNew(); });
  connect(button("JBReply"), &QPushButton::clicked, this, [this] { Run(outboxReply); });
  connect(button("JBReplyAll"), &QPushButton::clicked, this, [this] { Run(outboxReplyAll); });
  connect(button("JBForward"), &QPushButton::clicked, this, [this] { Run(outboxForward); });
  connect(button("JBContact"), &QPushButton::clicked, this, [this] { Run(contactsAddSenders); });
  connect(button("JBFlag"), &QPushButton::clicked, this, [this] { InboxTogglePriority(); });
  connect(button("JBDelete"), &QPushButton::clicked, this, [this] { InboxDeleteSelected(); });
  connect(button("JBRead"), &QPushButton::clicked, this, [this] { InboxReadAll(); });

  // The list's own events.
  connect(list, &widgets::ListViewWidget::KeyPressed, this, [this](int key, int) {
    if (key == Qt::Key_Delete) InboxDeleteSelected();
  });
  connect(list, &widgets::ListViewWidget::ItemDoubleClick, this, [this](int) { InboxDoubleClick(); });
  connect(list, &widgets::ListViewWidget::ContextMenuRequested, this,
          [this](const QPoint& pos, int position) { InboxRightClick(pos, position); });
  // A drag carries only the marker; the targets work on the selected rows.
  connect(list, &widgets::ListViewWidget::DragStarted, this,
          [list] { list->StartTextDrag(QStringLiteral("_ItemDrag")); });

  // The find bar.
  connect(txtFind_, &QLineEdit::returnPressed, this, [this] { RunSearch(); });
  connect(jbSearch_, &QPushButton::clicked, this, [this] { RunSearch(); });

  // A scroll area receives its mouse events on its viewport, so the filter has to sit there and
  // not on the pane. Without tracking, moves would arrive only while a button is held, and
  // eventFilter could not put the arrow back when the pointer leaves a splitter.
  for (QWidget* pane : {static_cast<QWidget*>(list), static_cast<QWidget*>(folders_->tree())}) {
    auto* view = qobject_cast<QAbstractScrollArea*>(pane);
    QWidget* target = view ? view->viewport() : pane;
    target->setMouseTracking(true);
    target->installEventFilter(this);
  }

  // A change of day is noticed at the first tick after midnight on which the client is ready, so
  // up to about 15 seconds late when nothing holds it.
  tmrDate_.setInterval(15000);
  connect(&tmrDate_, &QTimer::timeout, this, [this] { tmrDateTimer(); });
}

// Splitter events that are handled end here. Other mouse moves, such as those over the list or the
// tree, restore the arrow that a splitter may have changed, and a button release clears the drag
// state. Those events are then passed on, so the watched widgets still receive them.
bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  // The window's own surface shows only in the gaps: the splitters.
  if (watched == client_ && SplitterEvent(event)) return true;
  if (event->type() == QEvent::MouseMove) {
    if (cursor().shape() != Qt::ArrowCursor) setCursor(Qt::ArrowCursor);
    if (client_ && client_->testAttribute(Qt::WA_SetCursor)) client_->unsetCursor();
  } else if (event->type() == QEvent::MouseButtonRelease) {
    mSplitterDrag = 0;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- selection services

int32_t frmMain::InboxFindSelectedRow() { return messageList.rows.FirstSelected(); }

// A key that is not in the list leaves the selection as it was; the focus moves to the list in
// either case.
void frmMain::InboxSelectLine(const std::string& key) {
  int32_t i = messageList.rows.IndexOf(key);
  if (i != -1) messageList.rows.SelectOnly(i);
  InboxSetFocus();
}

void frmMain::InboxSetFocus() { inbox_->list()->setFocus(); }

// Returns the menu that fits the row, or null when there is no row or its tag is neither Mail nor
// Letter. With open false the selection and the enabled items are still set, but nothing pops up.
QMenu* frmMain::InboxRightClick(const QPoint& globalPos, int32_t position, bool open) {
  QTimer* preview = preview_ ? &preview_->tmrPreview() : nullptr;
  // Stopped before the selection changes. Each way out starts it again: at once when no menu
  // opens, otherwise when the menu hides.
  if (preview) preview->stop();
  QMenu* shown = nullptr;
  // The row under the pointer becomes the only selected row; below the rows none is.
  messageList.rows.SelectOnly(position);
  const controls::ListItem* row = messageList.rows.Item(position);
  if (row) {
    const bool mail = row->Tag == "Mail";
    // The contact items work from a mail's sender, so they are disabled for a letter.
    for (QAction* a : mnuInbox_->actions())
      if (a->objectName() == "mnuInboxAddContact" || a->objectName() == "mnuInboxEditContact") a->setEnabled(mail);
    if (mail || row->Tag == "Letter") {
      shown = mnuInbox_;
      if (open) {
        // The preview waits until the menu closes.
        QObject::connect(
            mnuInbox_, &QMenu::aboutToHide, this,
            [preview] {
              if (preview) preview->start();
            },
            Qt::SingleShotConnection);
        // popup returns at once, which is why the timer's restart hangs on aboutToHide and not on
        // the next statement. The connection is single-shot so that repeated right clicks do not
        // pile up restarts on the shared menu.
        mnuInbox_->popup(globalPos);
        return shown;
      }
    }
  }
  if (preview) preview->start();
  return shown;
}

// ---------------------------------------------------------------- find bar and day watch

void frmMain::FindToggle() {
  // The checked state of the menu item is the record of whether the find bar is open; ApplyFind is
  // then given that state.
  mnuEditFind_->setChecked(!mnuEditFind_->isChecked());
  ApplyFind(mnuEditFind_->isChecked());
}

void frmMain::ApplyFind(bool open) {
  // The find button is known by its position, seventh in the upper row, so reordering that row
  // changes which button lights up.
  auto* findButton = upperButtons_.size() > 6 ? upperButtons_[6] : nullptr;
  if (open) {
    if (findButton) findButton->SetFaceColor(widgets::PictureButton::kFaceOn);
    DoResize();
    txtFind_->setFocus();
  } else {
    // The first upper button serves as the sample for the normal face color.
    if (findButton) findButton->SetFaceColor(upperButtons_[0]->FaceColor());
    DoResize();
    DoRedraw();
  }
}

// The search flag is up just for this one redraw, so later redraws, such as the one at a change of
// day, do not run as a search. The text stays in the model afterwards.
void frmMain::RunSearch() {
  messageList.txtFind = txtFind_->text().toStdString();
  messageList.mSearching = 1;
  DoRedraw();
  messageList.mSearching = 0;
}

void frmMain::tmrDateTimer() {
  // The stored date is left alone while a command holds the client, so a day change that falls in
  // that time is still seen at a later tick.
  if (gReady != 1) return;
  const OleDate today = Today();
  if (today != mLastDate) {
    DoRedraw();
    mLastDate = today;
  }
}

// ---------------------------------------------------------------- commands

void frmMain::Beep() { sound().Beep(); }

// Selects the row that moved into the place of the removed one, or the last row if the removed one
// was at the end. With 4 rows left, old 2 selects row 2 and old 5 selects row 4. Rows count from
// 1, so the test for old below 1 also covers the -1 of an empty selection. Other selected rows are
// not cleared.
void frmMain::ReselectAfterRemoval(int32_t old) {
  const int32_t n = messageList.rows.count();
  if (n == 0 || old < 1) return;
  controls::ListItem* row = messageList.rows.Item(n < old ? n : old);
  row->Selected = true;
  messageList.rows.Touch(n < old ? n : old);
}

void frmMain::InboxOpen() {
  const controls::ListItem* row = messageList.rows.Item(InboxFindSelectedRow());
  if (!row) return;
  // Opening takes the row out of the list: its tag is read before.
  const std::string tag = row->Tag;
  if (tag == "Mail") {
    InboxOpenMail();
  } else if (tag == "Letter") {
    InboxOpenLetter();
  }
}

void frmMain::InboxOpenMail() {
  // Kept from before the removal, because afterwards the row is gone and its position could no
  // longer be found.
  const int32_t old = InboxFindSelectedRow();
  const controls::ListItem* row = messageList.rows.Item(old);
  if (!row || row->Tag != "Mail") return;
  auto mail = gMails.mItems.Item(row->Key);
  if (!mail) return;
  if (modTools::FileExists(gDataPath + mail->MailFile) != 1) {
    dialogs().MsgBox("Error - The XML file for this email is missing!", MsgButtons::OK, MsgIcon::Critical, "Error");
    return;
  }
  // The viewer owns the record while it is open; without one the mail stays where it is.
  if (!openMailWindow || !openMailWindow(mail)) return;
  // Comes after the window has accepted the mail; a failed open returns earlier and leaves both
  // the record and the row in place.
  gMails.Remove(mail->MailFile, 0);
  ReselectAfterRemoval(old);
}

void frmMain::InboxOpenLetter() {
  const int32_t old = InboxFindSelectedRow();
  const controls::ListItem* row = messageList.rows.Item(old);
  if (!row) return;
  auto letter = gLetters.mItems.Item(row->Key);
  if (!letter) return;
  // A letter that is queued or already handed over is not opened for editing; the user hears a
  // beep instead.
  if (letter->LetterStatus == kLetterHandedOver || letter->LetterStatus == kLetterQueued) {
    Beep();
    return;
  }
  if (!openLetterWindow || !openLetterWindow(letter)) return;
  // The letter's file stays on disk until its window writes it back.
  gLetters.TakeOut(letter->LetterFile);
  ReselectAfterRemoval(old);
}

// Stricter for letters than the Properties command: just sent letters and drafts open, and none
// whose subject begins with '#'. A draft with the subject "#5" beeps here, while InboxOpen would
// go on to open it.
void frmMain::InboxDoubleClick() {
  const controls::ListItem* row = messageList.rows.Item(InboxFindSelectedRow());
  if (!row) return;
  if (row->Tag == "Mail") {
    InboxOpen();
  } else if (row->Tag == "Letter") {
    auto letter = gLetters.mItems.Item(row->Key);
    if (!letter) return;
    if ((!letter->LetterSubject.empty() && letter->LetterSubject.front() == '#') ||
        (letter->LetterStatus != kLetterSent && letter->LetterStatus != kLetterDraft)) {
      Beep();
      return;
    }
    InboxOpenLetter();
  }
}

// In the trash folder the selected items are removed for good; anywhere else they move to the
// folder FindJunkFolder gives for their own account. The count, the folder kind and the first
// selected row are all taken before the loop, which clears the selection as it goes.
void frmMain::InboxDeleteSelected() {
  if (gReady != 1) return;
  ReadyHold hold;
  const int32_t n = messageList.rows.SelectedCount();
  const bool trash = folderTree.IsTrash(folderTree.SelectedNode()) == 1;
  const int32_t first = InboxFindSelectedRow();
  std::unique_ptr<frmProgress> progress;
  if (n >= 2) {
    progress = std::make_unique<frmProgress>(this);
    progress->SetCaption("Deleting...");
    progress->SetLabel("Please wait while the items are deleted...");
    // The bar starts at 1 and moves once for each selected row, so n rows end exactly at n + 1:
    // with 3 rows it runs from 1 to 4. A single row gets no window.
    progress->SetMax(n + 1);
    progress->SetValue(1);
    progress->ShowNow();
    lastProgressMaximum = n + 1;
    lastProgressValue = 1;
  }
  {
    // The rows taken out stay in their places until the end and then leave the list
    // together, with one reset of the view: one pass over the list, not one for every row.
    // A short run of rows at a time, the window painted in between (not the user's input).
    std::optional<controls::RemovalHold> held(std::in_place, messageList.rows);
    int32_t i = 0;
    RunInSlicesHoldingInput([&] {
      // Rows count from 1, hence the increment before the test. Going forward by index skips
      // nothing, because the hold keeps removed rows in their places. Returning false ends the
      // run.
      if (++i > messageList.rows.count()) return false;
      controls::ListItem* row = messageList.rows.Item(i);
      if (!row->Selected) return true;
      // Cleared even if the item turns out to stay, so a mail that could not be moved ends up
      // unselected.
      row->Selected = false;
      // Copies, because the removals below may take away the row that these strings belong to.
      const std::string key = row->Key, tag = row->Tag;
      if (tag == "Mail") {
        if (auto mail = gMails.mItems.Item(key)) {
          const std::string junk = gFolders.FindJunkFolder(mail->MailAccount);
          if (trash) {
            gMails.Remove(key, 1);
          } else if (!junk.empty()) {
            // A mailbox without a Trash folder keeps the mail where it is (it would
            // otherwise lie in no folder at all and vanish from every view).
            mail->MailFolder = junk;
            // Just the row leaves the list; the record stays in gMails with its new folder.
            messageList.rows.RemoveKey(key);
          }
        }
      } else if (tag == "Letter") {
        if (auto letter = gLetters.mItems.Item(key)) {
          const std::string junk = gFolders.FindJunkFolder(letter->LetterAccount);
          if (trash) {
            gLetters.Remove(key, 1);
          } else if (!junk.empty()) {
            letter->LetterFolder = junk;
            messageList.rows.RemoveKey(key);
          }
        }
      }
      if (progress) {
        // The bar takes its value and is drawn at once when it moves by a hundredth, and at
        // its end: not for every mail of many (a value set costs the bar more than a row).
        const auto hundredths = [&] { return static_cast<int64_t>(lastProgressValue) * 100 / (n + 1); };
        // With n = 199 the maximum is 200, so a step from 1 to 2 goes from 0 to 1 hundredth and
        // draws, while 2 to 3 stays at 1 and does not. The 64-bit product keeps the multiplication
        // by 100 from overflowing for very long lists.
        const int64_t before = hundredths();
        ++lastProgressValue;
        if (hundredths() != before || lastProgressValue == n + 1) progress->Step(lastProgressValue);
      }
      return true;
    });
    inbox_->Batch([&] {
      // The hold must end before the reselection, since until then the count still includes the
      // removed rows. With rows 3 and 4 of 6 deleted, 4 remain and row 3, formerly row 5, is
      // selected.
      held.reset();
      if (messageList.rows.count() > 0 && first != -1) ReselectAfterRemoval(first);
    });
  }
  // Needed just for the trash, where records were removed; a move leaves no files to delete. The
  // progress window is still up during this step and closes after it.
  if (trash) SaveThenDeleteFiles(*this);
  progress.reset();
  InboxSetFocus();
}

// Each selected row flips by itself, so a mixed selection swaps its flags and does not become
// uniform. A priority other than 1 becomes 1, and 1 becomes 0.
void frmMain::InboxTogglePriority() {
  inbox_->Batch([&] {
    for (int32_t i = 1; i <= messageList.rows.count(); ++i) {
      controls::ListItem* row = messageList.rows.Item(i);
      if (!row->Selected) continue;
      // The flag is the first icon, so a row without icons needs one entry before it can be
      // written.
      if (row->SubItemIcons.empty()) row->SubItemIcons.resize(1);
      if (row->Tag == "Mail") {
        auto mail = gMails.mItems.Item(row->Key);
        if (!mail) continue;
        mail->MailPriority = mail->MailPriority == 1 ? 0 : 1;
        row->SubItemIcons[0] = mail->MailPriority == 1 ? "flagged" : "";
      } else if (row->Tag == "Letter") {
        auto letter = gLetters.mItems.Item(row->Key);
        if (!letter) continue;
        letter->LetterPriority = letter->LetterPriority == 1 ? 0 : 1;
        row->SubItemIcons[0] = letter->LetterPriority == 1 ? "flagged" : "";
      }
    }
    messageList.Resort();  // the rows' texts from their records
  });
  InboxSetFocus();
}

// Works on the mails listed at the moment, selected or not, and skips letters. Rows already read
// are not touched, which spares the view needless updates.
void frmMain::InboxReadAll() {
  if (gReady != 1) return;
  ReadyHold hold;
  widgets::BusyPointer busy;
  for (int32_t i = 1; i <= messageList.rows.count(); ++i) {
    controls::ListItem* row = messageList.rows.Item(i);
    if (row->Tag != "Mail") continue;
    auto mail = gMails.mItems.Item(row->Key);
    if (!mail) break;  // the pass ends at a row whose mail is gone
    if (mail->MailRead == 0) {
      mail->MailRead = 1;
      row->Bold = false;
      messageList.rows.Touch(i);
    }
  }
}

void frmMain::OutboxNew() {
  const std::string account = folderTree.SelectedAccount();
  // Without a selected account there is nobody to write as, so the command does nothing.
  if (account.empty()) return;
  auto letter = std::make_shared<clsLetter>();
  letter->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
  letter->LetterAccount = account;
  const int32_t node = folderTree.SelectedNode();
  // Sent and Drafts are not taken over as the new letter's folder; in those the letter keeps the
  // folder it was constructed with.
  if (folderTree.IsSent(node) != 1 && folderTree.IsDrafts(node) != 1) letter->LetterFolder = folderTree.SelectedKey();
  letter->LetterBodyHTML = SetHTMLBody(account);
  if (auto a = gAccounts.Item(account)) letter->LetterReceipt = a->AccountRequestReceipts;
  // The letter joins gLetters only when its window saves it.
  if (openLetterWindow) openLetterWindow(letter);
}

// Looks for the sender's address among the contacts of the mail's own account. A letter or an
// unknown sender gives a beep; no selected row, or a row whose mail is gone, ends silently.
void frmMain::InboxEditContact() {
  if (gReady != 1) return;
  const controls::ListItem* row = messageList.rows.Item(InboxFindSelectedRow());
  if (!row) return;
  if (row->Tag == "Mail") {
    auto mail = gMails.mItems.Item(row->Key);
    if (!mail) return;
    int32_t i = gContacts.FindEmailIndexForAccount(mail->MailFromEmail, mail->MailAccount);
    if (i != -1) {
      if (editContact) editContact(gContacts.Item(i)->ContactKey());
      return;
    }
  }
  Beep();
}

// Ctrl+A follows the focus: in the message view it selects the text there, otherwise all rows of
// the list.
void frmMain::DoSelectAll() {
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus->objectName() == "WebBrowser1") {
    if (auto* view = qobject_cast<widgets::HtmlView*>(focus)) {
      view->setFocus();
      view->ExecCommand("SelectAll");
    }
    // Returns even when the focused widget is not the expected view type, so the list's selection
    // never changes while the focus is on that widget.
    return;
  }
  // A hidden list is left alone, so rows the user cannot see are not selected for a later command.
  if (!inbox_->list()->isHidden()) {
    inbox_->Batch([&] {
      for (int32_t i = 1; i <= messageList.rows.count(); ++i) messageList.rows.Item(i)->Selected = true;
    });
    InboxSetFocus();
  }
}

}  // namespace vt::ui

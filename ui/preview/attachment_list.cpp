/*
 * Shows the attachments of the previewed message as rows and carries out opening and saving them.
 * Fill makes the rows from a message, but the commands load the message again and use a row only
 * for its selection and its position. Row i stands for attachment i - 1 throughout, so the order
 * of the rows must not change. Types not yet approved lead to a question first, and an approval
 * given for a single file extends the shared list gSafeExtensions. A timer then keeps the icons in
 * step with that list.
 */
#include "ui/preview/attachment_list.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/atomic_write.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/text.h"
#include "core/attachments.h"
#include "core/prefs.h"
#include "core/ready_hold.h"
#include "models/main_window.h"
#include "platform/mail/mailman.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/busy_pointer.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/twips.h"

namespace vt::ui {

namespace {

constexpr int32_t kPathFileAccessError = 75;

// With number 75 the box reads "Error (75) - " followed by the description.
void ShowError(int32_t number, const std::string& description) {
  dialogs().MsgBox("Error (" + std::to_string(number) + ") - " + description, MsgButtons::OK, MsgIcon::Critical,
                   "Error");
}

// Lower case lets "EML" and "eml" compare as equal.
std::string LowerExtension(const std::string& name) { return ToLowerAscii(modTools::GetExtension(name)); }

}  // namespace

std::string FilesGetIcon(const std::string& name) {
  switch (modApplication::CheckAttachmentType(name)) {
    case -1: return "banned";
    case 1: return "verified";
    default: return "caution";
  }
}

AttachmentList::AttachmentList(MainWindow& models, QWidget* host) : QObject(host), models_(models) {
  lstFiles.ColumnHeaders.push_back({"Filename", 2000, "", ""});
  view_ = new widgets::ListViewWidget(&lstFiles, nullptr, host);
  viewGuard_ = view_;
  view_->setObjectName("lstFiles");
  view_->header()->hide();
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // A name too long for the column is cut in its middle: its extension stays in sight.
  view_->setTextElideMode(Qt::ElideMiddle);
  // Sorting by the view would break the link between a row and its attachment number.
  view_->setSortingEnabled(false);
  view_->hide();
  // An item view receives its mouse events on the viewport, so the filter has to sit there and not
  // on the view.
  view_->viewport()->installEventFilter(this);

  menu_ = new QMenu(view_);
  menu_->setTitle("Attachments");
  open_ = menu_->addAction("Open");
  save_ = menu_->addAction("Save As...");
  menu_->addSeparator();
  saveAll_ = menu_->addAction("Save All...");
  connect(menu_, &QMenu::aboutToShow, this, [this] { mnuAttachmentsClick(); });
  connect(open_, &QAction::triggered, this, [this] { AttachmentsOpen(); });
  connect(save_, &QAction::triggered, this, [this] { AttachmentsSaveAs(); });
  connect(saveAll_, &QAction::triggered, this, [this] { AttachmentsSaveAll(); });

  connect(view_, &widgets::ListViewWidget::ItemDoubleClick, this, [this](int) { AttachmentsOpen(); });
  connect(view_, &widgets::ListViewWidget::ContextMenuRequested, this,
          [this](const QPoint& globalPos, int position) { MouseDownRight(position, globalPos); });

  tmrFiles_.setInterval(2000);
  connect(&tmrFiles_, &QTimer::timeout, this, [this] { tmrFilesTimer(); });
  tmrFiles_.start();
}

// The guard is null when the host has already deleted the view, and nothing is left to do.
// Otherwise the view goes here, while lstFiles, which it shows, still exists: members are
// destroyed only after this body. The menu is a child of the view and goes with it.
AttachmentList::~AttachmentList() {
  if (!viewGuard_) return;
  view_->viewport()->removeEventFilter(this);
  view_->removeEventFilter(this);
  delete view_;
}

// Watches without consuming: the event is passed on to the base class in every case.
bool AttachmentList::eventFilter(QObject* watched, QEvent* event) {
  if (view_ && watched == view_->viewport()) {
    if (event->type() == QEvent::MouseMove) view_->viewport()->unsetCursor();
    if (event->type() == QEvent::MouseButtonRelease && EndSplitterDrag) EndSplitterDrag();
  }
  return QObject::eventFilter(watched, event);
}

void AttachmentList::Fill(const MailMessage& message) {
  view_->BeginUpdate();
  lstFiles.Clear();
  const int32_t n = message.AttachmentCount();
  for (int32_t i = 0; i < n; ++i) {
    const std::string name = message.AttachmentNameAt(i);
    // Rows carry no key: two attachments may share a name.
    controls::ListItem* row = lstFiles.Add("", name);
    if (!row) continue;
    row->SmallIcon = FilesGetIcon(name);
    row->ToolTip = modMail::GetAttachmentSize(message, i) + " bytes";
  }
  view_->EndUpdate();
}

void AttachmentList::SetVisible(bool visible) {
  visible_ = visible;
  view_->setVisible(visible);
}

void AttachmentList::tmrFilesTimer() {
  for (int32_t i = 1; i <= lstFiles.count(); ++i) {
    controls::ListItem* row = lstFiles.Item(i);
    const std::string icon = FilesGetIcon(row->Text);
    // Only a row whose icon really changed is touched, so a tick without changes leaves the view
    // alone.
    if (row->SmallIcon != icon) {
      row->SmallIcon = icon;
      lstFiles.Touch(i);
    }
  }
}

// RowAt counts from 1 and gives -1 when it finds no row. With three rows, a point on the first
// gives 1 - 1 = 0 and a point below the last gives 3. The empty list is handled first, as it would
// otherwise give 0, the number of a first row.
int32_t AttachmentList::FilesItemAtY(int32_t yTwips) const {
  if (lstFiles.count() == 0) return -1;
  const int32_t position = view_->RowAt(QPoint(1, vt::twips(yTwips)));
  return position == -1 ? lstFiles.count() : position - 1;
}

void AttachmentList::MouseDownRight(int32_t position, const QPoint& globalPos) {
  // A right click on one of several selected rows drops the others; a click beside the rows keeps
  // the selection as it was.
  if (position >= 1 && position <= lstFiles.count()) lstFiles.SelectOnly(position);
  menu_->popup(globalPos);
}

void AttachmentList::mnuAttachmentsClick() { saveAll_->setEnabled(lstFiles.count() >= 2); }

// LoadMessage, when set, replaces the file entirely. Otherwise the first message of the preview's
// file is used, and an empty key, an unreadable file or an empty bundle gives nullopt, which
// callers must test.
std::optional<MailMessage> AttachmentList::LoadPreviewMessage() const {
  if (LoadMessage) return LoadMessage();
  if (models_.preview.key.empty()) return std::nullopt;
  MailMan2 mailman;
  auto bundle = mailman.LoadBundleFile(gDataPath + models_.preview.key);
  if (!bundle || bundle->ItemCount() < 1) return std::nullopt;
  return bundle->MessageAt(0);
}

// An approved type gives 2 without a question. When the user approves "Report.PDF", "pdf" joins
// the list and the icons are renewed at once instead of at the next tick. A name without an
// extension adds nothing to the list.
int16_t AttachmentList::AskSafety(const std::string& name, int16_t saving) {
  if (modApplication::CheckAttachmentType(name) == 1) return 2;
  const int16_t answer = modMail::AskAttachmentSafety(name, saving, view_);
  if (answer == 1) {
    const std::string ext = LowerExtension(name);
    if (!ext.empty()) gSafeExtensions.push_back(ext);
    tmrFilesTimer();
  }
  return answer;
}

void AttachmentList::AttachmentsOpen() {
  auto message = LoadPreviewMessage();
  if (!message) {
    ShowError(kPathFileAccessError, "The message file cannot be read");
    return;
  }
  const std::string temp = gDataPath + "Temp/";
  for (int32_t i = 1; i <= lstFiles.count(); ++i) {
    if (!lstFiles.Item(i)->Selected) continue;
    const std::string name = message->AttachmentNameAt(i - 1);
    if (name.empty()) continue;
    const std::string tmp = temp + name;
    if (AskSafety(name, 0) == 0) continue;
    // A copy left in Temp by an earlier open must not be taken for the new one.
    modTools::DeleteFileLiteral(tmp);
    // Any result but 1 is a failure and ends the command, so later selected rows are not opened.
    if (message->SaveAttachmentAt(i - 1, temp) != 1) {
      ShowError(kPathFileAccessError, message->LastErrorReport());
      return;
    }
    // An attached message is opened through DoOpenEML, and its copy can go as soon as that
    // returns. Other files are handed to the shell, and their copy stays because the program that
    // opens them may still need it.
    if (LowerExtension(name) != "eml") {
      (void)shell().OpenFile(tmp);
    } else {
      if (DoOpenEML) DoOpenEML(tmp);
      modTools::DeleteFileLiteral(tmp);
    }
  }
}

void AttachmentList::AttachmentsSaveAs() {
  ReadyHold ready;
  auto message = LoadPreviewMessage();
  if (!message) {
    ShowError(kPathFileAccessError, "The message file cannot be read");
    return;
  }
  for (int32_t i = 1; i <= lstFiles.count(); ++i) {
    if (!lstFiles.Item(i)->Selected) continue;
    const std::string name = message->AttachmentNameAt(i - 1);
    if (name.empty()) continue;
    if (AskSafety(name, 1) == 0) continue;
    // Cancelling the dialog ends the whole command, silently.
    const std::string chosen = dialogs().SaveFileName("Save Attachment As", "", name);
    if (chosen.empty()) return;
    // Lives for one pass of the loop, so the busy pointer starts after the file dialog has closed
    // and is gone before the next one opens.
    widgets::BusyPointer busy;
    // The chosen file is replaced only once the whole attachment is written (the dialog
    // has asked before overwriting).
    if (!modTools::AtomicWriteFile(chosen, message->AttachmentDataAt(i - 1))) {
      ShowError(kPathFileAccessError, "Cannot write file: " + chosen);
      return;
    }
  }
}

// Failures end this command without a message, unlike the other two. It works on all attachments
// of the loaded message and ignores the selection.
void AttachmentList::AttachmentsSaveAll() {
  if (gReady != 1) return;
  ReadyHold ready;
  auto message = LoadPreviewMessage();
  if (!message) return;
  const int32_t count = message->AttachmentCount();
  // All questions come before the folder is chosen, so a refusal leaves nothing written. With
  // three unapproved files among five, the user is asked once, or up to three times when
  // SaveAllAskEach is set. A Yes here adds no type to the approved list.
  for (int32_t j = 0; j < count; ++j) {
    if (modApplication::CheckAttachmentType(message->AttachmentNameAt(j)) != 1) {
      MsgResult r = dialogs().MsgBox(SaveAllQuestion, MsgButtons::YesNo, MsgIcon::Exclamation, "Unsafe Attachments");
      if (r != MsgResult::Yes) return;
      if (!SaveAllAskEach) break;
    }
  }
  std::string folder = dialogs().FolderName("Save All Attachments", "");
  if (folder.empty()) return;
  if (folder.back() != '/') folder += '/';
  widgets::BusyPointer busy;
  // A file that was in the folder before may be replaced; one this command wrote never is,
  // nor a folder or anything else that is no file: such a name gets "name (2).ext",
  // "name (3).ext" ... that names nothing yet. Names are compared without regard to case,
  // as some disks do.
  namespace fs = std::filesystem;
  std::set<std::string> written;
  // symlink_status looks at the link itself, so a link counts as something other than a regular
  // file and its name is not used. The error code keeps a failed lookup from throwing.
  auto entry = [&folder](const std::string& name) {
    std::error_code ec;
    return fs::symlink_status(folder + name, ec).type();
  };
  for (int32_t j = 0; j < count; ++j) {
    const std::string name = modTools::SafeFileName(message->AttachmentNameAt(j));
    std::string target = name;
    const fs::file_type there = entry(target);
    // For "a.txt" followed by "A.TXT", the second is found in written under "a.txt" and becomes "A
    // (2).TXT". If the folder already holds that name, n goes on to 3, since a numbered name must
    // be free even of regular files.
    if (written.count(ToLowerAscii(target)) || (there != fs::file_type::not_found && there != fs::file_type::regular)) {
      const std::string base = modTools::GetBaseName(name), ext = modTools::GetExtension(name);
      for (int n = 2;; ++n) {
        target = base + " (" + std::to_string(n) + ")" + (ext.empty() ? "" : "." + ext);
        if (!written.count(ToLowerAscii(target)) && entry(target) == fs::file_type::not_found) break;
      }
    }
    written.insert(ToLowerAscii(target));
    // A failed write stops the loop; files written before it stay in the folder.
    if (!modTools::AtomicWriteFile(folder + target, message->AttachmentDataAt(j))) return;
  }
}

}  // namespace vt::ui

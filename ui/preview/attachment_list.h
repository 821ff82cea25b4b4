// The attachment list of the preview: one row per attachment of the message on show, in
// the message's order (row i is attachment i - 1, the list is never sorted), with a
// safety icon ("banned", "verified" or "caution") kept current every 2 seconds, the
// right-button menu "Attachments" and the commands open, save as and save all.
//
// Every command loads the message file named by the preview's key again. Attachment names
// come from the mail component already reduced to a bare file name; the working copies of
// opened or saved attachments are written only into the data folder's Temp folder, and a
// name is never taken as a pattern.
#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/controls/controls.h"
#include "platform/mail/mail_message.h"

class QAction;
class QMenu;
class QWidget;

namespace vt {
class MainWindow;
}

namespace vt::widgets {
class ListViewWidget;
}

namespace vt::ui {

// The icon key of an attachment name: "banned" for a banned type, "verified" for a type
// the user approved as safe, else "caution".
std::string FilesGetIcon(const std::string& name);

class AttachmentList : public QObject {
  Q_OBJECT

 public:
  // models: the main window whose preview key names the message; host: the parent widget
  // of the list (may be null in tests).
  AttachmentList(MainWindow& models, QWidget* host);
  ~AttachmentList() override;

  // The rows: Text the attachment's name, SmallIcon its safety icon, ToolTip its size.
  controls::ListView lstFiles;
  widgets::ListViewWidget* view() const { return view_; }

  // Fills the rows from a message (one per attachment, in order).
  void Fill(const MailMessage& message);
  void Clear() { lstFiles.Clear(); }
  // Whether the list is shown (the layout places it only then).
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  // The 2-second tick: every row's icon set again where it differs.
  void tmrFilesTimer();
  // 0-based position of the row under a vertical position of the list (twips); the row
  // count below the last row; -1 when there are no rows.
  int32_t FilesItemAtY(int32_t yTwips) const;
  // The right button on the list at a row position (1-based; out of range: no row): that
  // row becomes the selected one, then the menu opens (also over no row).
  void MouseDownRight(int32_t position, const QPoint& globalPos);
  // The menu is about to open: "Save All..." only with two rows or more.
  void mnuAttachmentsClick();

  // The commands. Open and Save As act on the selected rows in order.
  void AttachmentsOpen();
  void AttachmentsSaveAs();
  void AttachmentsSaveAll();

  QMenu* mnuAttachments() const { return menu_; }
  QAction* mnuAttachmentsOpen() const { return open_; }
  QAction* mnuAttachmentsSave() const { return save_; }
  QAction* mnuAttachmentsSaveAll() const { return saveAll_; }
  QTimer& tmrFiles() { return tmrFiles_; }

  // Opens a message file outside the store in a message window of its own (an attached
  // ".eml"); the working copy is deleted right after the call.
  std::function<void(const std::string& path)> DoOpenEML;
  // Ends a pane-splitter drag (mouse up on the list).
  std::function<void()> EndSplitterDrag;
  // Where the commands take the message from; unset: the message file of the preview key.
  std::function<std::optional<MailMessage>()> LoadMessage;
  // Save All: the question about unapproved types, asked once in all (false) or once for
  // every unapproved attachment (true).
  bool SaveAllAskEach = false;
  std::string SaveAllQuestion =
      "Some of the file types you are about to save have not been approved by you as being safe.\r\n\r\n"
      "Do you still wish to save them?";

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<MailMessage> LoadPreviewMessage() const;
  // The unsafe-type question: 0 skip, 1 approved (type added to the safe list), 2 go on.
  int16_t AskSafety(const std::string& name, int16_t saving);
  MainWindow& models_;
  widgets::ListViewWidget* view_ = nullptr;
  // The view is deleted with the list (it shows the list's own model); a host that goes
  // first takes it along, which the guard notices.
  QPointer<QObject> viewGuard_;
  QMenu* menu_ = nullptr;
  QAction* open_ = nullptr;
  QAction* save_ = nullptr;
  QAction* saveAll_ = nullptr;
  QTimer tmrFiles_;
  bool visible_ = false;
};

}  // namespace vt::ui

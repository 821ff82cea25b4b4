// The message window: one received message in a window of its own, safely (nothing that
// runs, loads or frames; web links of a sender who is no contact of the mailbox blocked
// unless its folder allows links; a clicked link only ever reaches the system's handler for
// "http://", "https://" and "mailto:"), with its views "Body", "Headers", "XML Source" and
// "Certificates", its attachments, mailing-list buttons, Save As, Delete, Priority and
// printing.
//
// Protocol: create the window, set MailItem (and IsTempMessage 1 for a message outside the
// store), call Init. For a stored mail the opener then takes the record out of gMails
// (clsMails::Remove with 0: its message file stays on disk). The close writes the message
// file again (atomically), marks the mail read and puts the record back; a temporary
// message leaves no file and no record behind. The window deletes itself once closed.
#pragma once
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/controls/controls.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/long_lines.h"
#include "ui/viewer/mail_layout.h"
#include "ui/viewer/mail_logic.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

namespace vt {
class clsLetter;
class clsMail;
}  // namespace vt
namespace vt::widgets {
class HtmlView;
class PictureButton;
class StatusBarWidget;
}  // namespace vt::widgets

namespace vt::ui {

class AttachmentList;

class frmMail : public QMainWindow {
  Q_OBJECT

 public:
  // The load step: the window counts itself in gNumWindows.
  explicit frmMail(QWidget* parent = nullptr);
  ~frmMail() override;

  std::shared_ptr<clsMail> MailItem;
  // The message of MailItem's file when the opener has it read already: Init takes it
  // instead of reading the file again.
  std::optional<MailMessage> Preloaded;
  int16_t IsTempMessage = 0;
  int16_t PreviewLoaded = 0;

  // Fills and shows the window. False when the message could not be loaded: the window
  // has then closed itself without saving anything, and the record stays where it was.
  bool Init();

  // The hooks of other windows (installed by the client) are windowHooks().mail.
  // The open message windows (for the orderly exit, which closes them before the save).
  static std::vector<frmMail*> OpenWindows();
  static void CloseAll();

  // ---- commands (the handlers of menus and buttons call these)
  void ViewBody();
  void ViewHeaders();
  void ViewSource();
  void ViewCertificates();
  void ViewReplies();
  MailView CurrentView() const { return view_; }
  void ListPost() { RunListCommand(ListCommand::Post); }
  void ListOwner() { RunListCommand(ListCommand::Owner); }
  void ListHelp() { RunListCommand(ListCommand::Help); }
  void ListUnsubscribe() { RunListCommand(ListCommand::Unsubscribe); }
  void SaveAs();
  void DeleteMail();
  void TogglePriority();
  void EditCopy();
  void EditSelectAll();
  void PrintMessage();  // File > Print...: the header text in the Headers view, else the message
  void PrintHTML();
  void PrintHeaders();
  void PageSetup();
  void ShowHelp();
  // A link clicked in the body.
  void OnLink(const std::string& url);

  // ---- printing
  std::string GetPrintWeb() const;
  std::string PrintHeaderHTML() const;
  const std::string& PrintFile() const { return mPrintFile; }
  int16_t mPrintPending = 0;

  // ---- layout
  void ArrangeControls();
  void RestoreWindow();
  const MailLayout& lastLayout() const { return layout_; }
  int32_t mSizeFiles = 2500;
  int16_t mSplitting = 0;
  // The splitter, driven in client twips (the mouse events of the window call these).
  void SplitterDown(int32_t x, int32_t y, Qt::MouseButton button);
  void SplitterMove(int32_t x, int32_t y);
  void SplitterUp();

  // The status timer (250 ms): window icon and flag panels.
  void tmrStatusTimer();

  // ---- what the window shows (for tests and the screenshot)
  const MailMessage& Message() const { return mMessage; }
  const std::string& BodyFile() const { return mBodyFile; }
  std::string WindowIconKey() const { return iconKey_; }
  controls::StatusBar StatusBar1;
  widgets::HtmlView* WebBrowser1() const { return WebBrowser1_; }
  widgets::HtmlView* WebBrowser2() const { return WebBrowser2_; }
  widgets::HtmlView* wbSource() const { return wbSource_; }
  QTextEdit* rtfHeaders() const { return rtfHeaders_; }
  QPlainTextEdit* txtCert() const { return txtCert_; }
  AttachmentList* lslFiles() const { return files_; }
  QLineEdit* txtSubject() const { return txtSubject_; }
  QLineEdit* txtFrom() const { return txtFrom_; }
  QLineEdit* txtDateSent() const { return txtDateSent_; }
  QLineEdit* txtReceived() const { return txtReceived_; }
  QTextEdit* txtTo() const { return txtTo_; }
  QTextEdit* txtCC() const { return txtCC_; }
  QTextEdit* txtBCC() const { return txtBCC_; }
  QFrame* shpLog() const { return shpLog_; }
  QLabel* lblLog() const { return lblLog_; }
  QPushButton* cmdReplies() const { return cmdReplies_; }
  QFrame* shpList() const { return shpList_; }
  QLabel* lblListName() const { return lblListName_; }
  QPushButton* cmdListPost() const { return cmdList_[0]; }
  QPushButton* cmdListOwner() const { return cmdList_[1]; }
  QPushButton* cmdListHelp() const { return cmdList_[2]; }
  QPushButton* cmdListUnsubscribe() const { return cmdList_[3]; }
  widgets::PictureButton* JBReply() const { return jb_[0]; }
  widgets::PictureButton* JBReplyAll() const { return jb_[1]; }
  widgets::PictureButton* JBForward() const { return jb_[2]; }
  widgets::PictureButton* JBFlag() const { return jb_[3]; }
  widgets::PictureButton* JBDelete() const { return jb_[4]; }
  QAction* mnuViewBody() const { return mnuViewBody_; }
  QAction* mnuVuewHeaders() const { return mnuVuewHeaders_; }
  QAction* mnuViewSource() const { return mnuViewSource_; }
  QAction* mnuViewCertificates() const { return mnuViewCertificates_; }
  QAction* mnuViewReplies() const { return mnuViewReplies_; }
  QAction* mnuMessageFlag() const { return mnuMessageFlag_; }
  QAction* mnuFileDelete() const { return mnuFileDelete_; }
  QAction* mnuAttachments() const;
  QWidget* client() const { return client_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildControls();
  bool Load();
  void FormUnload();
  void SaveMail();
  void SetView(MailView view);
  void SetStatusText();
  void RunListCommand(ListCommand command);
  int32_t ClientWidth() const;
  int32_t ClientHeight() const;

  MailMessage mMessage;
  int16_t mDiscard = 0;
  bool loaded_ = false;
  bool unloaded_ = false;
  int16_t linksBlocked_ = 0;
  // For a mail signed on behalf of the sender it shows (modApplication::SignedOnBehalfBy):
  // "Signed by <signer> on behalf of <sender>"; "" otherwise.
  std::string onBehalf_;
  std::string mBodyFile, mPrintFile;
  std::string iconKey_;
  MailView view_ = MailView::Body;
  MailLayout layout_;
  PrintSettings printSettings_;

  QWidget* client_ = nullptr;
  widgets::PictureButton* jb_[5] = {};
  QFrame* shpHeaders_ = nullptr;
  QLineEdit* txtSubject_ = nullptr;
  QLineEdit* txtFrom_ = nullptr;
  QLineEdit* txtDateSent_ = nullptr;
  QLineEdit* txtReceived_ = nullptr;
  widgets::ShownTextBox* txtTo_ = nullptr;
  widgets::ShownTextBox* txtCC_ = nullptr;
  widgets::ShownTextBox* txtBCC_ = nullptr;
  QLabel* lbl_[7] = {};  // Subject, From, To, CC, BCC, Sent, Received
  QFrame* shpLog_ = nullptr;
  QLabel* imgLog_ = nullptr;
  QLabel* lblLog_ = nullptr;
  QPushButton* cmdReplies_ = nullptr;
  QFrame* shpList_ = nullptr;
  QLabel* imgList_ = nullptr;
  QLabel* lblListName_ = nullptr;
  QPushButton* cmdList_[4] = {};
  widgets::HtmlView* WebBrowser1_ = nullptr;
  widgets::HtmlView* WebBrowser2_ = nullptr;
  widgets::HtmlView* wbSource_ = nullptr;
  widgets::ShownTextBox* rtfHeaders_ = nullptr;
  QPlainTextEdit* txtCert_ = nullptr;
  AttachmentList* files_ = nullptr;
  widgets::StatusBarWidget* statusBar_ = nullptr;
  controls::ImageList images_;
  QAction* mnuViewBody_ = nullptr;
  QAction* mnuVuewHeaders_ = nullptr;
  QAction* mnuViewSource_ = nullptr;
  QAction* mnuViewCertificates_ = nullptr;
  QAction* mnuViewReplies_ = nullptr;
  QAction* mnuMessageFlag_ = nullptr;
  QAction* mnuMessageBar0_ = nullptr;
  QAction* mnuFileDelete_ = nullptr;
  QTimer tmrStatus_;
};

// Opens a mail in a new message window (Init run). For a stored mail (temp 0) the caller
// then takes the record out of gMails. nullptr when the opening failed. preloaded: the
// message of the mail's file, when the caller has read it.
frmMail* OpenMailWindow(const std::shared_ptr<clsMail>& mail, int16_t temp,
                        std::optional<MailMessage> preloaded = std::nullopt);

}  // namespace vt::ui

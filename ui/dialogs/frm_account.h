// The mailbox properties dialog: six pages (Quick Setup, Receiving Mail, Sending Mail,
// Forwarding, Away Message, Style) over public copies of one mailbox's fields. The caller
// fills the fields, runs Init, shows the dialog modally and copies the fields back when
// TheMode is 1. Save also writes "OK" into the mailbox's two status files; the away
// recipients change the contacts at once.
#pragma once
#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <string>

#include "platform/controls/controls.h"
#include "records/account.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabBar;
class QTextEdit;

namespace vt::widgets {
class PictureButton;
}

// The fields the dialog carries, in declaration order (AccountKey last: read, never copied back).
#define VT_FRM_ACCOUNT_FIELDS(X) \
  X(AccountName)                 \
  X(AccountPoll)                 \
  X(AccountPollCopy)             \
  X(AccountIsDomain)             \
  X(AccountMessageSound)         \
  X(AccountSound)                \
  X(MailHost)                    \
  X(PopUsername)                 \
  X(PopPassword)                 \
  X(PopSecure)                   \
  X(PopPort)                     \
  X(AccountReceipts)             \
  X(AccountUnzip)                \
  X(SmtpHost)                    \
  X(SmtpUsername)                \
  X(SmtpPassword)                \
  X(SmtpSecure)                  \
  X(SmtpPort)                    \
  X(Smtp2Host)                   \
  X(Smtp2Username)               \
  X(Smtp2Password)               \
  X(Smtp2Secure)                 \
  X(Smtp2Port)                   \
  X(AccountFrom)                 \
  X(AccountEmail)                \
  X(ReplyTo)                     \
  X(AccountSignature)            \
  X(AccountResponseUse)          \
  X(AccountResponseText)         \
  X(AccountForwardUse)           \
  X(AccountForwardEmail)         \
  X(AccountForwardNoAttachments) \
  X(AccountForwardHeaders)       \
  X(AccountJunkDays)             \
  X(AccountSentDays)             \
  X(AccountJunkDelete)           \
  X(AccountSentDelete)           \
  X(AccountNoReceipts)           \
  X(AccountRequestReceipts)      \
  X(AccountHTMLUse)              \
  X(AccountHTMLFont)             \
  X(AccountHTMLSize)             \
  X(AccountHTMLBold)             \
  X(AccountHTMLItalic)           \
  X(AccountHTMLColor)            \
  X(AccountHTMLBackground)       \
  X(AccountHTMLPicture)          \
  X(AccountReceiveMsg)           \
  X(AccountSendMsg)              \
  X(AccountSpamKeywords)         \
  X(AccountSpamFilter)           \
  X(AccountPriorityAlerts)       \
  X(AccountMessagesAll)          \
  X(AccountDefault)

namespace vt::ui {

class frmAccount : public QDialog {
  Q_OBJECT
 public:
  explicit frmAccount(QWidget* owner = nullptr);
  ~frmAccount() override;

  int16_t TheMode = 0;
#define VT_DECLARE_FIELD(f) decltype(clsAccount::f) f{};
  VT_FRM_ACCOUNT_FIELDS(VT_DECLARE_FIELD)
#undef VT_DECLARE_FIELD
  std::string AccountKey;

  // The public fields from a mailbox, and back (every field but AccountKey).
  void FromAccount(const clsAccount& a);
  void ToAccount(clsAccount& a) const;

  void Init();
  void UpdateControls();
  void ShowPage();
  // Shows the page of that tab key ("general", "receiving", ...), as a click on its tab.
  void SelectTab(const std::string& key);
  std::string SelectedTab() const;
  // The key of the icon a tab shows ("" for none).
  std::string TabIcon(const std::string& key) const;
  void tmrTabs_Timer();

  // Control events.
  void Command1_Click();  // Save
  void Command2_Click();  // Cancel
  void Command3_Click();  // Help
  void txtPopServer_LostFocus();
  void txtUsername_LostFocus();
  void cbPOPSecure_Click();
  void cmdAddresses_Click();
  void cmdResponders_Click();
  void cmdHTMLBold_Click();
  void cmdHTMLItalic_Click();
  void cmdHTMLColor_Click();
  void cmdHTMLBack_Click();
  void cmdPicture_Click();
  void FillFonts();
  void FillSizes();

  controls::ImageList ImageList1;

  // Controls (names as on the pages).
  QTabBar* TabStrip1() const { return tabs_; }
  QLineEdit *txtName, *txtFrom, *txtEmail, *txtPOPServer2, *txtUsername2, *txtPassword2, *txtSMTPServer3;
  QCheckBox* cbxPoll;
  QLineEdit *txtPopServer, *txtUsername, *txtPassword, *txtPOPPort;
  QCheckBox *cbPOPSecure, *cbxReceipts, *cbxUnzip, *cbxWarning, *cbxSound, *cbCopy, *cbPriorityAlerts, *cbNoReceipts,
      *cbMessagesAll, *cbSpam;
  QPlainTextEdit* txtReceiveLog;
  QLineEdit *txtSMTPServer, *txtSMTPUsername, *txtSMTPPassword, *txtSMTPPort;
  QLineEdit *txtSMTPServer2, *txtSMTPUsername2, *txtSMTPPassword2, *txtSMTP2Port;
  QCheckBox *cbSMTPSecure, *cbSMTP2Secure, *cbRequestReceipts;
  QPlainTextEdit* txtSendLog;
  QCheckBox *cbForward, *cbxNoAttchments, *cbForwardHeaders;
  widgets::PictureButton* cmdAddresses;
  QPlainTextEdit* txtForward;
  QCheckBox* cbResponse;
  widgets::PictureButton* cmdResponders;
  QPlainTextEdit* rtfResponse;
  QCheckBox* cbxHTMLUse;
  QComboBox *cmdFont, *cmdSize;
  widgets::PictureButton *cmdHTMLBold, *cmdHTMLItalic, *cmdHTMLColor, *cmdHTMLBack, *cmdPicture;
  QTextEdit* txtSignature;
  widgets::PictureButton *Command1, *Command2, *Command3;
  QTimer tmrTabs;

 protected:
  void done(int r) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool QueryClose();
  void CopyBack();
  void SetTabIcon(int index, const std::string& key);
  QWidget* Page(const std::string& key) const;
  QTabBar* tabs_;
  QWidget* pages_[6] = {};
  std::string icons_[6];
  bool counted_ = false;
};

}  // namespace vt::ui

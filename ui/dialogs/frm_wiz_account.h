// The "Mailbox Setup Wizard": seven pages (label, real name, address, POP server, POP
// login, leave mail on the server, SMTP server) walked with Previous and Next; Next on the
// last page reads "Save". It works on public copies that its caller fills before Init and
// reads back when TheMode is 1.
#pragma once
#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "platform/controls/controls.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;

namespace vt::widgets {
class PictureButton;
}

namespace vt::ui {

class frmWizAccount : public QDialog {
  Q_OBJECT
 public:
  explicit frmWizAccount(QWidget* owner = nullptr);

  int16_t TheMode = 0;  // 1 after Save on page 7
  std::string AccountName;
  std::string AccountFrom;
  std::string AccountEmail;
  std::string MailHost;
  std::string PopUsername;
  std::string PopPassword;
  int16_t AccountPollCopy = 0;
  std::string SmtpHost;
  std::string SmtpUsername;  // carried through unchanged
  std::string SmtpPassword;  // carried through unchanged

  static constexpr int32_t kPages = 7;

  // Fills the pages from the public fields and shows page 1.
  void Init();
  void ShowStep();
  void CheckStep();
  void cmdNext_Click();
  void cmdPrevious_Click();
  void cmdCancel_Click();

  int32_t CurrentPage() const { return page_; }
  // The image list key of Next's picture: "next", or "ok" on the last page.
  const std::string& NextPicture() const { return nextPicture_; }
  QGroupBox* Frame(int32_t page) const { return frames_.at(static_cast<size_t>(page - 1)); }

  QLineEdit* txtLabel() const { return txtLabel_; }
  QLineEdit* txtName() const { return txtName_; }
  QLineEdit* txtEmail() const { return txtEmail_; }
  QLineEdit* txtPopAddress() const { return txtPopAddress_; }
  QLineEdit* txtPopUsername() const { return txtPopUsername_; }
  QLineEdit* txtPopPassword() const { return txtPopPassword_; }
  QCheckBox* cbCopy() const { return cbCopy_; }
  QLineEdit* txtSMTPAddress() const { return txtSMTPAddress_; }
  widgets::PictureButton* cmdNext() const { return cmdNext_; }
  widgets::PictureButton* cmdPrevious() const { return cmdPrevious_; }
  widgets::PictureButton* cmdCancel() const { return cmdCancel_; }

  controls::ImageList ImageList1;

 private:
  void MakeNextDefault();
  void SetNextPicture(const std::string& key);
  int32_t page_ = 1;
  std::string nextPicture_;
  std::array<QGroupBox*, kPages> frames_{};
  QLineEdit* txtLabel_ = nullptr;
  QLineEdit* txtName_ = nullptr;
  QLineEdit* txtEmail_ = nullptr;
  QLineEdit* txtPopAddress_ = nullptr;
  QLineEdit* txtPopUsername_ = nullptr;
  QLineEdit* txtPopPassword_ = nullptr;
  QCheckBox* cbCopy_ = nullptr;
  QLineEdit* txtSMTPAddress_ = nullptr;
  widgets::PictureButton* cmdNext_ = nullptr;
  widgets::PictureButton* cmdPrevious_ = nullptr;
  widgets::PictureButton* cmdCancel_ = nullptr;
};

}  // namespace vt::ui

// The contact properties dialog "Contact": three tabs (General, Security, Monitoring) over
// public copies of one contact's fields. Its caller fills the fields, runs Init, shows it
// modally and copies the fields back only when TheMode is 1 after it closed.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

namespace vt::ui {

class frmContact : public QDialog {
  Q_OBJECT
 public:
  // The load step: the tabs arranged, one more open editing window.
  explicit frmContact(QWidget* owner = nullptr);
  ~frmContact() override;

  // Public fields, in the order the callers know them.
  int16_t TheMode = 0;
  std::string ContactAccount;
  std::string ContactName;
  std::string ContactCompany;
  std::string ContactEmail;
  int16_t ContactFavorite = 0;
  int16_t ContactResponse = 0;
  int16_t ContactEncryption = 0;
  int16_t ContactZovazod = 0;
  int16_t ContactPingOption = 0;
  int16_t ContactPingInterval = 0;
  int16_t ContactPingWarning = 0;
  int16_t ContactSigned = 0;
  int16_t ContactWarning = 0;
  int16_t ContactHTML = 0;
  int16_t ContactPingSound = 0;
  int16_t ContactReceipts = 0;
  std::string ContactIPAddress;
  std::string ContactMailer;
  int16_t ContactIPAllow = 0;

  // Puts the public fields into the controls.
  void Init();
  // Sizes the window and shows the frame of the selected tab.
  void ArrangeTabs();
  // The help page of the selected tab.
  void ShowHelp();
  // The buttons: Save, Cancel (each runs the close check).
  void Save();
  void Cancel();
  // The interval box's text as stored: a number rounded and held within 5..60, else 15.
  static int16_t IntervalFromText(const std::string& text);

  // Controls (tests drive them).
  QTabBar* TabStrip1 = nullptr;
  QGroupBox *fmeGeneral = nullptr, *fmeSecurity = nullptr, *fmeVeltrane = nullptr;
  QLineEdit *txtName = nullptr, *txtCompany = nullptr, *txtEmail = nullptr, *txtPingInterval = nullptr,
            *txtIPAddress = nullptr;
  QCheckBox *CbxFavorite = nullptr, *cbxWarning = nullptr, *cbResponse = nullptr, *cbReceipts = nullptr,
            *cbHTML = nullptr, *cbSigned = nullptr, *cbEncryption = nullptr, *cbxZovazod = nullptr,
            *cbxPingStatus = nullptr, *cbxPingWarning = nullptr, *cbPingSound = nullptr, *cbIPAllow = nullptr;
  QLabel *Label3 = nullptr, *Label5 = nullptr, *lblIPAddress = nullptr;
  QPushButton *cmdCertSign = nullptr, *cmdCertEncrypt = nullptr, *Command1 = nullptr, *Command2 = nullptr,
              *Command3 = nullptr;

  // Handlers.
  void cbxZovazodClick();
  void cbxPingStatusClick();
  void txtEmailChange();
  void txtIPAddressClick();
  void cmdCertSignClick();
  void cmdCertEncryptClick();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The close check (refuses an empty name or address after Save), then the unload.
  void TryClose();
  bool QueryUnload();
  void Unload();
  QFrame* tabFrame_ = nullptr;
  bool unloaded_ = false;
};

// True for a dotted IPv4 address ("192.0.2.17"); the IP address box opens only such a text.
bool IsDottedAddress(const std::string& text);

// The description of the certificate the lookups found for an address ("" when none):
// serial number, validity, the subject's and the issuer's fields, one per line.
std::string CertGetInfo(const std::string& address);

}  // namespace vt::ui

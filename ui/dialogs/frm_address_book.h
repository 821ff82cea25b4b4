// The "Address Book": a modal recipient picker. Its caller hands it addresses and a
// mailbox key; the user moves contacts and groups of that mailbox, folder by folder, from
// the available list into the recipients list; after OK `addresses` holds the recipients'
// addresses joined with "; " (a group gives its members), else "".
//
// Other windows call it through AddressBookPick (or RunAddressBook for SaveMode); the client
// installs RunAddressBook as the address-book opener of ui/hooks/window_hooks.h.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

#include "platform/controls/controls.h"
#include "ui/hooks/window_hooks.h"

class QComboBox;
class QLabel;

namespace vt::widgets {
class ListViewWidget;
class PictureButton;
}  // namespace vt::widgets

namespace vt::ui {

class frmAddresses : public QDialog {
  Q_OBJECT
 public:
  explicit frmAddresses(QWidget* owner = nullptr);
  ~frmAddresses() override;

  // The result, set when the dialog closes: "" unless closed with OK and recipients exist.
  std::string addresses;
  // 1 after OK, 0 after Cancel or the close box.
  int16_t SaveMode = 0;

  // Fills the dialog from a text of addresses and a mailbox key.
  void Init(const std::string& startAddresses, const std::string& accountKey);
  void FoldersFill();
  void AvailableRedraw();
  void AvailableRemoveKey(const std::string& key);
  void RecipientAdd(int32_t position);
  void RecipientRemove(int32_t position);
  std::string RecipientAddress(int32_t position) const;

  // Handlers.
  void cmdSaveClick();
  void cmdCancelClick();
  void ListView1DblClick();
  void ListView2DblClick();
  void ListView2Delete();
  void ListView1Drop(const std::string& marker);
  void ListView2Drop(const std::string& marker);

  controls::ListView available, recipients;
  QComboBox* ImageCombo1 = nullptr;
  widgets::ListViewWidget* ListView1 = nullptr;
  widgets::ListViewWidget* ListView2 = nullptr;
  widgets::PictureButton *cmdSave = nullptr, *cmdCancel = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void Unload();
  std::string mAccountKey;
  bool unloaded_ = false;
};

// Runs the address book modally over `owner` for the mailbox; gReady is held at 0 while it
// is open and restored afterwards.
AddressBookResult RunAddressBook(QWidget* owner, const std::string& addresses, const std::string& accountKey);
// The joined recipients after OK, "" after Cancel (or OK with no recipients).
std::string AddressBookPick(QWidget* owner, const std::string& addresses, const std::string& accountKey);

}  // namespace vt::ui

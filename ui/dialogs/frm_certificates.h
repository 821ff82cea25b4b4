// The certificates window: the current user's and the machine-wide certificate store on
// two tabs, import of certificate files (.cer, .crt, .pem, .p7b; .pfx and .p12 with their
// private key after a password), export of one certificate as PEM, removal after a
// question, and a certificate's details. Modeless; while it is open the menu item that
// opened it (when given) is disabled. A file is imported away from the window's thread;
// one that takes more than a moment shows the progress window with Stop (RunAwayFromWindow).
//
// Several windows may be open at once: every command reads the store of the selected tab
// again and finds its certificate by thumbprint (each row's tag), so one window never
// undoes another's change; after a change every open window lists the store anew.
#pragma once
#include <QDialog>
#include <QPointer>
#include <memory>
#include <string>

#include "platform/certs/cert_store.h"
#include "platform/controls/controls.h"

class QAction;
class QFrame;
class QTabBar;

namespace vt::widgets {
class ListViewWidget;
class PictureButton;
}  // namespace vt::widgets

namespace vt::ui {

class frmCertificates : public QDialog {
  Q_OBJECT
 public:
  // menuItem: Security > "Certificates...", disabled while this window is open (may be null).
  explicit frmCertificates(QWidget* owner = nullptr, QAction* menuItem = nullptr);
  ~frmCertificates() override;

  // Fills the list from the store of the selected tab, sorted by name; each row's tag is
  // the certificate's thumbprint. The selected certificate stays selected.
  void RefreshList();
  void cmdImportOther_Click();
  void ImportPfx(const std::string& path);
  void cmdRemove_Click();
  void ViewCertificate();
  void ExportCertificate();
  void cmdHelp_Click();
  void LayoutCertificates();

  QTabBar* TabStrip1() const { return tabs_; }
  widgets::ListViewWidget* ListView1() const { return view_; }
  controls::ListView& rows() { return list_; }
  widgets::PictureButton* cmdHelp() const { return help_; }
  widgets::PictureButton* cmdImportOther() const { return import_; }
  widgets::PictureButton* cmdExport() const { return export_; }
  widgets::PictureButton* cmdRemove() const { return remove_; }
  widgets::PictureButton* cmdView() const { return viewButton_; }
  // The key of the selected tab: "User" or "System".
  std::string SelectedTabKey() const;

  // Opens a new window beside the main window (File > Import > "Certificate..." and
  // Security > "Certificates...").
  static frmCertificates* CertificatesShow(QWidget* owner, QAction* menuItem);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // The store of the selected tab as it is now.
  CertStore SelectedStore() const;
  // Fills the list from that store (RefreshList with the store read already).
  void ListStore(const CertStore& store);
  // The selected row's certificate in store; throws when no row is selected or the store
  // no longer holds it.
  CertificateInfo SelectedCertificate(const CertStore& store) const;
  // The selected row's thumbprint; "" when no row is selected.
  std::string SelectedThumbprint() const;
  // Every open certificates window lists its store again (after a change).
  static void RefreshAll();

  controls::ListView list_;
  controls::ImageList images_;
  QTabBar* tabs_;
  QFrame* tabBody_;
  widgets::ListViewWidget* view_;
  widgets::PictureButton *help_, *import_, *export_, *remove_, *viewButton_;
  QPointer<QAction> menuItem_;
};

}  // namespace vt::ui

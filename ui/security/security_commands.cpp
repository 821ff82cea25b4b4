/*
 * Puts the security commands into the main window's menu bar and connects each to the dialog it
 * opens. Menus are found by their visible text, so items join a menu that already exists on the
 * window instead of creating a second one. The constructor does all the wiring, and both
 * certificate items end in the same CertificatesShow.
 */
#include "ui/security/security_commands.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "ui/dialogs/frm_certificates.h"
#include "ui/dialogs/frm_safe_attachments.h"
#include "ui/dialogs/frm_security_options.h"

namespace vt::ui {

namespace {

// Works on its own copy, so the action's text keeps its mnemonic: "E&xit" compares as "Exit" while
// the menu still shows the underlined x.
QString Plain(QString s) { return s.remove('&'); }

// The title is passed without "&"; a new menu gets it in front, and Plain strips it again on the
// next lookup.
QMenu* TopMenu(QMainWindow* window, const QString& title) {
  for (QAction* a : window->menuBar()->actions()) {
    if (a->menu() && Plain(a->text()) == title) return a->menu();
  }
  return window->menuBar()->addMenu("&" + title);
}

// The "Import" submenu of the File menu: found, else made just above "Exit".
QMenu* ImportMenu(QMainWindow* window) {
  QMenu* file = TopMenu(window, "File");
  QAction* exit = nullptr;
  for (QAction* a : file->actions()) {
    if (a->menu() && Plain(a->text()) == "Import") return a->menu();
    // Only remembered here, because an "Import" submenu further down must still win. Without an
    // Exit item the submenu goes last.
    if (Plain(a->text()).startsWith("Exit")) exit = a;
  }
  auto* import = new QMenu("&Import", file);
  import->setObjectName("mnuFileImport");
  if (exit) {
    file->insertMenu(exit, import);
  } else {
    file->addMenu(import);
  }
  return import;
}

}  // namespace

SecurityCommands::SecurityCommands(QMainWindow* window) : QObject(window), window_(window) {
  QMenu* security = TopMenu(window, "Security");
  mnuToolsCertificate_ = security->addAction("Certificates...");
  mnuToolsCertificate_->setObjectName("mnuToolsCertificate");
  mnuToolsExtensions_ = security->addAction("Safe Attachments...");
  mnuToolsExtensions_->setObjectName("mnuToolsExtensions");
  mnuToolsSpam_ = security->addAction("Security Options...");
  mnuToolsSpam_->setObjectName("mnuToolsSpam");
  mnuToolsSpam_->setShortcut(QKeySequence("Ctrl+S"));
  mnuFileCertificate_ = ImportMenu(window)->addAction("Certificate...");
  mnuFileCertificate_->setObjectName("mnuFileCertificate");

  connect(mnuToolsCertificate_, &QAction::triggered, this, [this] { CertificatesShow(); });
  connect(mnuFileCertificate_, &QAction::triggered, this, [this] { CertificatesShow(); });
  connect(mnuToolsExtensions_, &QAction::triggered, this, [this] { DoExtensions(window_); });
  connect(mnuToolsSpam_, &QAction::triggered, this, [this] { DoSecurityOptions(window_); });
}

void SecurityCommands::CertificatesShow() { frmCertificates::CertificatesShow(window_, mnuToolsCertificate_); }

}  // namespace vt::ui

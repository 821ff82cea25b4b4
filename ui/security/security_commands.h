// The Security menu's certificate and option commands of the main window:
// File > Import > "Certificate..." and Security > "Certificates..." open a certificates
// window without blocking; Security > "Safe Attachments..." and "Security Options..."
// (Ctrl+S) open their modal windows.
#pragma once
#include <QObject>

class QAction;
class QMainWindow;

namespace vt::ui {

class SecurityCommands : public QObject {
  Q_OBJECT
 public:
  // Adds the items to the window's "Security" menu (made when the window has none) and the
  // "Import" submenu of its "File" menu (made when there is none).
  explicit SecurityCommands(QMainWindow* window);

  QAction* mnuFileCertificate() const { return mnuFileCertificate_; }
  QAction* mnuToolsCertificate() const { return mnuToolsCertificate_; }
  QAction* mnuToolsExtensions() const { return mnuToolsExtensions_; }
  QAction* mnuToolsSpam() const { return mnuToolsSpam_; }

  // Opens a new certificates window beside the main window.
  void CertificatesShow();

 private:
  QMainWindow* window_;
  QAction* mnuFileCertificate_ = nullptr;
  QAction* mnuToolsCertificate_ = nullptr;
  QAction* mnuToolsExtensions_ = nullptr;
  QAction* mnuToolsSpam_ = nullptr;
};

}  // namespace vt::ui

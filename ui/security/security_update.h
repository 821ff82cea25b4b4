// The security definitions update in the window: the update timer (the first check about
// 10 seconds after start, then one whenever 720 minutes have passed), the fetch moved on
// every 100 ms so that the window stays responsive, the "Security" menu's
// "Security Update..." (Ctrl+U) and the small progress window of that command.
#pragma once
#include <QObject>
#include <QTimer>

class QAction;
class QDialog;
class QMainWindow;

namespace vt::ui {

class frmProgress;

class SecurityUpdate : public QObject {
  Q_OBJECT

 public:
  // Adds the command to the window's "Security" menu (made when the window has none) and
  // starts the timers.
  explicit SecurityUpdate(QMainWindow* window);
  ~SecurityUpdate() override;

  QAction* mnuHelpDefinitions() const { return mnuHelpDefinitions_; }
  const QTimer& tmrUpdate() const { return tmrUpdate_; }
  // The progress window ("Update Security Definitions"), nullptr until first shown.
  QDialog* progressWindow() const;

 private:
  // Shows, fills or closes the progress window as the update's state says.
  void ShowProgress();
  QMainWindow* window_;
  QAction* mnuHelpDefinitions_ = nullptr;
  QTimer tmrUpdate_, tmrFetch_;
  frmProgress* frmProgress_ = nullptr;
};

}  // namespace vt::ui

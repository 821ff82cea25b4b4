/*
 * Connects the definitions update logic to the window through one menu command, two timers and two
 * global hooks. The logic calls the hooks to report a changed state, which ShowProgress copies
 * into the progress window, or to start the fetch timer. That timer steps the fetch until none is
 * running.
 */
#include "ui/security/security_update.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "core/hooks.h"
#include "models/main_window.h"
#include "pipeline/definitions.h"
#include "ui/dialogs/frm_progress.h"

namespace vt::ui {

namespace {

QMenu* SecurityMenu(QMainWindow* window) {
  for (QAction* a : window->menuBar()->actions()) {
    if (!a->menu()) continue;
    QString title = a->text();
    title.remove('&');
    if (title == "Security") return a->menu();
  }
  return window->menuBar()->addMenu("&Security");
}

}  // namespace

SecurityUpdate::SecurityUpdate(QMainWindow* window) : QObject(window), window_(window) {
  mnuHelpDefinitions_ = SecurityMenu(window)->addAction("Security Update...");
  mnuHelpDefinitions_->setObjectName("mnuHelpDefinitions");
  mnuHelpDefinitions_->setShortcut(QKeySequence("Ctrl+U"));
  connect(mnuHelpDefinitions_, &QAction::triggered, this, [] { mnuHelpDefinitionsClick(vt::frmMain().statusLine); });
  // Each hook holds a single callback, so a later instance would replace this one's.
  logicHooks().definitions.stateChanged = [this] { ShowProgress(); };
  connect(&tmrUpdate_, &QTimer::timeout, this, [] { tmrUpdateTimer(vt::frmMain().statusLine); });
  // A fetch is stepped every 100 ms while one runs, and the timer rests (the idle window
  // does not wake for it) otherwise.
  connect(&tmrFetch_, &QTimer::timeout, this, [this] {
    tmrFetchTimer(vt::frmMain().statusLine);
    if (!DefinitionsFetchRunning()) tmrFetch_.stop();
  });
  logicHooks().wake.definitions = [this] { tmrFetch_.start(100); };
  tmrUpdate_.start(10000);
  // A fetch already running before the wake hook was set could not have started the timer through
  // it, so it is picked up here.
  if (DefinitionsFetchRunning()) tmrFetch_.start(100);
}

// Both hooks capture this object and outlive it, so they are emptied before it goes.
SecurityUpdate::~SecurityUpdate() {
  logicHooks().wake.definitions = nullptr;
  logicHooks().definitions.stateChanged = nullptr;
}

void SecurityUpdate::ShowProgress() {
  const UpdateState& st = updateState();
  if (!st.progressVisible) {
    // Hidden, not deleted: the next update reuses the same window, which is created only when
    // progress is first to be shown.
    if (frmProgress_) frmProgress_->hide();
    return;
  }
  if (!frmProgress_) frmProgress_ = new frmProgress(window_);
  frmProgress_->SetCaption(st.progressCaption);
  frmProgress_->SetLabel(st.progressLabel);
  frmProgress_->SetMax(st.progressMax);
  frmProgress_->SetValue(st.progressValue);
  frmProgress_->show();
}

QDialog* SecurityUpdate::progressWindow() const { return frmProgress_; }

}  // namespace vt::ui

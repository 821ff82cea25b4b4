// The main window's commands for the transfer program and the mailbox: the "Polling" menu,
// File > "Advanced" with the message-id log items, "Organize Mailbox" (menu and button)
// with its progress window, and the status timer's values shown on the window's widgets.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <algorithm>
#include <functional>
#include <memory>

#include "base/globals.h"
#include "core/hooks.h"
#include "pipeline/control.h"
#include "pipeline/filing.h"
#include "pipeline/intake.h"
#include "pipeline/status.h"
#include "platform/widgets/busy_pointer.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/status_bar.h"
#include "ui/dialogs/work_progress.h"
#include "ui/frame/frm_main.h"

namespace vt::ui {

namespace {
const char* kFrequencyCaptions[8] = {"10 seconds", "15 seconds", "30 seconds", "60 seconds",
                                     "2 Minutes",  "5 Minutes",  "10 Minutes", "15 Minutes"};
}  // namespace

QAction* frmMain::MenuItem(const char* name) const { return findChild<QAction*>(QString::fromLatin1(name)); }

QProgressBar* frmMain::ProgressBar1() const { return statusBar_ ? statusBar_->ProgressBar("progress") : nullptr; }

void frmMain::BuildCommandMenus() {
  auto item = [](QMenu* menu, const char* name, const char* caption, const char* shortcut = "") {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    if (*shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    return a;
  };

  // File > Advanced, above Exit.
  if (auto* file = qobject_cast<QMenu*>(mnuFileExit_->parent())) {
    mnuFileAdvanced_ = new QMenu("Advanced", file);
    mnuFileAdvanced_->setObjectName("mnuFileAdvanced");
    file->insertMenu(mnuFileExit_, mnuFileAdvanced_);
    file->insertSeparator(mnuFileExit_);
    connect(item(mnuFileAdvanced_, "mnuToolsMessageIDsCreate", "Create MessageIDs Log"), &QAction::triggered, this,
            [] { mnuToolsMessageIDsCreateClick(); });
    connect(item(mnuFileAdvanced_, "mnuToolsMessageIDsDelete", "Delete MessageIDs Log"), &QAction::triggered, this,
            [] { mnuToolsMessageIDsDeleteClick(); });
  }

  // Organize (the menu that holds "Read All" when the list's commands made it).
  QAction* readAll = MenuItem("mnuToolsReadAll");
  mnuOrganize_ = readAll ? qobject_cast<QMenu*>(readAll->parent()) : nullptr;
  if (!mnuOrganize_) mnuOrganize_ = menuBar()->addMenu("&Organize");
  mnuOrganize_->setObjectName("mnuOrganize");
  QAction* organize = new QAction("Organize Mailbox", mnuOrganize_);
  organize->setObjectName("mnuToolsOrganize");
  mnuOrganize_->insertAction(mnuOrganize_->actions().isEmpty() ? nullptr : mnuOrganize_->actions().front(), organize);
  connect(organize, &QAction::triggered, this, [this] { MailsReorganize(); });
  QAction* stylesBar = mnuOrganize_->addSeparator();
  stylesBar->setObjectName("mnuToolsBar5");
  stylesBar->setVisible(false);
  QAction* styles = item(mnuOrganize_, "mnuToolsStyles", "Styles");
  styles->setVisible(false);
  connect(styles, &QAction::triggered, this, [this] {
    if (openStylesWindow) openStylesWindow();
  });
  connect(mnuOrganize_, &QMenu::aboutToShow, this, [styles] { styles->setEnabled(gNumWindows <= 0); });
  JBOSMTP()->setToolTip("Reorganize all mails for the account into folders");
  connect(JBOSMTP(), &QPushButton::clicked, this, [this] { MailsReorganize(); });
  JBOServer()->setToolTip("Show all quarantined mails");

  // Polling.
  mnuTools_ = menuBar()->addMenu("&Polling");
  mnuTools_->setObjectName("mnuTools");
  QAction* mailbox = item(mnuTools_, "mnuToolsMailbox", "POP Server Mailbox...", "Ctrl+M");
  connect(mailbox, &QAction::triggered, this, [this] {
    // One window at a time, only while the client is ready and taking in mail.
    if (gReady != 1 || !tmrDistributeMailEnabled || !openServerMailbox) return;
    openServerMailbox();
  });
  mnuTools_->addSeparator();
  QAction* abort = item(mnuTools_, "mnuToolsAbort", "Abort Poll");
  connect(abort, &QAction::triggered, this, [] { mnuToolsAbortClick(vt::frmMain()); });
  QMenu* every = mnuTools_->addMenu("Poll Every");
  every->setObjectName("mnuToolsFrequency");
  std::vector<QAction*> frequency;
  for (int n = 1; n <= 8; ++n) {
    const std::string name = "mnuToolsFrequency" + std::to_string(n);
    QAction* a = item(every, name.c_str(), kFrequencyCaptions[n - 1]);
    a->setCheckable(true);
    a->setVisible(n <= 4);  // the longer intervals are outside what the programs accept
    connect(a, &QAction::triggered, this, [n] { mnuToolsFrequencyClick(vt::frmMain(), n); });
    frequency.push_back(a);
  }
  QAction* poll = item(mnuTools_, "mnuToolsPoll", "Send and Receive Mail");
  connect(poll, &QAction::triggered, this, [] { mnuToolsPollClick(vt::frmMain()); });
  connect(mnuTools_, &QMenu::aboutToShow, this, [this, mailbox, abort, poll, frequency] {
    mnuToolsClick(vt::frmMain());
    poll->setText(QString::fromStdString(pollingMenu().mnuToolsPollCaption));
    abort->setEnabled(pollingMenu().mnuToolsAbortEnabled);
    mailbox->setEnabled(static_cast<bool>(openServerMailbox));
    for (std::size_t i = 0; i < frequency.size(); ++i) frequency[i]->setChecked(mnuToolsFrequencyChecked[i]);
  });
  connect(every, &QMenu::aboutToShow, this, [this, frequency] {
    for (std::size_t i = 0; i < frequency.size(); ++i) frequency[i]->setChecked(mnuToolsFrequencyChecked[i]);
  });

  // The status timer and the widgets it writes.
  logicHooks().status.show = [this](const StatusControls& c) { ShowStatus(c); };
  tmrStatus_.setInterval(500);
  connect(&tmrStatus_, &QTimer::timeout, this, [this] { tmrStatusTimer(); });

  // The progress window of "Organize Mailbox": over the window, its bar moving as the mails
  // are filed a short run at a time, the window served in between; no Stop.
  auto reorganizing = std::make_shared<WorkProgress*>(nullptr);  // the run's, while it runs
  LogicHooks::Reorganize& reorganize = logicHooks().reorganize;
  reorganize.Run = [this, reorganizing](int32_t maximum, const std::function<bool()>& step) {
    WorkProgress work;
    work.canStop = false;
    work.total.store(std::max(1, maximum));
    lastReorganizeMaximum = maximum;
    lastReorganizeValue = 0;
    *reorganizing = &work;
    (void)RunInSlices(this, "Reorganizing...", "Please wait while the items are reorganized...", work, step);
    *reorganizing = nullptr;
  };
  reorganize.Step = [this, reorganizing](int32_t value) {
    if (*reorganizing) (*reorganizing)->done.store(value);
    lastReorganizeValue = value;
  };
}

void frmMain::MailsReorganize() {
  widgets::BusyPointer busy;
  vt::MailsReorganize(vt::frmMain());
}

void frmMain::tmrStatusTimer() { vt::tmrStatusTimer(vt::frmMain()); }

void frmMain::ShowStatus(const StatusControls& c) {
  // The quarantine button: caption and mark written only when they differ, and the
  // picture assigned again after such a write.
  widgets::PictureButton* q = JBOServer();
  bool changed = false;
  const QString caption = QString::fromStdString(c.JBOServerCaption);
  if (q->text() != caption) {
    q->setText(caption);
    changed = true;
  }
  if (q->Marked() != c.JBOServerMarked) {
    q->SetMarked(c.JBOServerMarked);
    changed = true;
  }
  if (changed) q->SetPicture(q->Picture());

  // ProgressBar1 inside the "progress" panel (the panel itself follows the model).
  if (QProgressBar* bar = ProgressBar1()) {
    if (c.ProgressBarVisible) {
      if (bar->value() != c.ProgressBarValue) {
        bar->setValue(c.ProgressBarValue);
        bar->repaint();
      }
      if (bar->isHidden()) bar->show();
    } else {
      bar->hide();
      bar->setValue(0);
    }
  }
}

}  // namespace vt::ui

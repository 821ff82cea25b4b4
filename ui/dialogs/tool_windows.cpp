#include "ui/dialogs/tool_windows.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "base/globals.h"
#include "core/hooks.h"
#include "core/startup.h"
#include "pipeline/definitions.h"
#include "ui/dialogs/frm_info.h"
#include "ui/dialogs/frm_mailbox.h"
#include "ui/dialogs/frm_spam_log.h"
#include "ui/tray/frm_tray.h"

namespace vt::ui {

namespace {

QMenu* MenuNamed(QMainWindow* window, const QString& caption) {
  QString want = caption;
  want.remove('&');
  for (QAction* a : window->menuBar()->actions()) {
    if (!a->menu()) continue;
    QString title = a->text();
    title.remove('&');
    if (title == want) return a->menu();
  }
  return window->menuBar()->addMenu(caption);
}

QAction* Item(QMenu* menu, const char* name, const char* caption, const char* shortcut = nullptr) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(name);
  if (shortcut) a->setShortcut(QKeySequence(shortcut));
  return a;
}

}  // namespace

ToolWindowItems InstallToolWindows(QMainWindow* window, frmTray* tray, std::function<std::string()> selectedAccount) {
  ToolWindowItems items;
  QMenu* tools = MenuNamed(window, "&Tools");
  items.mnuToolsQuarantine = Item(tools, "mnuToolsQuarantine", "Quarantine...");
  // A main window that has its own "POP Server Mailbox..." item (in its Polling menu) keeps
  // it and opens the window through its own hook; any other window gets the item here.
  QAction* ownMailboxItem = window->findChild<QAction*>("mnuToolsMailbox");
  items.mnuToolsMailbox = ownMailboxItem ? ownMailboxItem : Item(tools, "mnuToolsMailbox", "POP Server Mailbox...");
  QMenu* help = MenuNamed(window, "&Help");
  items.mnuHelpHelp = Item(help, "mnuHelpHelp", "Help...", "F1");
  items.mnuHelpTips = Item(help, "mnuHelpTips", "Tips...");
  help->addSeparator();
  items.mnuHelpAbout = Item(help, "mnuHelpAbout", "About Veltrane...", "F12");

  auto quarantine = [window] { ShowQuarantine(window); };
  QObject::connect(items.mnuToolsQuarantine, &QAction::triggered, window, quarantine);
  if (auto* button = window->findChild<QPushButton*>("JBOServer"))
    QObject::connect(button, &QPushButton::clicked, window, quarantine);
  QAction* mailbox = items.mnuToolsMailbox;
  if (!ownMailboxItem)
    QObject::connect(mailbox, &QAction::triggered, window, [window, mailbox, selectedAccount] {
      if (gReady != 1 || !selectedAccount) return;
      OpenServerMailbox(window, mailbox, selectedAccount());
    });
  QAction* helpItem = items.mnuHelpHelp;
  QObject::connect(helpItem, &QAction::triggered, window,
                   [window, helpItem] { ShowHelpWindow(window, helpItem, "introduction.htm"); });
  // Every help button of the client shows its page in the help pane.
  logicHooks().help.viewer = [window, helpItem](const std::string& topic) { ShowHelpWindow(window, helpItem, topic); };
  QAction* tips = items.mnuHelpTips;
  QObject::connect(tips, &QAction::triggered, window, [window, tips] { DoTips(window, tips); });
  QAction* about = items.mnuHelpAbout;
  QObject::connect(about, &QAction::triggered, window, [window, about] { DoAbout(window, about); });
  // Not once the client is exiting (an exit while the first start's windows were open).
  if (tray)
    tray->DoTips = [window, tips] {
      if (!ShutdownDone()) DoTips(window, tips);
    };
  logicHooks().definitions.openNews = [window] { OpenNewsWindow(window); };
  // Once the stores are loaded (the event loop runs after the start-up).
  QTimer::singleShot(0, window, [] { RestoreParkedPolling(); });
  return items;
}

}  // namespace vt::ui

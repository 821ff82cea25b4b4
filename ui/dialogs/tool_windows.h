// Wires the tool windows into the main window: Tools > "Quarantine..." and the Quarantine
// button, Tools > "POP Server Mailbox...", Help > "Help...", "Tips..." and "About
// Veltrane...", the tips at the first showing of the main window, and the news window of
// the definitions update.
#pragma once
#include <functional>
#include <string>

class QAction;
class QMainWindow;

namespace vt::ui {

class frmTray;

struct ToolWindowItems {
  QAction* mnuToolsQuarantine = nullptr;
  QAction* mnuToolsMailbox = nullptr;
  QAction* mnuHelpHelp = nullptr;
  QAction* mnuHelpTips = nullptr;
  QAction* mnuHelpAbout = nullptr;
};

// selectedAccount: the mailbox of the node selected in the folder tree ("" for none).
ToolWindowItems InstallToolWindows(QMainWindow* window, frmTray* tray, std::function<std::string()> selectedAccount);

}  // namespace vt::ui

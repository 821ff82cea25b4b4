// The main window's mailbox commands: a new mailbox through the set-up wizard, the wizard
// over the selected mailbox, its properties dialog, the tree menu's "Away", "Active" and
// "Default Mailbox" switches, and the first start's welcome window. Every change ends by
// writing Accounts.dat, which the transfer program reads again at its next poll cycle.
#pragma once
#include <functional>
#include <string>

class QWidget;

namespace vt::ui {

class FolderPane;
class frmTray;

// What the commands reach of the panes: windowHooks().mailboxCommands (ui/hooks/window_hooks.h).

// "New Mailbox...": the wizard with empty fields; Save makes the mailbox (defaults, Trash,
// Sent and Drafts, support contact), writes Accounts.dat and selects its node.
void AccountWizardNew(QWidget* owner);
// "Mailbox Wizard..." and the first start: the wizard over the selected mailbox.
void AccountWizardEdit(QWidget* owner);
// "Properties..." on a mailbox node: the mailbox properties dialog.
void AccountEdit(QWidget* owner);
// The tree menu's switches on the selected mailbox.
void AccountSwitchAway();
void AccountSwitchActive();
void AccountSwitchDefault();
// Sorts the mailbox nodes by their text again.
void FoldersResort();
// The first-start welcome window, modal.
void ShowStartup(QWidget* owner);

// Handles a tree menu item that is a mailbox command; false for every other item.
bool MailboxCommand(const std::string& item, QWidget* owner);
// Wires the commands: the tray's first-start hooks and the tree menu's items (items that
// are not mailbox commands go on to the handler installed before).
void InstallMailboxCommands(frmTray* tray, FolderPane* folders, QWidget* owner);

}  // namespace vt::ui

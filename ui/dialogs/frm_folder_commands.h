// Wires the folder commands into the client: the folder dialog as the tree's folder
// editor, the progress window, the tree menu's folder items (chained after the mailbox
// commands), the tree's Delete key, folder drags and drops onto the tree, the "Empty Trash"
// and "Delete Receipts" buttons and their menu commands (Ctrl+T empties the Trash).
#pragma once

class QWidget;

namespace vt::ui {

class FolderPane;

// owner: the main window (owner of the dialogs and the progress windows; the buttons
// "cmdEmptyTrash" and "JBODeleteReceipts" are looked up among its children).
void InstallFolderCommands(FolderPane* folders, QWidget* owner);

}  // namespace vt::ui

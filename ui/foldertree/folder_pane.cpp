/*
 * Turns clicks in the folder tree into calls on callbacks that the owner sets. A node click asks
 * for a redraw; a right click selects the node, redraws, and builds a QMenu from the items
 * FolderMenuFor returns. A chosen item goes out by name through onCommand. The callbacks are
 * tested at each event, so they may be set after construction.
 */
#include "ui/foldertree/folder_pane.h"

#include <QMenu>

#include "models/main_window.h"
#include "platform/widgets/icons.h"

namespace vt::ui {

FolderPane::FolderPane(MainWindow& window, QWidget* parent)
    : QObject(parent),
      w_(window),
      caption_(new widgets::CaptionBar("Mailboxes", 90, parent)),
      tree_(new widgets::TreeViewWidget(&window.folderTree.nodes, &window.folderTree.images, parent)) {
  tree_->setObjectName("tvFolders");
  caption_->setObjectName("fmeFolders");
  connect(tree_, &widgets::TreeViewWidget::NodeClick, this, [this](int) {
    if (onRedraw) onRedraw();
  });
  connect(tree_, &widgets::TreeViewWidget::ContextMenuRequested, this,
          [this](const QPoint& pos, int node) { ContextMenu(pos, node); });
}

FolderMenu FolderPane::ContextMenu(const QPoint& globalPos, int32_t node, bool open) {
  if (onMenu) onMenu(true);
  // With -1 the selection stays as it is, and a node already selected costs no second redraw.
  if (node != -1 && w_.folderTree.nodes.SelectedItem() != node) {
    w_.folderTree.nodes.Select(node);
    if (onRedraw) onRedraw();
  }
  // Runs after the redraw, so the emptiness test sees the rows of the newly selected node.
  FolderMenu menu = FolderMenuFor(w_, node, listEmpty ? listEmpty() : w_.messageList.rows.count() == 0);
  // Deletion is deferred, so a call from within the old popup's own signal does not destroy it
  // there.
  if (popup_) popup_->deleteLater();
  popup_ = nullptr;
  if (menu.open) {
    popup_ = new QMenu(tree_);
    popup_->setObjectName("mnuFolders");
    for (const FolderMenuItem& item : menu.items) {
      if (!item.visible) continue;
      if (item.caption.empty()) {
        popup_->addSeparator();
        continue;
      }
      QAction* a = popup_->addAction(QString::fromStdString(item.caption));
      a->setObjectName(QString::fromStdString(item.name));
      a->setEnabled(item.enabled);
      if (item.checked) {
        a->setCheckable(true);
        a->setChecked(true);
      }
      if (item.name == menu.defaultItem) popup_->setDefaultAction(a);
      // The action fires after this loop has ended, so the lambda holds its own copy of the name.
      std::string name = item.name;
      connect(a, &QAction::triggered, this, [this, name] {
        if (onCommand) onCommand(name);
      });
    }
    if (open) {
      // The preview waits until the menu closes.
      connect(popup_, &QMenu::aboutToHide, this, [this] {
        if (onMenu) onMenu(false);
      });
      // popup() returns at once, so this path leaves onMenu(false) to aboutToHide.
      popup_->popup(globalPos);
      return menu;
    }
  }
  // Reached when nothing was shown, including a popup built with open false; it pairs with the
  // onMenu(true) above.
  if (onMenu) onMenu(false);
  return menu;
}

}  // namespace vt::ui

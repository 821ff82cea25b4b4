// The folder pane of the main window: the caption bar "Mailboxes" and the tree of
// mailboxes and folders (the view tvFolders of the main window's folderTree), with its
// node clicks and its context menu. The main window places the two parts.
#pragma once
#include <QObject>
#include <QPoint>
#include <functional>
#include <string>

#include "core/folder_menu.h"
#include "platform/widgets/caption_bar.h"
#include "platform/widgets/tree_view.h"

class QMenu;

namespace vt {
class MainWindow;
}

namespace vt::ui {

class FolderPane : public QObject {
  Q_OBJECT
 public:
  FolderPane(MainWindow& window, QWidget* parent);

  widgets::CaptionBar* caption() const { return caption_; }
  widgets::TreeViewWidget* tree() const { return tree_; }

  // The redraw of the panes for the selected node (set by the main window).
  std::function<void()> onRedraw;
  // Whether the message list has no rows (the Trash items are disabled then).
  std::function<bool()> listEmpty;
  // A context-menu item was chosen (its name, e.g. "mnuFoldersNew").
  std::function<void(const std::string& item)> onCommand;
  // Around the preparation and showing of the context menu (the preview holds still).
  std::function<void(bool showing)> onMenu;

  // The right click: selects the node under the pointer (redrawing the panes), then
  // builds and, unless none is offered, opens the menu. Returns the menu it built.
  FolderMenu ContextMenu(const QPoint& globalPos, int32_t node, bool open = true);
  // The popup of the last ContextMenu (nullptr when none was shown).
  QMenu* lastPopup() const { return popup_; }

 private:
  MainWindow& w_;
  widgets::CaptionBar* caption_;
  widgets::TreeViewWidget* tree_;
  QMenu* popup_ = nullptr;
};

}  // namespace vt::ui

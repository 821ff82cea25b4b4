// The notebook list pane of the main window: the heading "Notebook" and lstNotebook in
// place of the preview while "Show Notebook" is checked, its popup menu, the column
// timer, and the hidden menu items that reach it ("Show Notebook", "New Note...",
// "Sticky", and File > Import > "Plandeck..."). The items stay hidden: nothing in the
// program shows them; tests reach the pane and its windows directly.
#pragma once
#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

#include "notebook/notebook.h"

class QAction;
class QMainWindow;
class QMenu;
class QPoint;
class QWidget;

namespace vt {
class MainWindow;
}
namespace vt::widgets {
class CaptionBar;
class ListViewWidget;
}  // namespace vt::widgets

namespace vt::ui {

class frmNote;
class frmSticky;

class NotebookPane : public QObject {
  Q_OBJECT
 public:
  // The window keeps the models; owner is the Qt main window that owns the note windows.
  NotebookPane(MainWindow& w, QMainWindow* owner, widgets::CaptionBar* heading, widgets::ListViewWidget* list);
  ~NotebookPane() override;

  NotebookCommands& commands() { return commands_; }
  widgets::ListViewWidget* list() const { return list_; }

  // The main window's services the pane calls.
  std::function<void()> doResize;                      // frmMain.DoResize
  std::function<void(const std::string&)> selectLine;  // frmMain.InboxSelectLine
  std::function<void()> updateMenus;                   // frmMain.UpdateMenus
  std::function<void()> beep;
  // Holds (true) and lets go (false) the folder tree's view while an import adds folders.
  std::function<void(bool)> holdFolderTree;

  // "Show Notebook": flips the check mark, lays the window out and refills the list.
  void ViewNotebookToggle();
  // Handlers of the list and the menus.
  void ColumnClick(int32_t column);
  void NotebookOpen();
  void NotebookNew();
  void NotebookDelete();
  // Right click on the row at a position (-1: below the rows); returns the popup shown
  // (open false: prepared, not shown).
  QMenu* RightClick(const QPoint& globalPos, int32_t position, bool open = true);
  frmSticky* OpenSticky();
  void ImportPlanner();
  void tmrNotebookColumns_Timer();
  // Widths and icons of the flag and body headers (also at every message-list redraw).
  void ColumnIcons();

  // The newest note window opened from the pane (nullptr when none is open).
  frmNote* lastNoteWindow() const;

  QAction* mnuViewNotebook() const { return mnuViewNotebook_; }
  QAction* mnuMessagesNote() const { return mnuMessagesNote_; }
  QAction* mnuMessagesSticky() const { return mnuMessagesSticky_; }
  QAction* mnuFilePlandeck() const { return mnuFilePlandeck_; }
  QMenu* mnuNotebook() const { return mnuNotebook_; }
  QAction* mnuNotebookNew() const { return mnuNotebookNew_; }
  QAction* mnuNotebookDelete() const { return mnuNotebookDelete_; }

 private:
  void OpenNoteWindow(std::shared_ptr<clsNote> note);
  MainWindow& w_;
  QMainWindow* owner_;
  widgets::CaptionBar* heading_;
  widgets::ListViewWidget* list_;
  NotebookCommands commands_;
  QAction* mnuViewNotebook_ = nullptr;
  QAction* mnuMessagesNote_ = nullptr;
  QAction* mnuMessagesSticky_ = nullptr;
  QAction* mnuFilePlandeck_ = nullptr;
  QMenu* mnuNotebook_ = nullptr;
  QAction* mnuNotebookNew_ = nullptr;
  QAction* mnuNotebookDelete_ = nullptr;
  QWidget* progress_ = nullptr;
};

}  // namespace vt::ui

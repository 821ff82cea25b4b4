/*
 * Connects the notebook commands to the list control, the popup menu and the note windows. Signals
 * from the list and the menu items enter through the pane's handlers, which pass them on to
 * commands_; commands_ answers through callbacks set in the constructor, to open a note, beep,
 * move the focus or show progress. Where both the list's model and its view are synchronised, the
 * model goes first. The constructor also fills two process-wide window hooks, and the destructor
 * empties them again.
 */
#include "ui/notebook/notebook_pane.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>

#include "base/globals.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "notebook/planner.h"
#include "platform/widgets/busy_pointer.h"
#include "platform/widgets/caption_bar.h"
#include "platform/widgets/list_view.h"
#include "records/note.h"
#include "ui/dialogs/frm_progress.h"
#include "ui/hooks/window_hooks.h"
#include "ui/notebook/frm_note.h"

namespace vt::ui {

namespace {
// A note window still open at exit gives its note back before the stores are saved.
void CloseNotesAtShutdown() { frmNote::CloseAll(); }
}  // namespace

NotebookPane::NotebookPane(MainWindow& w, QMainWindow* owner, widgets::CaptionBar* heading,
                           widgets::ListViewWidget* list)
    : QObject(owner), w_(w), owner_(owner), heading_(heading), list_(list), commands_(w) {
  // The flag is static because the handler belongs to the process, not to one pane: it closes the
  // note windows of all panes, so a second pane must not register it again.
  static bool registered = false;
  if (!registered) {
    OnShutdown(&CloseNotesAtShutdown);
    registered = true;
  }
  commands_.EnsureColumns();
  commands_.ColumnIcons();
  list_->listModel()->SyncColumns();
  list_->SyncColumns();
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);

  commands_.openNote = [this](std::shared_ptr<clsNote> note) { OpenNoteWindow(std::move(note)); };
  // The wrapper looks at the pane's own callback when it is called, not now, so the main window
  // can assign beep after construction, and an unset one is skipped. The same holds for
  // updateMenus and selectLine below.
  commands_.beep = [this] {
    if (beep) beep();
  };
  commands_.setFocus = [this] {
    if (list_->isVisible()) list_->setFocus();
  };
  // The progress window of a deletion of several rows.
  commands_.progress.open = [this](const std::string& caption, const std::string& label, int32_t maximum) {
    // The commands drive the dialog without knowing its type: open creates it, value steps it and
    // close ends it. WA_DeleteOnClose makes closing free the window as well, which is why the
    // close callback clears progress_; a later value call then finds null and does nothing.
    auto* p = new frmProgress(owner_);
    p->setAttribute(Qt::WA_DeleteOnClose);
    p->SetCaption(caption);
    p->SetLabel(label);
    p->SetMax(maximum);
    p->SetValue(0);
    p->ShowNow();
    progress_ = p;
  };
  commands_.progress.value = [this](int32_t v) {
    if (auto* p = qobject_cast<frmProgress*>(progress_)) p->Step(v);
  };
  commands_.progress.close = [this] {
    if (progress_) progress_->close();
    progress_ = nullptr;
  };

  // These hooks are global and capture this pane, so they must not outlive it; the destructor
  // resets them. With two panes alive, the one built last receives the calls.
  windowHooks().note.UpdateMenus = [this] {
    if (updateMenus) updateMenus();
  };
  windowHooks().note.SelectLine = [this](const std::string& key) {
    if (selectLine) selectLine(key);
  };

  connect(list_, &widgets::ListViewWidget::ColumnClick, this, [this](int c) { ColumnClick(c); });
  connect(list_, &widgets::ListViewWidget::ItemDoubleClick, this, [this](int) { NotebookOpen(); });
  connect(list_, &widgets::ListViewWidget::ContextMenuRequested, this,
          [this](const QPoint& pos, int position) { RightClick(pos, position); });

  // The hidden items: the load step hides them and nothing shows them again.
  mnuViewNotebook_ = new QAction("Show Notebook", owner_);
  mnuViewNotebook_->setObjectName("mnuViewNotebook");
  mnuViewNotebook_->setCheckable(true);
  mnuViewNotebook_->setChecked(false);
  connect(mnuViewNotebook_, &QAction::triggered, this, [this] { ViewNotebookToggle(); });
  mnuMessagesNote_ = new QAction("New Note...", owner_);
  mnuMessagesNote_->setObjectName("mnuMessagesNote");
  connect(mnuMessagesNote_, &QAction::triggered, this, [this] { NotebookNew(); });
  mnuMessagesSticky_ = new QAction("Sticky", owner_);
  mnuMessagesSticky_->setObjectName("mnuMessagesSticky");
  connect(mnuMessagesSticky_, &QAction::triggered, this, [this] { OpenSticky(); });
  mnuFilePlandeck_ = new QAction("Plandeck...", owner_);
  mnuFilePlandeck_->setObjectName("mnuFilePlandeck");
  connect(mnuFilePlandeck_, &QAction::triggered, this, [this] { ImportPlanner(); });
  for (QAction* a : {mnuViewNotebook_, mnuMessagesNote_, mnuMessagesSticky_, mnuFilePlandeck_}) a->setVisible(false);

  mnuNotebook_ = new QMenu("Notes", owner_);
  mnuNotebook_->setObjectName("mnuNotebook");
  mnuNotebookNew_ = mnuNotebook_->addAction("New Note...");
  mnuNotebookNew_->setObjectName("mnuNotebookNew");
  mnuNotebookDelete_ = mnuNotebook_->addAction("Delete");
  mnuNotebookDelete_->setObjectName("mnuNotebookDelete");
  QFont bold = mnuNotebookNew_->font();
  bold.setBold(true);
  mnuNotebookNew_->setFont(bold);  // the default item
  mnuNotebook_->setDefaultAction(mnuNotebookNew_);
  connect(mnuNotebookNew_, &QAction::triggered, this, [this] { NotebookNew(); });
  connect(mnuNotebookDelete_, &QAction::triggered, this, [this] { NotebookDelete(); });

  // The hidden sort column is put back to width 0 when its width changes, instead of
  // looking every 100 ms (an idle window then does not wake for it).
  connect(list_->header(), &QHeaderView::sectionResized, this, [this](int logical, int, int) {
    // The zero delay runs the correction from the event loop, after the header has finished the
    // resize it is reporting. With the pane as context, a pending call is dropped when the pane is
    // destroyed.
    if (logical == 0) QTimer::singleShot(0, this, [this] { tmrNotebookColumns_Timer(); });
  });
}

NotebookPane::~NotebookPane() {
  windowHooks().note.UpdateMenus = nullptr;
  windowHooks().note.SelectLine = nullptr;
}

void NotebookPane::ViewNotebookToggle() {
  // The flag in w_ decides and the action follows it. A click on a checkable action flips its mark
  // before triggered arrives, so setChecked then usually changes nothing, but it brings the mark
  // into line when this method is called directly.
  w_.mnuViewNotebookChecked = !w_.mnuViewNotebookChecked;
  mnuViewNotebook_->setChecked(w_.mnuViewNotebookChecked);
  if (doResize) doResize();
  commands_.ColumnIcons();
  list_->BeginUpdate();
  w_.NotebookRedraw();
  list_->EndUpdate();
  list_->listModel()->SyncColumns();
  list_->SyncColumns();
}

void NotebookPane::ColumnClick(int32_t column) {
  // The object lives to the end of the method, so it also covers the column synchronising, while
  // BeginUpdate and EndUpdate enclose just the command.
  widgets::BusyPointer busy;
  list_->BeginUpdate();
  commands_.ColumnClick(column);
  list_->EndUpdate();
  list_->listModel()->SyncColumns();
  list_->SyncColumns();
}

void NotebookPane::tmrNotebookColumns_Timer() {
  if (commands_.ColumnsTimer()) list_->SyncColumns();
}

void NotebookPane::ColumnIcons() {
  commands_.ColumnIcons();
  list_->listModel()->SyncColumns();
  list_->SyncColumns();
}

void NotebookPane::NotebookOpen() { commands_.Open(); }
void NotebookPane::NotebookNew() { commands_.New(); }
void NotebookPane::NotebookDelete() { commands_.Delete(); }

QMenu* NotebookPane::RightClick(const QPoint& globalPos, int32_t position, bool open) {
  commands_.RightClick(position);
  // popup returns at once instead of waiting for a choice; the choice arrives later through the
  // triggered connections. Passing the New item places that item at the click position.
  if (open) mnuNotebook_->popup(globalPos, mnuNotebookNew_);
  return mnuNotebook_;
}

void NotebookPane::OpenNoteWindow(std::shared_ptr<clsNote> note) {
  auto* window = new frmNote(owner_);
  // Init fills the window from NoteItem, so the note has to be assigned first. The pane keeps no
  // pointer to the window; lastNoteWindow asks frmNote's own list, whose last entry is the newest.
  window->NoteItem = std::move(note);
  window->Init();
}

frmNote* NotebookPane::lastNoteWindow() const {
  auto open = frmNote::OpenWindows();
  return open.empty() ? nullptr : open.back();
}

frmSticky* NotebookPane::OpenSticky() {
  auto* sticky = new frmSticky(owner_);
  sticky->show();
  return sticky;
}

void NotebookPane::ImportPlanner() {
  // Working on a copy keeps the added beep local to the import. The folder tree and the list are
  // let go in the reverse of the order in which they were held.
  PlannerProgress p = commands_.progress;
  p.beep = [this] {
    if (beep) beep();
  };
  list_->BeginUpdate();
  if (holdFolderTree) holdFolderTree(true);
  PlannerImport(w_, p);
  if (holdFolderTree) holdFolderTree(false);
  list_->EndUpdate();
}

}  // namespace vt::ui

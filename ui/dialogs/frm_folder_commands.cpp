/*
 * Connects the folder commands to the client's windows. InstallFolderCommands fills the folder
 * hooks, through which commands open the folder editor and get a ProgressWindow, and then ties the
 * tree's menu, Delete key, drags and drops, two buttons and two actions to command functions.
 * Those handlers ask frmMain() for the main window when they run. An earlier onCommand handler
 * must be set before the call, because it is captured there and chained.
 */
#include "ui/dialogs/frm_folder_commands.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <functional>

#include "base/globals.h"
#include "core/folder_commands.h"
#include "core/hooks.h"
#include "models/main_window.h"
#include "ui/dialogs/frm_folder.h"
#include "ui/dialogs/frm_progress.h"
#include "ui/dialogs/mailbox_commands.h"
#include "ui/dialogs/work_progress.h"
#include "ui/foldertree/folder_pane.h"

namespace vt::ui {

namespace {
// Reports progress in two ways: a command drives its own loop with Show, Step and Close, or hands
// a step function to Run. Step serves both.
class ProgressWindow : public CommandProgress {
 public:
  explicit ProgressWindow(QWidget* owner) : owner_(owner) {}
  void Show(const std::string& caption, const std::string& label, int32_t min, int32_t max, int32_t value,
            bool owned) override {
    window_ = new frmProgress(owned ? owner_ : nullptr);
    // The window deletes itself on closing, so nothing here deletes it and Close drops the
    // pointer.
    window_->setAttribute(Qt::WA_DeleteOnClose);
    window_->SetCaption(caption);
    window_->SetLabel(label);
    // The range goes in before the value, since a QProgressBar ignores a value outside its range.
    window_->ProgressBar1()->setMinimum(min);
    window_->SetMax(max);
    window_->SetValue(value);
    window_->ShowNow();
  }
  void Step(int32_t value) override {
    // Under Run there is no window_, because Run closes it first; the count reaches the display
    // through work_.
    if (running_) work_.done.store(value);
    if (!window_) return;
    // The bar takes a new value every few milliseconds and the last one: setting it costs
    // more than a step of a long command (the bar makes its text again).
    if (stepped_.isValid() && stepped_.elapsed() < 5 && value < window_->Max()) return;
    // Restarted only when a value is drawn. If 10 is drawn and 11 and 12 follow within 5 ms, both
    // are skipped, unless 12 is the maximum.
    stepped_.start();
    window_->Step(value);
  }
  // Returns true when the work was not stopped. The minimum is not used, and a maximum below 1
  // becomes 1, so the total is never zero.
  bool Run(const std::string& caption, const std::string& label, int32_t, int32_t max, int32_t value, bool owned,
           const std::function<bool()>& step) override {
    Close();
    work_.canStop = false;
    work_.total.store(max < 1 ? 1 : max);
    work_.done.store(value);
    running_ = true;
    const bool stopped = RunInSlices(owned ? owner_ : nullptr, caption, label, work_, step);
    running_ = false;
    return !stopped;
  }
  void Close() override {
    if (window_) window_->close();
    window_ = nullptr;
  }
  ~ProgressWindow() override { Close(); }

 private:
  QWidget* owner_;
  frmProgress* window_ = nullptr;
  QElapsedTimer stepped_;
  WorkProgress work_;  // of Run
  bool running_ = false;
};
}  // namespace

// Call it once: a second call would connect the handlers again, and one click would run its
// command twice. The hooks keep the owner pointer, so the owner must outlive their use.
void InstallFolderCommands(FolderPane* folders, QWidget* owner) {
  LogicHooks::FolderCommands& h = logicHooks().folders;
  h.editFolder = [owner](FolderFields& fields, const std::string& caption) {
    return EditFolder(owner, fields, caption);
  };
  h.makeProgress = [owner]() -> std::unique_ptr<CommandProgress> { return std::make_unique<ProgressWindow>(owner); };
  h.AccountEdit = [owner] { AccountEdit(owner); };
  // The long passes of Delete Folder, Delete Mailbox and the drop of message rows: the
  // windows are painted and their timers run between their slices. Not the user's input: the
  // command holds the ready flag and the panes' rows meanwhile.
  h.inSlices = &RunInSlicesHoldingInput;
  if (folders) {
    auto before = folders->onCommand;
    folders->onCommand = [before](const std::string& item) {
      // FolderCommand gets the item first and the earlier handler, if there was one, only what it
      // did not take.
      if (!FolderCommand(vt::frmMain(), item) && before) before(item);
    };
    widgets::TreeViewWidget* tree = folders->tree();
    QObject::connect(tree, &widgets::TreeViewWidget::KeyPressed, tree, [](int key, int) {
      // The Delete key: only while no editing window is open.
      if (key == Qt::Key_Delete && gNumWindows <= 0) FolderDelete(vt::frmMain());
    });
    QObject::connect(tree, &widgets::TreeViewWidget::DragStarted, tree, [tree](int) {
      const std::string marker = FolderStartDrag(vt::frmMain());
      // An empty marker means that no drag starts. Otherwise this text is what canDrop and Dropped
      // receive.
      if (!marker.empty()) tree->StartTextDrag(QString::fromStdString(marker));
    });
    tree->canDrop = [](const QString& text, int32_t node) {
      return FolderDragAccepts(vt::frmMain(), text.toStdString(), node);
    };
    QObject::connect(tree, &widgets::TreeViewWidget::Dropped, tree,
                     [](const QString& text, int node) { FolderDrop(vt::frmMain(), text.toStdString(), node); });
  }
  if (owner) {
    // A button that does not exist yet is silently skipped, so the owner's children must be built
    // before this call.
    if (auto* b = owner->findChild<QPushButton*>("cmdEmptyTrash"))
      QObject::connect(b, &QPushButton::clicked, b, [] { TrashEmpty(vt::frmMain()); });
    if (auto* b = owner->findChild<QPushButton*>("JBODeleteReceipts"))
      QObject::connect(b, &QPushButton::clicked, b, [] { InboxDeleteReceipts(vt::frmMain()); });
    auto* trash = new QAction("Empty Trash", owner);
    trash->setObjectName("mnuToolsTrash");
    trash->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    trash->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(trash, &QAction::triggered, owner, [] { TrashEmpty(vt::frmMain()); });
    // A shortcut works only once its action belongs to a widget; adding it to the owner makes
    // Ctrl+T work throughout that window.
    owner->addAction(trash);
    auto* receipts = new QAction("Delete Receipts", owner);
    receipts->setObjectName("mnuToolsDeleteReceipts");
    QObject::connect(receipts, &QAction::triggered, owner, [] { InboxDeleteReceipts(vt::frmMain()); });
    owner->addAction(receipts);
  }
}

}  // namespace vt::ui

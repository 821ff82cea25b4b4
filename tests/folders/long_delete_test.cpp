// Delete Folder and Delete Mailbox over thousands of mails on the client's window: the rows
// leave the message list's view together, the window keeps serving its events meanwhile,
// and every record, message file and row of the folder or mailbox goes. Mark All as Read, a
// drop of every row onto a folder and Delete of every row over a long list: the window is
// served and the results are what they always were.
#include <QAbstractItemModel>
#include <QApplication>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/list_headings.h"
#include "platform/widgets/tree_view.h"
#include "records/globals.h"
#include "tests/folders/window_fixture.h"
#include "tests/support/time_limits.h"
#include "tests/support/window_waits.h"
#include "ui/dialogs/frm_folder_commands.h"
#include "ui/dialogs/frm_progress.h"
#include "ui/dialogs/work_progress.h"
#include "ui/foldertree/folder_pane.h"
#include "ui/frame/frm_main.h"
#include "ui/messagelist/message_pane.h"

namespace vt::test {
namespace {

class LongDelete : public FolderWindowTest {
 protected:
  void SetUp() override {
    OpenWindow();
    AddNewMailbox(A, "Home")->AccountDefault = 1;
    AddNewMailbox(B, "Work Box");
    AddFolder("T" + std::string(A), A, "Trash", kTrash);
    AddFolder("W1", A, "Work");
    InstallCommands();
    vt::logicHooks().folders.RestyleRedraw = [this] { main_->RestyleRedraw(); };
    main_->resize(1200, 800);
    main_->show();
  }
};

// What the window showed while a command ran: one of its timers, every 5 ms, notes how much
// processor time the thread used without serving it and the caption and bar value of any progress window
// on show (not modal: looked for among the top windows).
class WindowSeen {
 public:
  WindowSeen() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(5);
  }
  void Stop() {
    turns_.Turn();
    timer_.stop();
  }
  const Turns& turns() const { return turns_; }
  const std::set<std::string>& captions() const { return captions_; }
  const std::set<std::string>& labels() const { return labels_; }
  const std::set<int>& values() const { return values_; }
  int maximum() const { return maximum_; }

 private:
  void Tick() {
    turns_.Turn();
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      if (auto* bar = qobject_cast<ui::frmProgress*>(top)) {
        captions_.insert(bar->windowTitle().toStdString());
        labels_.insert(bar->Label1()->text().toStdString());
        values_.insert(bar->ProgressBar1()->value());
        maximum_ = bar->ProgressBar1()->maximum();
      }
    }
  }
  QTimer timer_;
  Turns turns_;
  std::set<std::string> captions_, labels_;
  std::set<int> values_;
  int maximum_ = 0;
};

// The list's current row is its last, where the removals begin: once every removed row
// left the view on its own and the view laid out every row again after each (a time that
// grew with the square of the rows, seconds at 30,000), with no event served until the end.
// The progress window shows its label and a bar that goes to its end (the command once ran
// its minute and more at 30,000 with none), and afterwards a node is selected (its heading
// shown): the folder's mailbox, or the mailbox that stays.
TEST_F(LongDelete, FolderAndMailboxOfThousandsOfMailsLeaveTheViewTogether) {
  constexpr int kMails = 4000;
  CostlyRemovals costly;
  const struct {
    const char* what;
    std::string node, account, folder;
    std::string caption, label, selectedAfter;
  } cases[] = {{"folder", "W1", A, "W1", "Deleting folder...", "Deleting 'Work' and its items...", A},
               {"mailbox", B, B, B, "Deleting mailbox...", "Deleting 'Work Box' and its items...", A}};
  int kept = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < kMails; ++i) AddMail(c.what + std::to_string(i), c.account, c.folder);
    AddMail(std::string("kept-") + c.what, A, A);
    Select(c.node);
    ASSERT_EQ(w().messageList.rows.count(), kMails);
    widgets::ListViewWidget* view = main_->messagePane()->list();
    QAbstractItemModel* model = view->model();
    view->setCurrentIndex(model->index(kMails - 1, 1));
    int removals = 0, ticks = 0;
    QMetaObject::Connection removed = QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved,
                                                       [&] { ++removals; });
    QTimer tick;  // one of the window's timers
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);
    boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
    WindowSeen seen;
    FolderDelete(w());
    seen.Stop();
    tick.stop();
    QObject::disconnect(removed);

    EXPECT_EQ(seen.captions(), std::set<std::string>{c.caption});
    EXPECT_EQ(seen.labels(), std::set<std::string>{c.label});
    EXPECT_EQ(seen.maximum(), kMails);
    ASSERT_FALSE(seen.values().empty());
    EXPECT_GT(*seen.values().rbegin(), kMails / 2) << "the bar moved with the removals";
    const controls::Node* selected = w().folderTree.nodes.Item(w().folderTree.SelectedNode());
    EXPECT_EQ(selected ? selected->Key : "(none)", c.selectedAfter);
    EXPECT_NE(HeadingText(w()), "") << "the heading names the node";

    EXPECT_EQ(removals, 0) << "no row left the view on its own";
    EXPECT_GT(ticks, 0) << "the window's timers ran while the mails were removed";
    EXPECT_EQ(gMails.count(), ++kept) << "only the mails elsewhere stay";
    EXPECT_FALSE(Exists(std::string("Mail") + c.what + "0.xml"));
    EXPECT_FALSE(Exists(std::string("Mail") + c.what + std::to_string(kMails - 1) + ".xml"));
    EXPECT_TRUE(Exists(std::string("Mailkept-") + c.what + ".xml"));
    EXPECT_EQ(w().folderTree.FindKey(c.node), -1);
    for (int32_t i = 1; i <= w().messageList.rows.count(); ++i)
      EXPECT_NE(gMails.FindIndex(w().messageList.rows.Item(i)->Key), -1) << "a row of a removed mail stayed";
    EXPECT_EQ(gReady, 1);
  }
}

// Input that comes while Delete Folder takes a folder of many mails out of the tree (a key that
// would move the selection to the last node, the other mailbox's; a click on the Trash) is dropped, as a modal window
// drops it: neither selects anything while the command runs, and the selection the command
// left is the one that stays once the window is served again. Offscreen: the input reaches
// the tree as the display's does.
TEST_F(LongDelete, InputDuringDeleteFolderIsDropped) {
  for (int i = 0; i < 4000; ++i) AddMail("work" + std::to_string(i), A, "W1");
  Select("W1");
  ASSERT_TRUE(WaitUntilExposed(*main_));
  widgets::TreeViewWidget* tree = main_->folderPane()->tree();
  const std::string trash = "T" + std::string(A);
  const int32_t other = w().folderTree.FindKey(trash);
  QPoint at(-1, -1);
  for (int y = 0; y < tree->viewport()->height() && at.x() < 0; ++y)
    for (int x = 4; x < tree->viewport()->width() && at.x() < 0; x += 8)
      if (tree->NodeAt(QPoint(x, y)) == other) at = QPoint(x + 16, y + 4);
  ASSERT_GE(at.x(), 0) << "the tree shows the Trash";
  const struct {
    const char* what;
    std::function<void()> give;
  } inputs[] = {
      {"a key that moves the selection to the last node", [&] { QTest::keyClick(tree, Qt::Key_End); }},
      {"a click on the Trash", [&] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at); }},
  };
  std::vector<std::string> during;
  QTimer input;  // comes between the command's slices, as the display's input does
  QObject::connect(&input, &QTimer::timeout, [&] {
    if (!ui::LongWorkRunning() || !during.empty()) return;
    for (const auto& i : inputs) {
      const std::string before = w().folderTree.SelectedKey();
      i.give();
      const std::string now = w().folderTree.SelectedKey();
      during.push_back(std::string(i.what) + (now == before ? " kept " : " moved it to ") + now);
    }
  });
  input.start(0);
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  FolderDelete(w());
  input.stop();
  ASSERT_EQ(w().folderTree.FindKey("W1"), -1) << "the folder went";
  ASSERT_EQ(during.size(), std::size(inputs)) << "the input came while the command ran";
  for (const std::string& seen : during) EXPECT_NE(seen.find(" kept "), std::string::npos) << seen;
  const std::string left = w().folderTree.SelectedKey();
  TakeWhatTheDisplaySent();
  EXPECT_EQ(w().folderTree.SelectedKey(), left) << "the selection the command left stays";
  EXPECT_NE(left, B);
  EXPECT_NE(left, trash);
}

// What the message list shows of each row: key, bold, colour, icons; and which are selected.
std::vector<std::string> ListShown(controls::ListView& rows) {
  std::vector<std::string> shown;
  for (int32_t i = 1; i <= rows.count(); ++i) {
    const controls::ListItem* r = rows.Item(i);
    std::string line = r->Key + (r->Bold ? " bold " : " plain ") + std::to_string(r->ForeColor);
    for (const std::string& icon : r->SubItemIcons) line += " " + icon;
    shown.push_back(line + (r->Selected ? " selected" : ""));
  }
  return shown;
}

// Over a mailbox of 30,000 unread mails (a row takes about a microsecond: fewer would not show
// a silence): the window's thread never runs for more than 100 ms of its processor time
// without serving its events.
// The sanitizer build, whose bound is four times as loose, checks the same results over 4,000
// (the 30,000 took it nearly three minutes of a processor).
// Mark All as Read keeps the rows and styles them again (a refill of the whole list was the
// command's one long silence), leaving the list as a redraw of the node shows it; the drop
// and Delete go a short run of rows at a time, the window served between them (each once ran
// whole, setting its bar for every row). The records end where they always did.
TEST_F(LongDelete, ListCommandsOverAMailboxOfManyMailsServeTheWindow) {
  constexpr int kMails = kSlowdown == 1 ? 30000 : 4000;
  constexpr const char* kTrash = "T10001x";
  const struct {
    const char* what;
    std::string caption;  // of the progress window; none when empty
    std::function<void()> run;
    std::string folder;  // where the mailbox's mails end
    int16_t read;
  } cases[] = {
      {"Mark All as Read", "", [] { FolderCommand(w(), "mnuFoldersRead"); }, A, 1},
      {"drop onto a folder", "Moving items...", [] { FolderDrop(w(), kItemDrag, w().folderTree.FindKey("W1")); }, "W1",
       0},
      {"Delete", "Deleting...", [this] { main_->InboxDeleteSelected(); }, kTrash, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gMails.Clear();
    for (int i = 0; i < kMails; ++i) {
      auto m = std::make_shared<clsMail>();
      m->MailFile = "Mail" + std::to_string(i) + ".xml";
      m->MailAccount = A;
      m->MailFolder = A;
      m->MailSubject = "Report " + std::to_string(i);
      m->MailFromEmail = "sender" + std::to_string(i % 50) + "@example.org";
      m->MailDateReceived = 45000 + i / 100.0;
      gMails.Add(m);
    }
    AddMail("work", A, "W1");  // another folder's unread mail stays as it is
    Select(A);
    ASSERT_EQ(w().messageList.rows.count(), kMails);
    const bool everyRow = !c.caption.empty();
    if (everyRow)
      for (int32_t i = 1; i <= w().messageList.rows.count(); ++i) w().messageList.rows.Item(i)->Selected = true;
    // Rows added to the list while the command runs (a refill adds every row again).
    auto added = std::make_shared<int>(0);
    auto counting = std::make_shared<bool>(true);
    w().messageList.rows.AddListener([added, counting](const controls::Change& change, bool about) {
      if (*counting && !about && change.kind == controls::Change::Inserted) *added += change.last - change.first + 1;
    });
    WindowSeen seen;
    const std::chrono::nanoseconds start = ThreadCpuTime();
    c.run();
    const std::chrono::duration<double> took = ThreadCpuTime() - start;
    seen.Stop();
    *counting = false;

    EXPECT_LE(seen.turns().LongestWork(), 0.1 * kSlowdown) << "processor seconds the window's thread ran in one go";
    EXPECT_EQ(gReady, 1);
    for (int i = 0; i < kMails; i += 997) {
      auto m = gMails.mItems.Item("Mail" + std::to_string(i) + ".xml");
      ASSERT_TRUE(m) << i;
      EXPECT_EQ(m->MailFolder, c.folder) << i;
      EXPECT_EQ(m->MailRead, c.read) << i;
    }
    EXPECT_EQ(gMails.mItems.Item("Mailwork.xml")->MailFolder, "W1");
    EXPECT_EQ(gMails.mItems.Item("Mailwork.xml")->MailRead, 0);
    if (everyRow) {
      // A pass that outlasted two slices (it ran on the window's thread for longer than two
      // take, however busy the machine) served the window between them: its timer ran and
      // saw the progress window.
      if (took.count() > 0.04) {
        EXPECT_GE(seen.turns().count(), 2) << "processor seconds the command took: " << took.count();
        EXPECT_EQ(seen.captions(), std::set<std::string>{c.caption});
      }
      for (const std::string& caption : seen.captions()) EXPECT_EQ(caption, c.caption);
      for (int value : seen.values()) EXPECT_TRUE(value >= 1 && value <= kMails + 1) << value;
      EXPECT_EQ(w().messageList.rows.count(), 0);
    } else {
      EXPECT_TRUE(seen.captions().empty());
      ASSERT_EQ(w().messageList.rows.count(), kMails);
      EXPECT_EQ(*added, 0) << "the rows stayed: no refill";
      const std::vector<std::string> after = ListShown(w().messageList.rows);
      EXPECT_EQ(w().messageList.rows.FirstSelected(), 1);
      main_->DoRedraw();
      EXPECT_EQ(after, ListShown(w().messageList.rows)) << "the list as a redraw shows it";
    }
  }
}

}  // namespace
}  // namespace vt::test

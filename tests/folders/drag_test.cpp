// Drags onto the folder tree: which nodes start one, which targets take which marker, and
// what the drops of folders, message rows, contacts and groups do; a drop from outside the
// program is refused by the tree widget.
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include "records/globals.h"
#include "tests/folders/fixture.h"
#include "ui/dialogs/frm_folder_commands.h"
#include "ui/foldertree/folder_pane.h"

namespace vt::test {
namespace {

using namespace ui;

class FolderDrags : public FolderTest {
 protected:
  // A contacts pane stand-in: rows of the contacts list selected as a drag source would.
  static void SelectContactRows(controls::ListView& list,
                                const std::vector<std::pair<std::string, std::string>>& rows) {
    list.Clear();
    for (const auto& [key, tag] : rows) {
      auto* r = list.Add(key, key);
      r->Tag = tag;
      r->Selected = true;
    }
  }
};

TEST_F(FolderDrags, MailboxAndSystemNodesStartNoDragAndFoldersMoveOnlyWithinTheirMailbox) {
  for (const char* k : {A, "T10001x", "S10001x", "D10001x"}) {
    Select(k);
    EXPECT_EQ(FolderStartDrag(vt::frmMain()), "") << k;
    EXPECT_FALSE(FolderDragAccepts(vt::frmMain(), kFolderDrag, w().folderTree.FindKey("W1"))) << k;
  }
  Select("P1");
  ASSERT_EQ(FolderStartDrag(vt::frmMain()), kFolderDrag);
  // Refused: a system folder, the other mailbox's node and its folders.
  for (const char* k : {"T10001x", "S10001x", "D10001x", B, "T20002x"})
    EXPECT_FALSE(FolderDragAccepts(vt::frmMain(), kFolderDrag, w().folderTree.FindKey(k))) << k;
  EXPECT_FALSE(FolderDragAccepts(vt::frmMain(), kFolderDrag, -1));
  // On its own mailbox's node it becomes a top folder; Folders.dat stores that parent.
  FolderDrop(vt::frmMain(), kFolderDrag, w().folderTree.FindKey(A));
  EXPECT_EQ(ParentOf("P1"), A);
  EXPECT_EQ(gReady, 1);
  // Dropped back onto Work: a subfolder again. Work dropped onto its own subfolder: nothing.
  FolderDrop(vt::frmMain(), kFolderDrag, w().folderTree.FindKey("W1"));
  EXPECT_EQ(ParentOf("P1"), "W1");
  Select("W1");
  ASSERT_EQ(FolderStartDrag(vt::frmMain()), kFolderDrag);
  FolderDrop(vt::frmMain(), kFolderDrag, w().folderTree.FindKey("P1"));
  EXPECT_EQ(ParentOf("W1"), A);
  EXPECT_EQ(ParentOf("P1"), "W1");
  // The stored parent key after the save is the tree's.
  Select("P1");
  FolderStartDrag(vt::frmMain());
  FolderDrop(vt::frmMain(), kFolderDrag, w().folderTree.FindKey(A));
  ASSERT_TRUE(gFolders.WriteProperties());
  MainWindow scratch;
  SetMainWindow(&scratch);
  clsFolders stored;
  stored.ReadProperties();
  SetMainWindow(window_.get());
  ASSERT_NE(stored.Item("P1"), nullptr);
  EXPECT_EQ(stored.Item("P1")->FolderParentKey, A);
  EXPECT_EQ(stored.Item("W1")->FolderParentKey, A);
}

TEST_F(FolderDrags, RowsMoveWithinTheCurrentMailboxWithAProgressWindowFromFiveRows) {
  for (int n : {4, 5}) {
    gMails.Clear();
    for (int i = 0; i < n; ++i) AddMail("m" + std::to_string(i), A, A);
    AddLetter("l" + std::to_string(n), A, A);
    w().mnuToolsSentChecked = true;
    Select(A);
    ASSERT_EQ(w().messageList.rows.count(), n + 1);
    // Every mail row selected, the letter row too when n is 4 (5 rows), else not.
    for (int32_t i = 1; i <= w().messageList.rows.count(); ++i) w().messageList.rows.Item(i)->Selected = true;
    if (n == 5) {
      w().messageList.rows.FindKey("Letterl5.xml")->Selected = false;
    } else {
      w().messageList.rows.FindKey("Mailm0.xml")->Selected = false;
    }
    progress_ = {};
    EXPECT_FALSE(FolderDragAccepts(vt::frmMain(), kItemDrag, w().folderTree.FindKey("S10001x")));
    EXPECT_FALSE(FolderDragAccepts(vt::frmMain(), kItemDrag, w().folderTree.FindKey("D10001x")));
    EXPECT_FALSE(FolderDragAccepts(vt::frmMain(), kItemDrag, w().folderTree.FindKey(B)));
    ASSERT_TRUE(FolderDragAccepts(vt::frmMain(), kItemDrag, w().folderTree.FindKey("W1")));
    FolderDrop(vt::frmMain(), kItemDrag, w().folderTree.FindKey("W1"));
    if (n == 4) {
      EXPECT_FALSE(lastFolderProgress().shown);
      EXPECT_EQ(gLetters.mItems.Item("Letterl4.xml")->LetterFolder, "W1");
      EXPECT_EQ(gMails.mItems.Item("Mailm0.xml")->MailFolder, A);
    } else {
      EXPECT_TRUE(lastFolderProgress().shown);
      EXPECT_EQ(lastFolderProgress().caption, "Moving items...");
      EXPECT_EQ(lastFolderProgress().min, 1);
      EXPECT_EQ(lastFolderProgress().max, 6);
      EXPECT_EQ(lastFolderProgress().value, 6);
      EXPECT_TRUE(lastFolderProgress().closed);
      EXPECT_EQ(gMails.mItems.Item("Mailm0.xml")->MailFolder, "W1");
    }
    EXPECT_EQ(gMails.mItems.Item("Mailm1.xml")->MailFolder, "W1");
    // The list is refilled for the node still selected: the moved rows left it.
    EXPECT_EQ(w().messageList.rows.count(), 1);
  }
  // Onto the Trash node: filed there.
  Select("W1");
  for (int32_t i = 1; i <= w().messageList.rows.count(); ++i) w().messageList.rows.Item(i)->Selected = true;
  FolderDrop(vt::frmMain(), kItemDrag, w().folderTree.FindKey("T10001x"));
  EXPECT_EQ(gMails.mItems.Item("Mailm1.xml")->MailFolder, "T10001x");
}

TEST_F(FolderDrags, ContactsMoveInTheirMailboxAndAreCopiedIntoAnotherOnce) {
  auto ann = AddContact("ann", A, "ann", "ann@example.org", A);
  auto bea = AddContact("bea", A, "bea", "Bea@Example.org", A);
  AddContact("bea2", B, "bea2", " bea@example.org ", B);
  Select(A);
  SelectContactRows(w().contactList.rows, {{"ann", "Contact"}});
  FolderDrop(vt::frmMain(), kContactDrag, w().folderTree.FindKey("T10001x"));
  EXPECT_EQ(ann->ContactFolder, "T10001x");
  EXPECT_FALSE(FolderDragAccepts(vt::frmMain(), kContactDrag, w().folderTree.FindKey("S20002x")));
  ASSERT_TRUE(FolderDragAccepts(vt::frmMain(), kContactDrag, w().folderTree.FindKey(B)));
  const int32_t before = gContacts.count();
  SelectContactRows(w().contactList.rows, {{"ann", "Contact"}, {"bea", "Contact"}, {"gone", "Contact"}});
  FolderDrop(vt::frmMain(), kContactDrag, w().folderTree.FindKey(B));
  EXPECT_EQ(gContacts.count(), before + 1);
  ASSERT_EQ(boxes().requests.size(), 1u);
  EXPECT_EQ(boxes().requests[0].text, "Bea@Example.org already exists as a contact!");
  EXPECT_EQ(boxes().requests[0].title, "Contact exists");
  std::shared_ptr<clsContact> copy;
  for (int32_t i = 1; i <= gContacts.count(); ++i)
    if (auto c = gContacts.Item(i); c->ContactAccountKey == B && c->ContactEmail() == "ann@example.org") copy = c;
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->ContactKey(), "ann");
  EXPECT_EQ(copy->ContactFolder, B);
  EXPECT_EQ(ann->ContactAccountKey, A);  // the dragged contact stays
  EXPECT_EQ(bea->ContactFolder, A);
}

TEST_F(FolderDrags, AGroupDroppedTwiceOnAnotherMailboxIsCopiedTwice) {
  auto g = std::make_shared<clsGroup>();
  g->GroupKey = "friends";
  g->GroupAccountKey = A;
  g->GroupFolder = A;
  g->GroupName = "Friends";
  for (const char* k : {"ann", "bea"}) {
    auto item = std::make_shared<clsGroupItem>();
    item->ContactKey = k;
    g->GroupItems.Add(item);
  }
  gGroups.Add(g);
  Select(A);
  for (int round = 0; round < 2; ++round) {
    SelectContactRows(w().favoriteList.rows, {{"friends", "Group"}});
    FolderDrop(vt::frmMain(), kFavoriteDrag, w().folderTree.FindKey("T20002x"));
  }
  ASSERT_EQ(gGroups.count(), 3);
  std::vector<std::string> keys;
  for (int32_t i = 2; i <= 3; ++i) {
    auto c = gGroups.Item(i);
    EXPECT_EQ(c->GroupAccountKey, B);
    EXPECT_EQ(c->GroupFolder, "T20002x");
    EXPECT_EQ(c->GroupName, "Friends");
    ASSERT_EQ(c->GroupItems.count(), 2);
    EXPECT_EQ(c->GroupItems.Item(2)->ContactKey, "bea");
    keys.push_back(c->GroupKey);
  }
  EXPECT_NE(keys[0], keys[1]);
  // Within its own mailbox the group only moves.
  SelectContactRows(w().contactList.rows, {{"friends", "Group"}});
  FolderDrop(vt::frmMain(), kContactDrag, w().folderTree.FindKey("W1"));
  EXPECT_EQ(g->GroupFolder, "W1");
  EXPECT_EQ(gGroups.count(), 3);
}

TEST_F(FolderDrags, ADropWhileNotReadyOrFromOutsideTheProgramDoesNothing) {
  auto m = AddMail("m1", A, A);
  Select(A);
  w().messageList.rows.Item(1)->Selected = true;
  gReady = 0;
  FolderDrop(vt::frmMain(), kItemDrag, w().folderTree.FindKey("W1"));
  EXPECT_EQ(m->MailFolder, A);
  gReady = 1;

  // The tree widget: a text drag that comes from another program (no source widget of ours)
  // with our marker is refused, on move and on drop.
  QWidget host;
  FolderPane pane(w(), &host);
  InstallFolderCommands(&pane, nullptr);
  pane.tree()->resize(300, 400);
  host.show();
  const QModelIndex target = pane.tree()->treeModel()->IndexOfNode(w().folderTree.FindKey("W1"));
  pane.tree()->scrollTo(target);
  const QPoint at = pane.tree()->visualRect(target).center();
  ASSERT_EQ(pane.tree()->NodeAt(at), w().folderTree.FindKey("W1"));
  QMimeData data;
  data.setText(kItemDrag);
  int moves = 0;
  QObject::connect(pane.tree(), &widgets::TreeViewWidget::DragOver, [&](const QString&, int node) {
    EXPECT_EQ(node, w().folderTree.FindKey("W1"));
    ++moves;
  });
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pane.tree()->viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pane.tree()->viewport(), &move);
  EXPECT_EQ(moves, 1);  // the move reached the tree, which refused it
  EXPECT_FALSE(move.isAccepted());
  EXPECT_EQ(pane.tree()->DropHighlight(), -1);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pane.tree()->viewport(), &drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_EQ(m->MailFolder, A);
  // The same marker from inside would be taken: the refusal is the source's.
  EXPECT_TRUE(FolderDragAccepts(vt::frmMain(), kItemDrag, w().folderTree.FindKey("W1")));
  logicHooks().folders = {};
}

}  // namespace
}  // namespace vt::test

namespace vt::test {
namespace {

TEST_F(FolderDrags, TheTreesDeleteKeyDeletesTheSelectedFolderAndADragNearTheBottomScrolls) {
  QWidget host;
  ui::FolderPane pane(w(), &host);
  ui::InstallFolderCommands(&pane, nullptr);
  pane.tree()->resize(200, 80);
  host.resize(200, 80);
  for (int i = 0; i < 20; ++i) AddFolder("F" + std::to_string(i), A, "Folder " + std::to_string(i));
  pane.tree()->expandAll();
  host.show();
  Select("P1");
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  QTest::keyClick(pane.tree(), Qt::Key_Delete);
  EXPECT_EQ(gFolders.Item("P1"), nullptr);
  EXPECT_EQ(boxes().requests.back().title, "Delete Folder?");
  // While an editing window is open the key does nothing.
  Select("F1");
  ++gNumWindows;
  QTest::keyClick(pane.tree(), Qt::Key_Delete);
  --gNumWindows;
  EXPECT_NE(gFolders.Item("F1"), nullptr);

  int moves = 0;
  QObject::connect(pane.tree(), &widgets::TreeViewWidget::DragOver, [&](const QString&, int) { ++moves; });
  QScrollBar* bar = pane.tree()->verticalScrollBar();
  bar->setValue(0);
  ASSERT_GT(bar->maximum(), 1);
  QMimeData data;
  data.setText(vt::kContactDrag);
  const QPoint nearBottom(20, pane.tree()->viewport()->height() - 2);
  QDragEnterEvent enter(nearBottom, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pane.tree()->viewport(), &enter);
  for (int i = 0; i < 2; ++i) {
    QDragMoveEvent move(nearBottom, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane.tree()->viewport(), &move);
  }
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(bar->value(), 2);
  QDragMoveEvent up(QPoint(20, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pane.tree()->viewport(), &up);
  EXPECT_EQ(bar->value(), 1);
  vt::logicHooks().folders = {};
}

}  // namespace
}  // namespace vt::test

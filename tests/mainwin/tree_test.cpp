// The folder tree: node order and images, the node tests, and the context menu table.
#include <gtest/gtest.h>

#include <QMenu>

#include "core/folder_menu.h"
#include "tests/mainwin/window_fixture.h"
#include "ui/foldertree/folder_pane.h"

namespace vt::test {
namespace {

using vt::FolderMenuFor;

// Reads the tree just as SetUp's calls left it, with no redraw in between. The fixture adds Work
// before Archive and names T1 "Junk", so the expected order and the text "Trash" can only come
// from the tree's own rules, not from the order or names of the records.
TEST_F(WindowTest, TreeOrderImagesAndNodeTests) {
  auto& t = w().folderTree.nodes;
  EXPECT_EQ(ChildTexts(""), (std::vector<std::string>{"Home", "Office"}));
  // User folders by name, then Drafts, Sent and Trash; the Trash reads "Trash" whatever
  // its name.
  EXPECT_EQ(ChildTexts("A1"), (std::vector<std::string>{"Archive", "Work", "Drafts", "Sent", "Trash"}));
  EXPECT_EQ(ChildTexts("W1"), (std::vector<std::string>{"Plans"}));
  // Only the plain user folder changes its picture when selected; the other kinds have the same
  // image in both states.
  struct Case {
    const char* key;
    const char* image;
    const char* selected;
  } cases[] = {{"A1", "mailbox", "mailbox"},
               {"W1", "folder", "folder-open"},
               {"T1", "trash", "trash"},
               {"S1", "sent", "sent"},
               {"D1", "drafts", "drafts"}};
  for (const auto& c : cases) {
    const controls::Node* n = t.Item(t.FindKey(c.key));
    ASSERT_NE(n, nullptr) << c.key;
    EXPECT_EQ(n->Image, c.image) << c.key;
    EXPECT_EQ(n->SelectedImage, c.selected) << c.key;
    // Tag carries the key of the owning mailbox, and the mailbox's own node carries its own key.
    EXPECT_EQ(n->Tag, "A1") << c.key;
  }
  // A folder with both the Sent and the Drafts flag: Drafts images and text, both tests 1.
  auto f = std::make_shared<clsFolder>();
  // Built by hand because both flags are to be set on one folder. Adding it to gFolders is enough
  // for the tree to have a node for it, as the lookup below shows.
  f->folderKey = "X1";
  f->FolderAccount = "A2";
  f->folderName = "Both";
  f->FolderSent = f->FolderDrafts = 1;
  gFolders.Add(f);
  int32_t x = w().folderTree.FindKey("X1");
  EXPECT_EQ(t.Item(x)->Image, "drafts");
  EXPECT_EQ(t.Item(x)->Text, "Drafts");
  EXPECT_EQ(w().folderTree.IsSent(x), 1);
  EXPECT_EQ(w().folderTree.IsDrafts(x), 1);
  EXPECT_EQ(w().folderTree.IsTrash(x), -1);
  // The node tests answer 1 or -1, also for an index that has no node. Compare with 1: as a plain
  // condition, -1 would count as true.
  EXPECT_EQ(w().folderTree.IsTrash(9999), -1);

  EXPECT_EQ(w().folderTree.ChildCount(w().folderTree.FindKey("A1")), 5);  // Plans lies deeper
  EXPECT_EQ(w().folderTree.ParentIndex(w().folderTree.FindKey("P1")), w().folderTree.FindKey("W1"));
  EXPECT_EQ(w().folderTree.ParentIndex(w().folderTree.FindKey("A1")), -1);
  EXPECT_EQ(w().folderTree.ParentKey("P1"), "W1");
  EXPECT_EQ(w().folderTree.ParentKey("A1"), "");
  // An unknown key gives the same empty answer as a mailbox, so an empty parent key alone does not
  // prove that the node exists.
  EXPECT_EQ(w().folderTree.ParentKey("nope"), "");
  // A node cannot move below itself; nothing changes.
  w().folderTree.MoveNode(w().folderTree.FindKey("W1"), w().folderTree.FindKey("P1"));
  // P1 is a child of W1, so carrying out the move would have made a loop cut off from A1.
  EXPECT_EQ(w().folderTree.ParentKey("W1"), "A1");
}

TEST_F(WindowTest, EmptyTreeFindsNothing) {
  // Clears the nodes only; the account and folder records stay. The lookups must then answer -1 or
  // an empty string.
  w().folderTree.nodes.Clear();
  EXPECT_EQ(w().folderTree.SelectedNode(), -1);
  EXPECT_EQ(w().folderTree.SelectedAccount(), "");
  EXPECT_EQ(w().folderTree.SelectedKey(), "");
}

TEST_F(WindowTest, ContextMenuTable) {
  auto a = gAccounts.Item("A1");
  a->AccountPoll = 1;
  a->AccountResponseUse = 1;
  const auto node = [&](const char* key) { return w().folderTree.FindKey(key); };
  using V = std::vector<std::string>;

  // Index -1 stands for no node, as when the click hits the empty part of the tree.
  auto empty = FolderMenuFor(w(), -1, true);
  EXPECT_EQ(empty.Visible(), V{"New Mailbox..."});
  EXPECT_EQ(empty.defaultItem, "mnuFoldersAccount");

  auto mailbox = FolderMenuFor(w(), node("A1"), true);
  EXPECT_EQ(mailbox.Visible(),
            (V{"New Mailbox...", "New Folder...", "Delete Mailbox", "-", "Mark All as Read", "Delete All Receipts", "-",
               "Active", "Away", "-", "Default Mailbox", "-", "Mailbox Wizard...", "Properties..."}));
  EXPECT_EQ(mailbox.defaultItem, "mnuFoldersEdit");
  EXPECT_TRUE(mailbox.Find("mnuFoldersEnable")->checked);
  EXPECT_TRUE(mailbox.Find("mnuFoldersAway")->checked);
  EXPECT_TRUE(mailbox.Find("mnuFoldersAway")->enabled);
  EXPECT_FALSE(mailbox.Find("mnuFoldersDefault")->checked);
  // The menu is worked out anew at each FolderMenuFor call, so the change shows only in a fresh
  // one, not in `mailbox`. Away becomes disabled although AccountResponseUse is still 1.
  a->AccountPoll = 0;
  EXPECT_FALSE(FolderMenuFor(w(), node("A1"), true).Find("mnuFoldersAway")->enabled);

  auto folder = FolderMenuFor(w(), node("W1"), true);
  // The list is compared in full, separators included: with the Active, Away and Default Mailbox
  // groups gone, a single "-" remains before Properties, not a run of them.
  EXPECT_EQ(folder.Visible(), (V{"New Mailbox...", "New Folder...", "Delete Folder", "-", "Mark All as Read",
                                 "Delete All Receipts", "-", "Properties..."}));
  EXPECT_TRUE(folder.Find("mnuFoldersRead")->enabled);
  EXPECT_TRUE(folder.Find("mnuFoldersDeleteReceipts")->enabled);

  // The last argument tells whether the list is empty. For the Trash, true disables Empty Trash
  // and leaves no default item, while false makes it the default.
  auto trashEmpty = FolderMenuFor(w(), node("T1"), true);
  EXPECT_EQ(trashEmpty.Visible(), (V{"Mark All as Read", "Delete All Receipts", "-", "Empty Trash"}));
  EXPECT_FALSE(trashEmpty.Find("mnuFolderTrash")->enabled);
  EXPECT_EQ(trashEmpty.defaultItem, "");
  auto trashFull = FolderMenuFor(w(), node("T1"), false);
  EXPECT_TRUE(trashFull.Find("mnuFoldersRead")->enabled);
  EXPECT_EQ(trashFull.defaultItem, "mnuFolderTrash");

  EXPECT_FALSE(FolderMenuFor(w(), node("S1"), false).open);
  EXPECT_FALSE(FolderMenuFor(w(), node("D1"), false).open);

  // With an editing window open nothing can be deleted.
  gNumWindows = 1;
  EXPECT_FALSE(FolderMenuFor(w(), node("W1"), true).Find("mnuFoldersDelete")->enabled);
  // A global, so it is put back by hand. The check above is an EXPECT, which lets the test go on
  // to this line even when it fails.
  gNumWindows = 0;
}

TEST_F(WindowTest, RightClickSelectsTheNodeAndRedraws) {
  gMails.Add(Mail("m1", "A1", "A1"));
  // Filed under A1 with status 0, yet it is the Drafts node that lists it below.
  gLetters.Add(Letter("d1", "A1", "A1", 0));
  Select("A1");
  // The pane's right click on Drafts selects it and redraws the list, but offers no menu.
  auto menu = w().folderPane()->ContextMenu(QPoint(0, 0), w().folderTree.FindKey("D1"), false);
  EXPECT_FALSE(menu.open);
  EXPECT_EQ(w().folderTree.SelectedKey(), "D1");
  EXPECT_EQ(RowKeys(), std::vector<std::string>{"Letterd1.xml"});
  // Holds only before the click on W1, which makes the first popup of this window.
  EXPECT_EQ(w().folderPane()->lastPopup(), nullptr);
  // On a folder the popup carries the visible items and its default.
  w().folderPane()->ContextMenu(QPoint(0, 0), w().folderTree.FindKey("W1"), false);
  ASSERT_NE(w().folderPane()->lastPopup(), nullptr);
  ASSERT_NE(w().folderPane()->lastPopup()->defaultAction(), nullptr);
  EXPECT_EQ(w().folderPane()->lastPopup()->defaultAction()->text(), "Properties...");
}

}  // namespace
}  // namespace vt::test

// The folder counts: captions, bold and pictures of the nodes, the Sent and Drafts counts,
// collapsed branches, and the tray's state and unread number.
#include <gtest/gtest.h>

#include <functional>

#include "core/folder_commands.h"
#include "core/folder_counts.h"
#include "records/contact.h"
#include "tests/mainwin/window_fixture.h"
#include "ui/tray/frm_tray.h"

namespace vt::test {
namespace {

class CountsTest : public WindowTest {
 protected:
  const controls::Node& Node(const std::string& key) { return *w().folderTree.nodes.Item(w().folderTree.FindKey(key)); }
  void Unread(const std::string& key, const std::string& account, const std::string& folder) {
    auto m = Mail(key, account, folder);
    m->MailRead = 0;
    gMails.Add(m);
  }
  void SelectKeys(const std::vector<std::string>& keys) {
    w().messageList.rows.ClearSelection();
    for (const auto& k : keys) {
      w().messageList.rows.FindKey(k)->Selected = true;
      w().messageList.rows.Touch(w().messageList.rows.IndexOf(k));
    }
  }
  void ExpandAll() {
    for (int32_t i = 1; i <= w().folderTree.nodes.count(); ++i) w().folderTree.nodes.Item(i)->Expanded = true;
  }
};

TEST_F(CountsTest, UnreadCaptionsBoldAndTray) {
  ExpandAll();
  for (const char* k : {"r1", "r2", "r3"}) Unread(k, "A1", "A1");
  for (const char* k : {"w1", "w2"}) Unread(k, "A1", "W1");
  Unread("lost", "GONE", "GONE");  // mailbox no longer there: counts in the tray only
  Unread("nofolder", "A2", "F?");  // no such folder: counts toward the mailbox root
  w().tmrFoldersTimer();
  EXPECT_EQ(Node("A1").Text, "Home (3)");
  EXPECT_TRUE(Node("A1").Bold);
  EXPECT_EQ(Node("W1").Text, "Work (2)");
  EXPECT_TRUE(Node("W1").Bold);
  EXPECT_EQ(Node("A2").Text, "Office (1)");
  EXPECT_EQ(Node("R1").Text, "Archive");
  EXPECT_FALSE(Node("R1").Bold);
  EXPECT_EQ(w().systemForm()->TrayUnreads, 7);
  EXPECT_EQ(w().systemForm()->TrayAlert, 0);  // no mailbox sounds for new mail
  // All read again: plain names on the next tick.
  gMails.mItems.ForEach([](const std::shared_ptr<clsMail>& m) { m->MailRead = 1; });
  w().tmrFoldersTimer();
  EXPECT_EQ(Node("A1").Text, "Home");
  EXPECT_FALSE(Node("A1").Bold);
  EXPECT_EQ(Node("W1").Text, "Work");
  EXPECT_EQ(w().systemForm()->TrayUnreads, 0);
  // While a long command runs the tree keeps its state.
  Unread("late", "A1", "A1");
  gReady = 0;
  w().tmrFoldersTimer();
  EXPECT_EQ(Node("A1").Text, "Home");
}

TEST_F(CountsTest, TrayAlertRules) {
  ExpandAll();
  gFolders.Item("T1")->FolderFlashIcon = 1;
  Unread("junk", "A1", "T1");
  w().tmrFoldersTimer();
  EXPECT_EQ(Node("T1").Text, "Junk (1)");  // the Trash shows its own name with the count
  EXPECT_TRUE(Node("T1").Bold);
  EXPECT_EQ(w().systemForm()->TrayAlert, 0);  // never from the Trash
  // A mailbox in error: -1; unread mail to signal wins over it.
  w().folderTree.nodes.Item(w().folderTree.FindKey("A2"))->Image = "mailbox-error";
  w().tmrFoldersTimer();
  EXPECT_EQ(w().systemForm()->TrayAlert, -1);
  gFolders.Item("W1")->FolderFlashIcon = 1;
  Unread("w", "A1", "W1");
  w().tmrFoldersTimer();
  EXPECT_EQ(w().systemForm()->TrayAlert, 1);
  gAccounts.Item("A2")->AccountMessageSound = 1;
  gFolders.Item("W1")->FolderFlashIcon = 0;
  Unread("o", "A2", "A2");
  w().tmrFoldersTimer();
  EXPECT_EQ(w().systemForm()->TrayAlert, 1);
}

TEST_F(CountsTest, SentDraftsAndFlaggedPictures) {
  ExpandAll();
  gLetters.Add(Letter("q1", "A1", "A1", -1));
  gLetters.Add(Letter("q2", "A1", "A1", -1));
  gLetters.Add(Letter("s1", "A1", "A1", 1));
  gLetters.Add(Letter("done", "A1", "A1", 2));
  gLetters.Add(Letter("d1", "A1", "A1", 0));
  gLetters.Add(Letter("t1", "A1", "A1", 0, 1));  // a template is no draft
  gLetters.Add(Letter("dt", "A1", "T1", 0));     // nor a draft in Trash
  auto flagged = Mail("p", "A1", "R1");
  flagged->MailPriority = 1;  // read, but flagged
  gMails.Add(flagged);
  w().tmrFoldersTimer();
  EXPECT_EQ(Node("S1").Text, "Sent (3)");
  EXPECT_TRUE(Node("S1").Bold);
  EXPECT_EQ(Node("D1").Text, "Drafts (1)");
  EXPECT_EQ(Node("R1").Image, "folder-flagged");
  EXPECT_EQ(Node("W1").Image, "folder");
  EXPECT_EQ(Node("T1").Image, "trash");
  // An alert folder with unread mail, and a warned contact's mail: flagged too.
  gFolders.Item("W1")->FolderAlert = 1;
  Unread("a", "A1", "W1");
  auto c = std::make_shared<clsContact>();
  c->SetContactKey("C1");
  c->ContactAccountKey = "A1";
  c->SetContactEmail("warn@example.org");
  c->ContactWarning = 1;
  gContacts.Add(c);
  auto warned = Mail("warn", "A1", "T1");
  warned->MailRead = 0;
  warned->MailFromEmail = "warn@example.org";
  gMails.Add(warned);
  flagged->MailPriority = 0;
  w().tmrFoldersTimer();
  EXPECT_EQ(Node("W1").Image, "folder-flagged");
  EXPECT_EQ(Node("T1").Image, "folder-flagged");
  EXPECT_EQ(Node("R1").Image, "folder");
  EXPECT_EQ(Node("R1").SelectedImage, "folder-open");
}

TEST_F(CountsTest, AContactsWarningAndAddressEditedAfterAPassCountOnTheNext) {
  ExpandAll();
  auto c = std::make_shared<clsContact>();
  c->SetContactKey("C1");
  c->ContactAccountKey = "A1";
  c->SetContactEmail("warn@example.org");
  gContacts.Add(c);
  auto warned = Mail("warn", "A1", "T1");
  warned->MailRead = 0;
  warned->MailFromEmail = "warn@example.org";
  gMails.Add(warned);
  w().tmrFoldersTimer();
  EXPECT_EQ(Node("T1").Image, "trash");
  // Each step edits only the contact, nothing the mails' tally reads of its own.
  const struct {
    const char* step;
    std::function<void()> edit;
    const char* image;
  } steps[] = {
      {"warning set", [&] { c->ContactWarning = 1; }, "folder-flagged"},
      {"address changed", [&] { c->SetContactEmail("other@example.org"); }, "trash"},
      {"address back", [&] { c->SetContactEmail("warn@example.org"); }, "folder-flagged"},
      {"moved to another mailbox", [&] { c->ContactAccountKey = "A2"; }, "trash"},
      {"moved back", [&] { c->ContactAccountKey = "A1"; }, "folder-flagged"},
      {"warning cleared", [&] { c->ContactWarning = 0; }, "trash"},
  };
  for (const auto& s : steps) {
    s.edit();
    w().tmrFoldersTimer();
    EXPECT_EQ(Node("T1").Image, s.image) << s.step;
  }
}

TEST_F(CountsTest, CollapsedBranchesShowWhatTheyHold) {
  ExpandAll();
  auto& t = w().folderTree.nodes;
  t.Item(w().folderTree.FindKey("A1"))->Expanded = false;
  Unread("plan", "A1", "P1");
  w().tmrFoldersTimer();
  // The collapsed mailbox is bold but keeps its caption and its status picture.
  EXPECT_TRUE(Node("A1").Bold);
  EXPECT_EQ(Node("A1").Text, "Home");
  EXPECT_EQ(Node("A1").Image, "mailbox");
  EXPECT_EQ(FoldersCollapsedAncestor(w(), w().folderTree.FindKey("P1")), w().folderTree.FindKey("A1"));
  // Expanded again: the next tick takes the bold away.
  t.Item(w().folderTree.FindKey("A1"))->Expanded = true;
  w().tmrFoldersTimer();
  EXPECT_FALSE(Node("A1").Bold);
  EXPECT_EQ(FoldersCollapsedAncestor(w(), w().folderTree.FindKey("P1")), -1);
  // A collapsed folder whose subfolder is flagged shows the flagged picture itself.
  t.Item(w().folderTree.FindKey("W1"))->Expanded = false;
  gMails.mItems.Item("Mailplan.xml")->MailRead = 1;
  gMails.mItems.Item("Mailplan.xml")->MailPriority = 1;
  w().tmrFoldersTimer();
  EXPECT_EQ(Node("W1").Image, "folder-flagged");
  EXPECT_FALSE(Node("W1").Bold);
  // A bold Drafts node does not make its collapsed mailbox bold; a bold Sent node does.
  t.Item(w().folderTree.FindKey("A1"))->Expanded = false;
  gLetters.Add(Letter("d", "A1", "A1", 0));
  w().tmrFoldersTimer();
  EXPECT_TRUE(Node("D1").Bold);
  EXPECT_FALSE(Node("A1").Bold);
  gLetters.Add(Letter("q", "A1", "A1", -1));
  w().tmrFoldersTimer();
  EXPECT_TRUE(Node("A1").Bold);
}

// The counts follow what the window's commands do to the mails: mail that arrives, is
// read, moved, deleted or flagged (a tick with nothing changed counts nothing again).
TEST_F(CountsTest, FollowTheWindowsCommands) {
  using V = std::vector<std::string>;
  ExpandAll();
  for (const char* k : {"a", "b", "c"}) Unread(k, "A1", "A1");
  Unread("w", "A1", "W1");
  auto tick = [&] {
    w().tmrFoldersTimer();
    return V{Node("A1").Text, Node("W1").Text, Node("R1").Text, Node("T1").Text};
  };
  EXPECT_EQ(tick(), (V{"Home (3)", "Work (1)", "Archive", "Junk"}));
  EXPECT_EQ(tick(), (V{"Home (3)", "Work (1)", "Archive", "Junk"}));
  // Arrives (filed as the intake files it).
  Unread("new", "A1", "A1");
  EXPECT_EQ(tick(), (V{"Home (4)", "Work (1)", "Archive", "Junk"}));
  // Read: the list's "mark all as read" in Work.
  Select("W1");
  w().InboxReadAll();
  EXPECT_EQ(tick(), (V{"Home (4)", "Work", "Archive", "Junk"}));
  // Moved: two rows of Home dropped onto Archive.
  Select("A1");
  SelectKeys({"Maila.xml", "Mailb.xml"});
  FolderDrop(w(), kItemDrag, w().folderTree.FindKey("R1"));
  EXPECT_EQ(tick(), (V{"Home (2)", "Work", "Archive (2)", "Junk"}));
  // Deleted: into the Trash, then out of the store.
  SelectKeys({"Mailc.xml"});
  w().InboxDeleteSelected();
  EXPECT_EQ(tick(), (V{"Home (1)", "Work", "Archive (2)", "Junk (1)"}));
  Select("T1");
  SelectKeys({"Mailc.xml"});
  w().InboxDeleteSelected();
  EXPECT_EQ(tick(), (V{"Home (1)", "Work", "Archive (2)", "Junk"}));
  EXPECT_EQ(w().systemForm()->TrayUnreads, 3);
  // Flagged from the list: the folder's picture.
  Select("R1");
  SelectKeys({"Maila.xml"});
  EXPECT_EQ(Node("R1").Image, "folder");
  w().InboxTogglePriority();
  tick();
  EXPECT_EQ(Node("R1").Image, "folder-flagged");
}

}  // namespace
}  // namespace vt::test

// Deleting folders and mailboxes, Mark All as Read, Delete Receipts and Empty Trash on the
// fixture stores.
#include "core/document.h"
#include "records/globals.h"
#include "tests/folders/fixture.h"

namespace vt::test {
namespace {

// Checks the folder and mailbox commands by calling them directly on the main window and then
// looking at three places: the global stores, the files on disk and the tree or message list. A
// test fills the stores, selects a node, queues the answer for a coming question box and runs the
// command, which works on the current selection. Answers must be queued before the call, because
// the box asks during it. Several tests end by checking that gReady is 1, since commands such as a
// drop do nothing while it is 0.
class FolderCommands : public FolderTest {};

TEST_F(FolderCommands, FolderDeleteRefusesParentsAndSystemFoldersAndRemovesWhatTheFolderHolds) {
  AddMail("m1", A, "P1");
  AddLetter("l1", A, "P1");
  AddContact("c1", A, "c1", "c1@example.org", "P1");
  auto group = std::make_shared<clsGroup>();
  group->GroupKey = "g1";
  group->GroupAccountKey = A;
  group->GroupFolder = "P1";
  gGroups.Add(group);
  // m2 lies in the parent W1, not in P1, so its removal is checked only after W1 itself is deleted
  // at the end.
  AddMail("m2", A, "W1");
  // A folder with a subfolder: the Part's box, nothing removed.
  Select("W1");
  vt::FolderDelete(vt::frmMain());
  // ASSERT rather than EXPECT, because the next lines index requests[0].
  ASSERT_EQ(boxes().requests.size(), 1u);
  EXPECT_EQ(boxes().requests[0].text,
            "You must first delete all subfolders of this folder before the folder can be deleted.");
  EXPECT_EQ(boxes().requests[0].title, "Folder delete");
  EXPECT_NE(gFolders.Item("W1"), nullptr);
  // System folders: silently nothing.
  for (const char* k : {"T10001x", "S10001x", "D10001x"}) {
    Select(k);
    vt::FolderDelete(vt::frmMain());
  }
  // Still the one box from W1: a refused system folder neither informs nor asks.
  EXPECT_EQ(boxes().requests.size(), 1u);
  // Three system folders for each of the two mailboxes plus W1 and P1 make 8, so nothing has been
  // removed yet.
  EXPECT_EQ(gFolders.count(), 8);
  // No to the question keeps the leaf; Yes removes it with its mails, letters and contacts.
  Select("P1");
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::No));
  vt::FolderDelete(vt::frmMain());
  EXPECT_EQ(boxes().requests.back().text,
            "Are you sure you want to delete the 'Projects' folder and all of it's items?");
  // The second button is preselected, so the deletion is not the default choice.
  EXPECT_EQ(boxes().requests.back().preselected, MsgDefault::Second);
  EXPECT_NE(gFolders.Item("P1"), nullptr);
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  vt::FolderDelete(vt::frmMain());
  EXPECT_EQ(gFolders.Item("P1"), nullptr);
  // The node has to leave the tree as well as the record leaving gFolders. FindKey and FindIndex
  // report a missing key with -1, while Item gives a null pointer.
  EXPECT_EQ(w().folderTree.FindKey("P1"), -1);
  EXPECT_EQ(gMails.FindIndex("Mailm1.xml"), -1);
  EXPECT_FALSE(Exists("Mailm1.xml"));
  EXPECT_EQ(gLetters.FindIndex("Letterl1.xml"), -1);
  EXPECT_FALSE(Exists("Letterl1.xml"));
  EXPECT_EQ(gContacts.FindIndex("c1"), -1);
  // A group filed in the folder goes with it, just like the mails, letters and contacts.
  EXPECT_EQ(gGroups.Item("g1"), nullptr);
  // The parent is a leaf now and goes too.
  Select("W1");
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  vt::FolderDelete(vt::frmMain());
  EXPECT_EQ(gFolders.Item("W1"), nullptr);
  EXPECT_EQ(gMails.FindIndex("Mailm2.xml"), -1);
  EXPECT_EQ(gReady, 1);
}

TEST_F(FolderCommands, DeletingTheOnlyMailboxIsRefused) {
  Select(B);
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  vt::FolderDelete(vt::frmMain());  // B goes
  // The refusal can only be tested with one mailbox left, so the test stops here if B is still
  // present.
  ASSERT_EQ(gAccounts.count(), 1);
  Select(A);
  vt::FolderDelete(vt::frmMain());
  EXPECT_EQ(boxes().requests.back().text, "You cannot delete your only remaining mailbox");
  EXPECT_EQ(boxes().requests.back().title, "Warning");
  EXPECT_EQ(gAccounts.count(), 1);
  // B took its three system folders with it, 8 - 3 = 5. A keeps its own three, W1 and P1.
  EXPECT_EQ(gFolders.count(), 5);
}

TEST_F(FolderCommands, DeletingAMailboxRemovesEverythingOfIt) {
  AddMail("a1", A, A);
  AddMail("b1", B, B);
  // b2 sits in B's Trash and b1 at the mailbox node, so the deletion has to reach the mailbox's
  // folders too.
  AddMail("b2", B, "T20002x");
  AddLetter("bl", B, B);
  AddContact("cb", B, "cb", "x@example.org", B);
  // Both contacts have the same e-mail address and differ in mailbox, so removal must go by the
  // account and not by the address.
  AddContact("ca", A, "ca", "x@example.org", A);
  auto g = std::make_shared<clsGroup>();
  g->GroupKey = "gB";
  g->GroupAccountKey = B;
  g->GroupFolder = B;
  gGroups.Add(g);
  auto n = std::make_shared<clsNote>();
  n->NoteKey = "nB";
  n->NoteAccount = B;
  n->NoteFolder = B;
  gNotes.Add(n);
  auto s = std::make_shared<clsSpamlog>();
  s->SpamAccount = B;
  s->SpamXMLFile = "SpamB.xml";
  Touch(s->SpamXMLFile);
  gSpamLogs.Add(s);
  const std::string b = B;
  // These files carry the mailbox key in their names, and no record in the stores set up here
  // lists them. The deletion therefore has to build the same names from the key.
  const std::vector<std::string> six = {"incoming" + b + ".xml",        "outgoing" + b + ".xml",
                                        "Temp/LogSend" + b + ".dat",    "Temp/LogReceive" + b + ".dat",
                                        "Temp/StatusSend" + b + ".dat", "Temp/StatusReceive" + b + ".dat"};
  for (const auto& f : six) Touch(f);
  // A's file differs from B's only in the key and must still exist at the end.
  Touch("incoming" + std::string(A) + ".xml");

  Select(B);
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  vt::FolderDelete(vt::frmMain());
  EXPECT_EQ(boxes().requests.back().text,
            "Are you sure you want to delete the 'Work Box' mailbox and all of it's items?");
  EXPECT_EQ(boxes().requests.back().title, "Delete Mailbox?");
  EXPECT_EQ(gAccounts.Item(b), nullptr);
  EXPECT_EQ(w().folderTree.FindKey(b), -1);
  for (const char* m : {"Mailb1.xml", "Mailb2.xml"}) {
    EXPECT_EQ(gMails.FindIndex(m), -1);
    EXPECT_FALSE(Exists(m));
  }
  EXPECT_EQ(gLetters.FindIndex("Letterbl.xml"), -1);
  EXPECT_FALSE(Exists("Letterbl.xml"));
  EXPECT_EQ(gContacts.FindIndex("cb"), -1);
  EXPECT_NE(gContacts.FindIndex("ca"), -1);
  // The system folder keys are a letter followed by the mailbox key, as in T20002x.
  for (const char* f : {"T", "S", "D"}) EXPECT_EQ(gFolders.Item(f + b), nullptr);
  EXPECT_EQ(gFolders.count(), 5);
  EXPECT_EQ(gSpamLogs.count(), 0);
  EXPECT_FALSE(Exists("SpamB.xml"));
  for (const auto& f : six) EXPECT_FALSE(Exists(f)) << f;
  EXPECT_TRUE(Exists("incoming" + std::string(A) + ".xml"));
  // Its groups and notes go too, so the next start finds no record without its mailbox
  // (which it would take for a damaged store).
  EXPECT_EQ(gGroups.Item("gB"), nullptr);
  EXPECT_EQ(gNotes.FindIndex("nB"), -1);
  // A's mail survives in memory here and is looked up again after the restart below.
  EXPECT_NE(gMails.FindIndex("Maila1.xml"), -1);
  // SaveDocument has not been called yet, so the deletion itself must have updated the stored
  // mailboxes.
  auto stored = Reread();
  EXPECT_EQ(stored->count(), 1);
  EXPECT_EQ(stored->Item(b), nullptr);
  EXPECT_NE(stored->Item(std::string(A)), nullptr);
  // Saves what is left and loads it again, which shows that the remaining records fit together and
  // that no file is reported as damaged.
  SaveDocument(vt::frmMain());
  InitDocument(vt::frmMain());
  EXPECT_EQ(DamagedFilesText(), "");
  EXPECT_NE(gMails.FindIndex("Maila1.xml"), -1);
}

// Only mails filed directly at the selected node are marked. The mailbox node leaves W1 and P1
// alone, and W1 in turn leaves its subfolder P1 alone.
TEST_F(FolderCommands, MarkAllAsReadAtAMailboxNodeLeavesFolderMailsUnread) {
  auto top = AddMail("t1", A, A);
  auto inFolder = AddMail("f1", A, "W1");
  auto inSub = AddMail("p1", A, "P1");
  Select(A);
  vt::FolderMarkRead(vt::frmMain());
  EXPECT_EQ(top->MailRead, 1);
  EXPECT_EQ(inFolder->MailRead, 0);
  EXPECT_EQ(inSub->MailRead, 0);
  Select("W1");
  vt::FolderMarkRead(vt::frmMain());
  EXPECT_EQ(inFolder->MailRead, 1);
  EXPECT_EQ(inSub->MailRead, 0);
}

TEST_F(FolderCommands, DeleteReceiptsRemovesOnlyReceiptSubjectsOfMails) {
  // The flag says whether the subject counts as a receipt. The prefix must stand at the very
  // start, in upper or lower case, and include the colon: "Re: Read: Plans" fails on the position,
  // "Reading list" and "Deleted items" on the missing colon.
  const std::pair<const char*, bool> subjects[] = {{"Read: Plans", true},     {"deleted: Old", true},
                                                   {"NOT READ: Offer", true}, {"Re: Read: Plans", false},
                                                   {"Reading list", false},   {"Hello", false},
                                                   {"Deleted items", false}};
  int i = 0;
  for (const auto& [subject, receipt] : subjects) AddMail("r" + std::to_string(i++), A, A, subject, 1);
  AddLetter("lr", A, A, "Read: my letter");
  // Set before the selection so that the letter is listed as well: 7 mails and 1 letter give the 8
  // rows asserted below.
  w().mnuToolsSentChecked = true;
  Select(A);
  ASSERT_EQ(w().messageList.rows.count(), 8);
  vt::InboxDeleteReceipts(vt::frmMain());
  // Counting again from 0 in the same order rebuilds the file names Mailr0.xml to Mailr6.xml.
  i = 0;
  for (const auto& [subject, receipt] : subjects) {
    const std::string file = "Mailr" + std::to_string(i++) + ".xml";
    EXPECT_EQ(gMails.FindIndex(file) == -1, receipt) << subject;
    EXPECT_EQ(Exists(file), !receipt) << subject;
  }
  // The letter's subject begins with "Read:" too, but it is not a mail and stays.
  EXPECT_NE(gLetters.FindIndex("Letterlr.xml"), -1);
  // Three of the eight rows were receipts, which leaves four mails and the letter.
  EXPECT_EQ(w().messageList.rows.count(), 5);
  EXPECT_EQ(lastFolderProgress().caption, "Deleting...");
  EXPECT_TRUE(lastFolderProgress().closed);
  EXPECT_EQ(gReady, 1);
  // An empty list: the window shows and closes, nothing goes.
  Select("W1");
  vt::InboxDeleteReceipts(vt::frmMain());
  EXPECT_TRUE(lastFolderProgress().shown);
  EXPECT_TRUE(lastFolderProgress().closed);
  EXPECT_EQ(gMails.count(), 4);
}

TEST_F(FolderCommands, EmptyTrashRemovesMailsLettersNotesAndTheirFiles) {
  AddMail("t1", A, "TA");
  AddMail("t2", A, "T10001x");
  AddMail("t3", A, "T10001x");
  AddLetter("tl", A, "T10001x");
  auto n = std::make_shared<clsNote>();
  n->NoteKey = "tn";
  n->NoteAccount = A;
  n->NoteFolder = "T10001x";
  gNotes.Add(n);
  AddMail("keep", A, A);
  AddMail("other", B, "T20002x");
  // Two mails, one letter and one note. t1 is not counted, because TA is not A's Trash folder.
  EXPECT_EQ(vt::TrashCount(A), 4);
  // An empty or unknown mailbox key counts as 0 instead of failing.
  EXPECT_EQ(vt::TrashCount(""), 0);
  EXPECT_EQ(vt::TrashCount("nobox"), 0);
  // With a folder node of A selected, A's Trash is emptied.
  Select("P1");
  vt::TrashEmpty(vt::frmMain());
  EXPECT_EQ(vt::TrashCount(A), 0);
  for (const char* f : {"Mailt2.xml", "Mailt3.xml", "Lettertl.xml"}) EXPECT_FALSE(Exists(f)) << f;
  EXPECT_EQ(gNotes.FindIndex("tn"), -1);
  EXPECT_NE(gMails.FindIndex("Mailkeep.xml"), -1);
  EXPECT_NE(gMails.FindIndex("Mailt1.xml"), -1);  // "TA" is no folder of A
  // B's Trash is left alone, since the selected node belongs to A.
  EXPECT_EQ(vt::TrashCount(B), 1);
  EXPECT_EQ(lastFolderProgress().caption, "Emptying trash...");
  // The window's maximum is the item count from above, and the value has to reach it.
  EXPECT_EQ(lastFolderProgress().max, 4);
  EXPECT_EQ(lastFolderProgress().value, 4);
  EXPECT_TRUE(lastFolderProgress().closed);
  EXPECT_EQ(gReady, 1);
  // An empty Trash: no window at all.
  progress_ = {};
  vt::TrashEmpty(vt::frmMain());
  // The progress record was cleared just before the call, so a window shown by the first run
  // cannot be mistaken for this one.
  EXPECT_FALSE(lastFolderProgress().shown);
  EXPECT_EQ(gReady, 1);
}

// The selection after the Trash is emptied, on a list of `kept` rows that stay followed by
// `trash` rows of Trash mails, with row `selected` selected before (0: none).
TEST_F(FolderCommands, EmptyTrashSelectionFollowsTheRememberedRow) {
  // The expected row is the smaller of selected and kept. With 3 kept and 4 Trash rows, selected
  // row 5 disappears and row 3, the new last row, takes over. With nothing kept or nothing
  // selected there is no selection.
  struct Case {
    int kept, trash, selected, expected;  // expected 0: no selection
  } cases[] = {{6, 2, 0, 0}, {6, 2, 5, 5}, {3, 4, 5, 3}, {0, 3, 2, 0}, {6, 2, 8, 6}};
  // Runs on across the cases, because kept mails stay in gMails and a restarted number would reuse
  // their keys.
  int serial = 0;
  for (const auto& c : cases) {
    Select(A);
    // Drops the rows of mails kept by earlier cases, so that the row numbers match this case
    // alone.
    w().messageList.rows.Clear();
    for (int i = 0; i < c.kept; ++i) {
      auto m = AddMail("k" + std::to_string(serial++), A, A);
      if (!w().messageList.rows.FindKey(m->MailFile)) w().messageList.rows.Add(m->MailFile, "row")->Tag = "Mail";
    }
    for (int i = 0; i < c.trash; ++i) {
      auto m = AddMail("x" + std::to_string(serial++), A, "T10001x");
      // The Trash rows are added after the kept ones and so take the numbers kept + 1 to kept +
      // trash.
      if (!w().messageList.rows.FindKey(m->MailFile)) w().messageList.rows.Add(m->MailFile, "row")->Tag = "Mail";
    }
    ASSERT_EQ(w().messageList.rows.count(), c.kept + c.trash);
    w().messageList.rows.ClearSelection();
    if (c.selected > 0) w().messageList.rows.SelectOnly(c.selected);
    vt::TrashEmpty(vt::frmMain());
    // The command has to take out just the Trash rows. Refilling the list from the mailbox would
    // bring back mails of earlier cases, 12 rows instead of 6 in the second case.
    EXPECT_EQ(w().messageList.rows.count(), c.kept);
    EXPECT_EQ(w().messageList.rows.SelectedCount(), c.expected ? 1 : 0) << c.kept << "/" << c.selected;
    if (c.expected) {
      EXPECT_EQ(w().messageList.rows.FirstSelected(), c.expected) << c.kept << "/" << c.selected;
    }
  }
}

TEST_F(FolderCommands, TheTreeMenuAsksBeforeEmptyingTheTrash) {
  AddMail("t1", A, "T10001x");
  Select("T10001x");
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::No));
  // The result says that the command was recognised, not that it was carried out: it is true
  // although the answer is No.
  EXPECT_TRUE(vt::FolderCommand(vt::frmMain(), "mnuFolderTrash"));
  EXPECT_EQ(boxes().requests.back().text,
            "Are you sure you want to permanently delete all of the items in your trash?");
  EXPECT_EQ(boxes().requests.back().title, "Empty Trash");
  EXPECT_EQ(vt::TrashCount(A), 1);
  boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
  vt::FolderCommand(vt::frmMain(), "mnuFolderTrash");
  // The question belongs to the menu command. The tests above call TrashEmpty directly and queue
  // no answer.
  EXPECT_EQ(vt::TrashCount(A), 0);
}

}  // namespace
}  // namespace vt::test

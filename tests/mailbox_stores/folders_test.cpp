/*
 * Checks how folder records go to Folders.dat and come back, for file versions 1 to 15, and how
 * they shape the folder tree. One field table serves both to build the older files and to check
 * the saved ones, so a test names just the values it cares about. Reading hangs folders under
 * their mailbox, moves them to their stored parents and returns the key of the node selected at
 * saving; writing takes parents and selection from the tree. A mailbox must therefore exist before
 * its folders are read. Further tests cover sorting, lookups, removal and damaged files.
 */
#include "tests/mailbox_stores/fixture.h"

namespace vt::test {
namespace {

using F = clsFolder;

// The order of the rows is the order of the fields in the file, so a misplaced row shifts
// everything stored after it. ExpectedFolderField also reaches two rows by position, 7 for
// FolderJunk and 12 for FolderForward; a row inserted before them means changing those numbers.
const std::vector<Field<F>>& FolderFields() {
  // The number in each row is the first version that stores the field. Later fields are not all at
  // the end: FolderForwardSend has 6 but sits before FolderForward, so a version 5 record runs
  // from FolderMatchContacts straight to FolderForward.
  static const std::vector<Field<F>> t = {
      VT_S(F, folderKey, 0),
      VT_S(F, FolderAccount, 0),
      VT_S(F, folderName, 0),
      VT_S(F, FolderFilterTo, 0),
      VT_S(F, FolderFilterFrom, 0),
      VT_S(F, FolderFilterSubject, 0),
      VT_S(F, FolderFilterBody, 0),
      VT_I(F, FolderJunk, 0),
      VT_I(F, FolderDrafts, 0),
      VT_I(F, FolderSent, 0),
      VT_I(F, FolderMatchContacts, 0),
      VT_I(F, FolderForwardSend, 6),
      VT_S(F, FolderForward, 0),
      VT_I(F, FolderForwardNoAttachments, 0),
      VT_I(F, FolderForwardHeaders, 13),
      VT_I(F, FolderCollapsed, 0),
      VT_I(F, FolderFlashIcon, 0),
      VT_I(F, FolderAlert, 2),
      VT_S(F, FolderParentKey, 3),
      VT_I(F, FolderMessageUse, 4),
      VT_S(F, FolderMessageText, 4),
      VT_I(F, FolderSubfolders, 5),
      VT_I(F, FolderAllowLinks, 11),
  };
  return t;
}

class FoldersTest : public MailboxStoreTest {
 protected:
  // The mailbox has to be there before a test reads a file, because records whose FolderAccount
  // names no known mailbox are dropped. Tests that call ResetGlobals must add it again.
  void SetUp() override {
    MailboxStoreTest::SetUp();
    AddMailbox("A1", "A1");
  }
  // Builds a whole file in memory: version, record count, records, and from version 12 on the key
  // of the selected node. A count of -2 stands for the real number of records; any other value is
  // written as given, so a test can make the header disagree with the content.
  static std::string FoldersFile(int16_t v, const std::vector<std::map<std::string, std::string>>& records,
                                 const std::string& selected = "", int32_t count = -2) {
    StoreWriter w;
    w.Integer(v);
    w.Long(count == -2 ? static_cast<int32_t>(records.size()) : count);
    for (const auto& r : records) WriteRecord(w, FolderFields(), v, r);
    if (v >= 12) w.LStr(selected);
    return w.Data();
  }
  // Child node keys of a node, in display order.
  static std::vector<std::string> ChildKeys(const std::string& parentKey) {
    // An empty key asks for the children of -1, which is the top level, where the mailbox nodes
    // are.
    auto& tree = frmMain().folderTree.nodes;
    std::vector<std::string> out;
    for (int32_t i : tree.Children(parentKey.empty() ? -1 : tree.FindKey(parentKey))) out.push_back(tree.Item(i)->Key);
    return out;
  }
  // Gives an empty string both for a key that has no node and for a node at the top level, so an
  // empty result alone does not tell the two apart.
  static std::string ParentKey(const std::string& key) {
    auto& tree = frmMain().folderTree.nodes;
    const auto* n = tree.Item(tree.FindKey(key));
    return n && n->Parent != -1 ? tree.Item(n->Parent)->Key : "";
  }
};

// What a field reads as from a file of version v with the given stored values.
std::string ExpectedFolderField(const std::string& name, int16_t v, const std::map<std::string, std::string>& given,
                                std::size_t i) {
  // The special cases come first because they override what the file holds; the general rule at
  // the end applies to the other fields: the stored value if the version has the field, else an
  // empty text or 0.
  const auto& table = FolderFields();
  std::string stored = StoredValue(table, i, given);
  if (name == "folderName" && StoredValue(table, 7, given) == "1") return "Trash";
  // Before version 6 the switch is not in the file and is derived from the recipients in row 12:
  // the default text "FolderForward-v" gives 1, an empty one gives 0.
  if (name == "FolderForwardSend" && v < 6) return StoredValue(table, 12, given).empty() ? "0" : "1";
  // Version 13 does store this field, yet its value is ignored: a stored 0 reads as 1 from version
  // 13 and as 0 from version 14.
  if (name == "FolderForwardHeaders" && v <= 13) return "1";
  if (name == "FolderFlashIcon") {
    if (v <= 6) return "1";
    // Versions 8 and 9 hold the flag with the opposite meaning, so a stored 1 reads as 0. Version
    // 7 and those from 10 on are taken as stored.
    if (v == 8 || v == 9) return stored == "1" ? "0" : "1";
    return stored;
  }
  // The field is in the file from version 5, but versions 5 to 8 still read as 0 whatever they
  // store.
  if (name == "FolderSubfolders" && v < 9) return "0";
  if (v >= table[i].since) return stored;
  return table[i].kind == 'S' ? "" : "0";
}

TEST_F(FoldersTest, EveryOlderVersionReadsWithItsDefaultsAndSavesInTheCurrentLayout) {
  // Version 15 is one above the version written on saving; it is read like 14. Both flash values
  // are run because the inverted versions can be told from the fixed default only by comparing the
  // two.
  for (int16_t v = 1; v <= 15; ++v) {
    for (const char* flash : {"1", "0"}) {
      SCOPED_TRACE("version " + std::to_string(v) + " flash " + flash);
      ResetGlobals();
      gDataPath = dir_.path() + "/";
      AddMailbox("A1", "A1");
      // FolderJunk is 0 so that the folder keeps its own name, and FolderForwardHeaders is 0 so
      // that the forced 1 of versions up to 13 shows. Fields not named here get a value made from
      // their name or position, which exposes two fields read in the wrong order.
      std::map<std::string, std::string> given = {{"folderKey", "F1"},           {"FolderAccount", "A1"},
                                                  {"FolderJunk", "0"},           {"FolderFlashIcon", flash},
                                                  {"FolderForwardHeaders", "0"}, {"FolderParentKey", "A1"},
                                                  {"FolderSubfolders", "1"}};
      Put("Folders.dat", FoldersFile(v, {given}, "F1"));
      std::string selected = gFolders.ReadProperties();
      EXPECT_EQ(gFolders.ReadOK, 1);
      EXPECT_EQ(selected, v >= 12 ? "F1" : "");
      ASSERT_EQ(gFolders.count(), 1);
      const clsFolder& f = *gFolders.Item(1);
      const auto& table = FolderFields();
      for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].get(f), ExpectedFolderField(table[i].name, v, given, i)) << table[i].name;
      }
      ASSERT_TRUE(gFolders.WriteProperties());
      StoreReader r(Bytes("Folders.dat"));
      EXPECT_EQ(r.Integer(), 14);
      EXPECT_EQ(r.Long(), 1);
      // The record in memory keeps the parent key as it was read, which is empty for versions 1
      // and 2. The saved file holds A1 even then, so the comparison needs a copy with that key
      // filled in.
      clsFolder expected = f;
      expected.FolderParentKey = "A1";  // written from the tree
      ExpectSavedRecord(r, table, expected);
      EXPECT_EQ(r.LStr(), "");  // no node selected in this test
      EXPECT_TRUE(r.AtEnd());
    }
  }
}

TEST_F(FoldersTest, ForwardSendOfOldFilesFollowsTheRecipients) {
  // Version 5 has no FolderForwardSend, so the two records differ in nothing but their key and
  // recipients.
  Put("Folders.dat", FoldersFile(5, {{{"folderKey", "F1"}, {"FolderAccount", "A1"}, {"FolderForward", "x@y"}},
                                     {{"folderKey", "F2"}, {"FolderAccount", "A1"}, {"FolderForward", ""}}}));
  gFolders.ReadProperties();
  EXPECT_EQ(gFolders.Item("F1")->FolderForwardSend, 1);
  EXPECT_EQ(gFolders.Item("F2")->FolderForwardSend, 0);
}

TEST_F(FoldersTest, TrashIsNamedTrashAndOrphansAreDropped) {
  Put("Folders.dat",
      FoldersFile(14, {{{"folderKey", "F1"}, {"FolderAccount", "A1"}, {"FolderJunk", "1"}, {"folderName", "Junk mail"}},
                       {{"folderKey", "F2"}, {"FolderAccount", "GONE"}},
                       {{"folderKey", "F3"}, {"FolderAccount", "A1"}, {"FolderJunk", "0"}}}));
  // F2 is skipped without failing the load, and F3 behind it is still read, so three stored
  // records leave two. Saving then writes a count of 2.
  gFolders.ReadProperties();
  EXPECT_EQ(gFolders.ReadOK, 1);
  ASSERT_EQ(gFolders.count(), 2);
  EXPECT_EQ(gFolders.Item("F1")->folderName, "Trash");
  EXPECT_EQ(gFolders.FindIndex("F2"), -1);
  ASSERT_TRUE(gFolders.WriteProperties());
  StoreReader r(Bytes("Folders.dat"));
  r.Integer();
  EXPECT_EQ(r.Long(), 2);
}

TEST_F(FoldersTest, NestingAndSelectionSurviveSaveAndLoad) {
  AddFolder("F1", "A1", "Work");
  AddFolder("F2", "A1", "Projects");
  AddFolder("F3", "A1", "Old");
  auto& tree = frmMain().folderTree.nodes;
  // The nesting is made in the tree alone, not in the records, so the file can be right only if
  // saving asks the tree for each parent.
  ASSERT_TRUE(tree.SetParent(tree.FindKey("F2"), tree.FindKey("F1")));
  ASSERT_TRUE(tree.SetParent(tree.FindKey("F3"), tree.FindKey("F2")));
  tree.Select(tree.FindKey("F3"));
  ASSERT_TRUE(gFolders.WriteProperties());
  std::string saved = Bytes("Folders.dat");

  ResetGlobals();
  gDataPath = dir_.path() + "/";
  AddMailbox("A1", "A1");
  EXPECT_EQ(gFolders.ReadProperties(), "F3");
  EXPECT_EQ(ParentKey("F1"), "A1");
  EXPECT_EQ(ParentKey("F2"), "F1");
  EXPECT_EQ(ParentKey("F3"), "F2");
}

TEST_F(FoldersTest, ParentsThatCannotBeRestoredLeaveTheFolderUnderItsMailbox) {
  Put("Folders.dat", FoldersFile(14, {{{"folderKey", "F1"}, {"FolderAccount", "A1"}, {"FolderParentKey", "MISSING"}},
                                      {{"folderKey", "F2"}, {"FolderAccount", "A1"}, {"FolderParentKey", ""}},
                                      // A loop: each names the other as parent; the tree refuses the second move.
                                      {{"folderKey", "F3"}, {"FolderAccount", "A1"}, {"FolderParentKey", "F4"}},
                                      {{"folderKey", "F4"}, {"FolderAccount", "A1"}, {"FolderParentKey", "F3"}}}));
  // Parents are applied in file order: F3 moves under F4 first, then F4 under F3 is refused, so F4
  // stays under A1 with F3 below it. None of these cases counts as a failed read.
  gFolders.ReadProperties();
  EXPECT_EQ(gFolders.ReadOK, 1);
  EXPECT_EQ(ParentKey("F1"), "A1");
  EXPECT_EQ(ParentKey("F2"), "A1");
  EXPECT_EQ(ParentKey("F3"), "F4");
  EXPECT_EQ(ParentKey("F4"), "A1");
}

TEST_F(FoldersTest, SortPutsUserFoldersByNameThenDraftsSentTrash) {
  // The folders are added in nearly the reverse of the expected order, so the result cannot come
  // from insertion order.
  AddFolder("T", "A1", "Trash", kTrash);
  AddFolder("S", "A1", "Sent", kSent);
  AddFolder("D", "A1", "Drafts", kDrafts);
  AddFolder("U2", "A1", "zebra");
  AddFolder("U1", "A1", "Apple");
  AddFolder("U3", "A1", "mango");
  AddMailbox("A0", "A0");
  auto a = gAccounts.Item("A0");
  // By key A0 would come before A1; the new name puts it behind. Record and node text both get the
  // name so that they agree when the tree is sorted.
  a->AccountName = "Alpha";
  frmMain().folderTree.nodes.Item(frmMain().folderTree.nodes.FindKey("A0"))->Text = "Alpha";
  frmMain().folderTree.Sort();
  EXPECT_EQ(ChildKeys("A1"), (std::vector<std::string>{"U1", "U3", "U2", "D", "S", "T"}));
  EXPECT_EQ(ChildKeys(""), (std::vector<std::string>{"A1", "A0"}));  // "A1" < "Alpha"
  auto& tree = frmMain().folderTree.nodes;
  EXPECT_EQ(tree.Item(tree.FindKey("T"))->Text, "Trash");
  EXPECT_EQ(tree.Item(tree.FindKey("T"))->Image, "trash");
  EXPECT_EQ(tree.Item(tree.FindKey("U1"))->Tag, "A1");
}

TEST_F(FoldersTest, FolderAddItemForAnUnknownMailboxReportsAndKeepsTheRecord) {
  // The record is added at position 1 but no node is made for it; the mismatch is reported in one
  // dialog.
  AddFolder("F1", "NOPE", "Lost");
  auto* d = scriptedDialogs();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->requests.size(), 1u);
  EXPECT_EQ(d->requests[0].text, "Error in FolderAddItem() for NOPE");
  EXPECT_EQ(d->requests[0].title, "Error");
  EXPECT_EQ(d->requests[0].icon, MsgIcon::Critical);
  EXPECT_EQ(gFolders.FindIndex("F1"), 1);
  EXPECT_EQ(frmMain().folderTree.FindKey("F1"), -1);
}

TEST_F(FoldersTest, FindersAndNodeTests) {
  AddMailbox("A2", "A2");
  AddFolder("T1", "A1", "Trash", kTrash);
  AddFolder("S1", "A1", "Sent", kSent);
  AddFolder("D1", "A1", "Drafts", kDrafts);
  AddFolder("U1", "A1", "User");
  AddFolder("T2", "A2", "Trash", kTrash);
  struct Case {
    std::string account, junk;
  };
  // The lookup is case-sensitive, so "a1" finds nothing, and an unknown or empty account gives an
  // empty key.
  for (const Case& c : {Case{"A1", "T1"}, Case{"A2", "T2"}, Case{"a1", ""}, Case{"A3", ""}, Case{"", ""}}) {
    EXPECT_EQ(gFolders.FindJunkFolder(c.account), c.junk) << c.account;
  }
  auto& w = frmMain();
  struct NodeCase {
    std::string key;
    int16_t account, sent, drafts;
  };
  // The node tests answer 1 for yes and -1 for no, so a result must be compared with 1 and not
  // used as a condition: -1 is also true in C++. A trash folder is none of the three kinds.
  for (const NodeCase& c : {NodeCase{"A1", 1, -1, -1}, NodeCase{"S1", -1, 1, -1}, NodeCase{"D1", -1, -1, 1},
                            NodeCase{"U1", -1, -1, -1}, NodeCase{"T1", -1, -1, -1}}) {
    int32_t n = w.folderTree.FindKey(c.key);
    ASSERT_NE(n, -1) << c.key;
    EXPECT_EQ(w.folderTree.IsAccount(n), c.account) << c.key;
    EXPECT_EQ(w.folderTree.IsSent(n), c.sent) << c.key;
    EXPECT_EQ(w.folderTree.IsDrafts(n), c.drafts) << c.key;
  }
  EXPECT_EQ(w.folderTree.IsAccount(-1), -1);
  EXPECT_EQ(w.folderTree.IsSent(999), -1);
  EXPECT_EQ(w.folderTree.FindKey("nope"), -1);
  EXPECT_EQ(w.folderTree.SelectedNode(), -1);
  EXPECT_EQ(w.folderTree.SelectedAccount(), "");
  w.folderTree.nodes.Select(w.folderTree.FindKey("U1"));
  EXPECT_EQ(w.folderTree.SelectedNode(), w.folderTree.FindKey("U1"));
  EXPECT_EQ(w.folderTree.SelectedAccount(), "A1");

  // Removing a folder takes its node and the nodes below it.
  ASSERT_TRUE(w.folderTree.nodes.SetParent(w.folderTree.FindKey("S1"), w.folderTree.FindKey("U1")));
  gFolders.Remove("U1");
  EXPECT_EQ(gFolders.FindIndex("U1"), -1);
  EXPECT_EQ(w.folderTree.FindKey("U1"), -1);
  EXPECT_EQ(w.folderTree.FindKey("S1"), -1);
  gFolders.Remove("nope");
  // Five folders were added and just U1 has left the list. S1 lost its node with its parent, but
  // its record is still counted.
  EXPECT_EQ(gFolders.count(), 4);
}

TEST_F(FoldersTest, CountsOutOfRangeReadNothingAndNoTrailer) {
  for (int32_t count : {0, -1}) {
    ResetGlobals();
    gDataPath = dir_.path() + "/";
    AddMailbox("A1", "A1");
    // The file does carry "A1" as its selected key; the empty result shows that reading stops at
    // the count and never gets to it.
    Put("Folders.dat", FoldersFile(14, {}, "A1", count));
    EXPECT_EQ(gFolders.ReadProperties(), "");
    EXPECT_EQ(gFolders.ReadOK, 1);
    EXPECT_EQ(gFolders.count(), 0);
  }
}

TEST_F(FoldersTest, TruncatedAtEveryByte) {
  std::string full = FoldersFile(14,
                                 {{{"folderKey", "F1"}, {"FolderAccount", "A1"}, {"FolderParentKey", "A1"}},
                                  {{"folderKey", "F2"}, {"FolderAccount", "A1"}, {"FolderParentKey", "F1"}}},
                                 "F2");
  // Holds the header and the first record exactly as in the full file, so its size is the first
  // cut at which F1 is complete. Both must be built from the same values.
  StoreWriter one;
  one.Integer(14);
  one.Long(2);
  WriteRecord(one, FolderFields(), 14, {{"folderKey", "F1"}, {"FolderAccount", "A1"}, {"FolderParentKey", "A1"}});
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ResetGlobals();
    AddMailbox("A1", "A1");
    // The bytes go straight to Decode, without a file, which is why the data path is not set again
    // after the reset.
    StoreReader r(full.substr(0, cut));
    EXPECT_EQ(gFolders.Decode(r), "");
    EXPECT_EQ(gFolders.ReadOK, 0);
    const std::size_t recordsEnd = full.size() - 6;  // the trailer is LStr "F2"
    EXPECT_EQ(gFolders.count(), cut >= recordsEnd ? 2 : cut >= one.Data().size() ? 1 : 0);
    // A failure leaves the folders read directly under their mailboxes.
    if (gFolders.count() == 2) {
      // Once both records are complete and just the trailer is cut, the parents have already been
      // applied: F2 is under F1 although ReadOK is 0.
      EXPECT_EQ(ParentKey("F2"), cut >= recordsEnd ? "F1" : "A1");
    }
  }
  ResetGlobals();
  AddMailbox("A1", "A1");
  StoreReader r(full);
  EXPECT_EQ(gFolders.Decode(r), "F2");
  EXPECT_EQ(ParentKey("F2"), "F1");
}

}  // namespace
}  // namespace vt::test

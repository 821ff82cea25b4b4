/*
 * Checks contact groups: the address lists made from their members, the loading and saving of
 * Groups.dat, and the rows they get in the contact and favourite lists. A group holds contact
 * keys, not contacts, so a member may be unknown or occur twice, and the tests rely on both. The
 * helpers build a group in memory or write its record by hand, with counts that may be false, so
 * that reading is tested apart from writing. Two short tests on the style collection stand at the
 * end.
 */
#include "tests/mailbox_stores/fixture.h"

namespace vt::test {
namespace {

class GroupsTest : public MailboxStoreTest {
 protected:
  void SetUp() override {
    MailboxStoreTest::SetUp();
    Base();
  }
  // Groups are accepted on loading if their folder is a known one or the mailbox itself; A1 and F1
  // supply one of each.
  static void Base() {
    AddMailbox("A1", "");
    AddFolder("F1", "A1", "");
  }
  // A contact of A1 kept in the mailbox; `usesProgram` marks one that uses the program.
  static void AddMember(const std::string& key, const std::string& email, int16_t usesProgram = 0) {
    // The callback sets the flag that decides whether GetMessagingAddresses includes the contact;
    // GetAddresses ignores it.
    AddContact(key, "A1", "", email, "", [usesProgram](clsContact& c) { c.ContactZovazod = usesProgram; });
  }
  // The members need not exist as contacts. The key is the same for each group built here, so a
  // test that adds more than one to gGroups must change it, since a second group with the same key
  // is refused.
  static clsGroup Group(const std::vector<std::string>& members) {
    clsGroup g;
    g.GroupKey = "G";
    for (const auto& m : members) {
      auto item = std::make_shared<clsGroupItem>();
      item->ContactKey = m;
      g.GroupItems.Add(item);
    }
    return g;
  }
  struct Rec {
    std::string key, name, folder, account;
    int16_t favorite;
    std::vector<std::string> members;
    int32_t memberCount = -2;  // as stored; -2: the number of members
  };
  // The member count is written separately from the members, and the members as IStr where the
  // other texts are LStr; a reader that mixes the two loses its place in the file.
  static void WriteGroup(StoreWriter& w, const Rec& g) {
    w.LStr(g.key);
    w.LStr(g.name);
    w.LStr(g.folder);
    w.LStr(g.account);
    w.Integer(g.favorite);
    w.Long(g.memberCount == -2 ? static_cast<int32_t>(g.members.size()) : g.memberCount);
    for (const auto& m : g.members) w.IStr(m);
  }
  static std::string GroupsFile(const std::vector<Rec>& groups, int32_t count = -2, int16_t version = 1) {
    StoreWriter w;
    w.Integer(version);
    w.Long(count == -2 ? static_cast<int32_t>(groups.size()) : count);
    for (const auto& g : groups) WriteGroup(w, g);
    return w.Data();
  }
};

TEST_F(GroupsTest, AddressLists) {
  AddMember("E", "");
  AddMember("A", "a@x", 0);
  AddMember("B", "b@x", 1);
  AddMember("C", "c@x", 1);
  struct Case {
    std::vector<std::string> members;
    std::string all, messaging;
  };
  // Members without an address and keys without a contact are left out together with their
  // separator: E, A, B gives "a@x; b@x" with no leading "; ". The order is that of the members.
  const Case cases[] = {
      {{}, "", ""},
      {{"E", "A", "B"}, "a@x; b@x", "b@x"},
      {{"GONE"}, "", ""},
      {{"A", "B"}, "a@x; b@x", "b@x"},
      {{"GONE", "A", "GONE", "C"}, "a@x; c@x", "c@x"},
      {{"B", "C"}, "b@x; c@x", "b@x; c@x"},
  };
  for (const auto& c : cases) {
    clsGroup g = Group(c.members);
    EXPECT_EQ(g.GetAddresses(), c.all);
    EXPECT_EQ(g.GetMessagingAddresses(), c.messaging);
  }
  clsGroup g = Group({"A", "GONE"});
  // Positions start at 1. An unknown contact keeps its place and key but has an empty address, and
  // a position past the end gives an empty text.
  EXPECT_EQ(g.GetKey(2), "GONE");
  EXPECT_EQ(g.GetAddress(1), "a@x");
  EXPECT_EQ(g.GetAddress(2), "");
  EXPECT_EQ(g.GetKey(3), "");
}

TEST_F(GroupsTest, RemoveContactTakesOneMembershipPerGroup) {
  auto g1 = std::make_shared<clsGroup>(Group({"A", "B", "A"}));
  g1->GroupKey = "G1";
  auto g2 = std::make_shared<clsGroup>(Group({"A"}));
  g2->GroupKey = "G2";
  g1->GroupFolder = g1->GroupAccountKey = g2->GroupFolder = g2->GroupAccountKey = "A1";
  ASSERT_TRUE(gGroups.Add(g1));
  ASSERT_TRUE(gGroups.Add(g2));
  // Takes the first match in each group: A, B, A becomes B, A, while the second group is left
  // empty.
  gGroups.RemoveContact("A");
  ASSERT_EQ(g1->GroupItems.count(), 2);
  EXPECT_EQ(g1->GetKey(1), "B");
  EXPECT_EQ(g1->GetKey(2), "A");
  EXPECT_EQ(g2->GroupItems.count(), 0);
  gGroups.RemoveContact("nobody");
  EXPECT_EQ(g1->GroupItems.count(), 2);
}

TEST_F(GroupsTest, SaveAndLoadKeepEveryFieldAndMember) {
  // No such contacts exist, and c1 is listed twice; saving and loading must keep the keys as they
  // are, neither checking nor merging them.
  auto g = std::make_shared<clsGroup>(Group({"c1", "c2", "c1"}));
  g->GroupKey = "G1";
  g->GroupName = "Team";
  g->GroupFolder = "F1";
  g->GroupAccountKey = "A1";
  g->GroupFavorite = 1;
  ASSERT_TRUE(gGroups.Add(g));
  ASSERT_TRUE(gGroups.WriteProperties());
  StoreReader r(Bytes("Groups.dat"));
  EXPECT_EQ(r.Integer(), 1);
  EXPECT_EQ(r.Long(), 1);
  EXPECT_EQ(r.LStr(), "G1");
  EXPECT_EQ(r.LStr(), "Team");
  EXPECT_EQ(r.LStr(), "F1");
  EXPECT_EQ(r.LStr(), "A1");
  EXPECT_EQ(r.Integer(), 1);
  EXPECT_EQ(r.Long(), 3);
  EXPECT_EQ(r.IStr(), "c1");
  EXPECT_EQ(r.IStr(), "c2");
  EXPECT_EQ(r.IStr(), "c1");
  EXPECT_TRUE(r.AtEnd());

  gGroups.Clear();
  gGroups.ReadProperties();
  EXPECT_EQ(gGroups.ReadOK, 1);
  ASSERT_EQ(gGroups.count(), 1);
  auto back = gGroups.Item(1);
  EXPECT_EQ(back->GroupName, "Team");
  EXPECT_EQ(back->GroupFolder, "F1");
  EXPECT_EQ(back->GroupFavorite, 1);
  EXPECT_EQ(back->GroupItems.count(), 3);
  EXPECT_EQ(back->GetKey(3), "c1");
}

TEST_F(GroupsTest, AcceptanceRulesAndCounts) {
  // The group folder equals the mailbox key for a group kept in the mailbox itself. NOFOLDER has a
  // member on purpose: a rejected group must still be read to its end, or the records after it
  // would be misread. A member count of -4 means no members and is not an error.
  Put("Groups.dat", GroupsFile({{"ROOT", "r", "A1", "A1", 0, {"x"}},
                                {"INFOLDER", "f", "F1", "A1", 0, {}},
                                {"NOFOLDER", "n", "F-GONE", "A1", 0, {"x"}},
                                {"NOACCOUNT", "n", "A9", "A9", 0, {}},
                                {"NOMEMBERS", "m", "A1", "A1", 0, {}, -4}},
                               -2, 7));  // the version is not tested
  gGroups.ReadProperties();
  EXPECT_EQ(gGroups.ReadOK, 1);
  std::vector<std::string> keys;
  for (int32_t i = 1; i <= gGroups.count(); ++i) keys.push_back(gGroups.Item(i)->GroupKey);
  EXPECT_EQ(keys, (std::vector<std::string>{"ROOT", "INFOLDER", "NOMEMBERS"}));
  EXPECT_EQ(gGroups.Item("NOMEMBERS")->GroupItems.count(), 0);

  for (int32_t count : {0, -1}) {
    gGroups.Clear();
    // One record follows the header, yet with a count of 0 or -1 it is not read, and the load
    // still succeeds.
    Put("Groups.dat", GroupsFile({{"ROOT", "r", "A1", "A1", 0, {}}}, count));
    gGroups.ReadProperties();
    EXPECT_EQ(gGroups.count(), 0);
    EXPECT_EQ(gGroups.ReadOK, 1);
  }
  // A count beyond what the file holds is a damaged file.
  gGroups.Clear();
  Put("Groups.dat", GroupsFile({{"ROOT", "r", "A1", "A1", 0, {}}}, 10000));
  gGroups.ReadProperties();
  EXPECT_EQ(gGroups.count(), 1);
  EXPECT_EQ(gGroups.ReadOK, 0);
}

TEST_F(GroupsTest, LargeGroupsAreNotLostOnTheNextLoad) {
  std::vector<std::string> members;
  // The keys c0 to c1499 make the group large enough to show a limit on the member count, should
  // reading or saving apply one.
  for (int i = 0; i < 1500; ++i) members.push_back("c" + std::to_string(i));
  auto g = std::make_shared<clsGroup>(Group(members));
  g->GroupFolder = g->GroupAccountKey = "A1";
  ASSERT_TRUE(gGroups.Add(g));
  ASSERT_TRUE(gGroups.WriteProperties());
  gGroups.Clear();
  gGroups.ReadProperties();
  EXPECT_EQ(gGroups.ReadOK, 1);
  ASSERT_EQ(gGroups.count(), 1);
  EXPECT_EQ(gGroups.Item(1)->GroupItems.count(), 1500);
}

TEST_F(GroupsTest, DuplicateKeyEndsTheReading) {
  Put("Groups.dat",
      GroupsFile({{"G1", "a", "A1", "A1", 0, {}}, {"G1", "b", "A1", "A1", 0, {}}, {"G2", "c", "A1", "A1", 0, {}}}));
  gGroups.ReadProperties();
  // The second G1 is refused and the load counts as failed. The first one is kept, and G2 is not
  // reached although it is valid.
  EXPECT_EQ(gGroups.ReadOK, 0);
  ASSERT_EQ(gGroups.count(), 1);
  EXPECT_EQ(gGroups.Item(1)->GroupName, "a");
}

TEST_F(GroupsTest, RowsAndRemove) {
  auto& w = frmMain();
  // F1 must be selected before the groups are added: a row appears just for a group in the
  // selected folder, so G1 gets one and G2, kept in the mailbox, does not.
  w.folderTree.nodes.Select(w.folderTree.FindKey("F1"));
  auto inFolder = std::make_shared<clsGroup>(Group({}));
  inFolder->GroupKey = "G1";
  inFolder->GroupName = "Team";
  inFolder->GroupFolder = "F1";
  inFolder->GroupAccountKey = "A1";
  auto inRoot = std::make_shared<clsGroup>(*inFolder);
  inRoot->GroupKey = "G2";
  inRoot->GroupFolder = "A1";
  ASSERT_TRUE(gGroups.Add(inFolder));
  ASSERT_TRUE(gGroups.Add(inRoot));
  EXPECT_FALSE(gGroups.Add(std::make_shared<clsGroup>(*inRoot)));
  ASSERT_EQ(w.contactList.rows.count(), 1);
  auto* row = w.contactList.rows.Item(1);
  EXPECT_EQ(row->Key, "G1");
  EXPECT_EQ(row->Text, "Team");
  EXPECT_EQ(row->Tag, "Group");
  EXPECT_EQ(row->SmallIcon, "group");

  // The favourite row is put in by hand to show that Remove clears the key from both lists. G2
  // then moves from position 2 to 1.
  w.favoriteList.rows.Add("G1", "Team");
  gGroups.Remove("G1");
  EXPECT_EQ(w.contactList.rows.count(), 0);
  EXPECT_EQ(w.favoriteList.rows.count(), 0);
  EXPECT_EQ(gGroups.FindIndex("G1"), -1);
  EXPECT_EQ(gGroups.FindIndex("G2"), 1);
  gGroups.Remove("nope");
  EXPECT_EQ(gGroups.count(), 1);
}

TEST_F(GroupsTest, TruncatedAtEveryByte) {
  std::string full = GroupsFile({{"G1", "a", "A1", "A1", 1, {"m1", "m2"}}, {"G2", "b", "F1", "A1", 0, {"m3"}}});
  // The size of header and first group marks where the count goes from 0 to 1. A group cut within
  // its members is not added at all, so the one that is there has both m1 and m2. There is no
  // trailer, so even the last missing byte belongs to G2 and the read fails.
  StoreWriter one;
  one.Integer(1);
  one.Long(2);
  WriteGroup(one, {"G1", "a", "A1", "A1", 1, {"m1", "m2"}});
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    gGroups.Clear();
    StoreReader r(full.substr(0, cut));
    gGroups.Decode(r);
    EXPECT_EQ(gGroups.ReadOK, 0);
    ASSERT_EQ(gGroups.count(), cut >= one.Data().size() ? 1 : 0);
    if (gGroups.count() == 1) {
      EXPECT_EQ(gGroups.Item(1)->GroupItems.count(), 2);
    }
  }
}

TEST(StylesTest, FindIndexAndRemove) {
  clsStyles styles;
  for (const char* n : {"Plain", "Bold", "Fancy"}) {
    auto s = std::make_shared<clsStyle>();
    s->StyleName = n;
    styles.Add(s);
  }
  // Positions start at 1 and names are case-sensitive. Removing position 2 moves "Fancy" from 3 to
  // 2, and position 3 then gives null.
  EXPECT_EQ(styles.FindIndex("Bold"), 2);
  EXPECT_EQ(styles.FindIndex("bold"), -1);
  EXPECT_EQ(styles.FindIndex(""), -1);
  styles.Remove(2);
  EXPECT_EQ(styles.count(), 2);
  EXPECT_EQ(styles.Item(2)->StyleName, "Fancy");
  EXPECT_EQ(styles.FindIndex("Fancy"), 2);
  EXPECT_EQ(styles.Item(3), nullptr);
}

TEST_F(GroupsTest, StylesAreEmptyAfterAReset) {
  gStyles.Add(std::make_shared<clsStyle>());
  ResetGlobals();
  EXPECT_EQ(gStyles.count(), 0);
}

}  // namespace
}  // namespace vt::test

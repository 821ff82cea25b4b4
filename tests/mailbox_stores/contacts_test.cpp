/*
 * Checks the contact store: how Contacts.dat is read and saved across its versions, which records
 * are accepted, and how contacts are found by address. A field table drives the files and the
 * comparisons, as it does for mailboxes. The fixture first files two mailboxes and a folder,
 * because a record that refers to a missing one is dropped at reading. Address look-ups are
 * compared with a plain walk over the list through random changes, and timed with many contacts
 * that have no address. The last tests cover the rows of the contact lists and damaged files.
 */
#include <time.h>

#include <random>

#include "base/collation.h"
#include "base/oledate.h"
#include "tests/mailbox_stores/fixture.h"

namespace vt::test {
namespace {

using C = clsContact;

// A text read through its accessor.
#define VT_A(T, f, since)                            \
  vt::test::Field<T> {                               \
#f, 'S', since, [](const T& x) { return x.f(); } \
  }

// The order of the rows is the order in the file, and the last argument is the first version with
// that field. The two reserved rows have nothing to compare but must stay, since they hold the
// places before ContactIPAllow and ContactIPAddress.
const std::vector<Field<C>>& ContactFields() {
  static const std::vector<Field<C>> t = {
      VT_A(C, ContactKey, 0),
      VT_S(C, ContactFolder, 0),
      VT_S(C, ContactAccountKey, 0),
      VT_A(C, ContactName, 0),
      VT_A(C, ContactCompany, 11),
      VT_A(C, ContactEmail, 0),
      VT_I(C, ContactFavorite, 0),
      VT_I(C, ContactReceipts, 12),
      VT_I(C, ContactResponse, 0),
      VT_I(C, ContactEncryption, 0),
      VT_I(C, ContactZovazod, 2),
      VT_I(C, ContactWarning, 0),
      VT_I(C, ContactHTML, 15),
      VT_I(C, ContactSigned, 3),
      VT_I(C, ContactPingOption, 5),
      VT_I(C, ContactPingInterval, 5),
      VT_I(C, ContactPingWarning, 6),
      VT_I(C, ContactPingSound, 10),
      VT_A(C, ContactMailer, 13),
      Field<C>{"reserved1", 'R', 7, [](const C&) { return std::string(); }},
      Field<C>{"reserved2", 'R', 7, [](const C&) { return std::string(); }},
      VT_I(C, ContactIPAllow, 14),
      VT_A(C, ContactIPAddress, 14),
  };
  return t;
}

// Every test starts with mailboxes A1 and A2 and folder F1 of A1, so records that name them pass
// the acceptance rules.
class ContactsTest : public MailboxStoreTest {
 protected:
  void SetUp() override {
    MailboxStoreTest::SetUp();
    Base();
  }
  void Base() {
    AddMailbox("A1", "");
    AddMailbox("A2", "");
    AddFolder("F1", "A1", "");
  }
  // For tests that read several files: the reset also takes away the mailboxes and the folder, so
  // they are filed again before the next reading.
  void Fresh() {
    ResetGlobals();
    gDataPath = dir_.path() + "/";
    Base();
  }
  // Unlike the mailbox file, this one ends with its last record. There is no trailer.
  static std::string ContactsFile(int16_t v, const std::vector<std::map<std::string, std::string>>& records) {
    StoreWriter w;
    w.Integer(v);
    w.Long(static_cast<int32_t>(records.size()));
    for (const auto& r : records) WriteRecord(w, ContactFields(), v, r);
    return w.Data();
  }
};

// The smallest record that is accepted: its mailbox and folder exist and its address is not blank.
// The name is left to WriteRecord.
std::map<std::string, std::string> Valid(const std::string& key) {
  return {{"ContactKey", key}, {"ContactFolder", "A1"}, {"ContactAccountKey", "A1"}, {"ContactEmail", key + "@x"}};
}

std::string ExpectedContactField(const std::string& name, int16_t v, const std::string& stored, int16_t since,
                                 char kind) {
  // Warnings are in the oldest layout but count only from version 9. In the same way ContactSigned
  // is stored from version 3 and used from 8, so a version 5 file holds a value that reads as 0.
  if (name == "ContactWarning" && v < 9) return "0";
  if (name == "ContactSigned" && v < 8) return "0";
  // Before version 5 there is no interval and 15 is used. From then on the stored number is
  // brought into 1 to 60, so 90 becomes 60 and -3 becomes 1.
  if (name == "ContactPingInterval") {
    if (v < 5) return "15";
    int x = std::stoi(stored);
    return std::to_string(x < 1 ? 1 : x > 60 ? 60 : x);
  }
  if (v >= since) return stored;
  return kind == 'I' ? "0" : "";
}

TEST_F(ContactsTest, EveryOlderVersionReadsWithItsDefaultsAndSavesInTheCurrentLayout) {
  SetFixedNow(46000.5);
  // Version 16 is one above the layout that is saved. It reads like 15 and is written back as 15.
  for (int16_t v = 1; v <= 16; ++v) {
    SCOPED_TRACE("version " + std::to_string(v));
    Fresh();
    auto given = Valid("C1");
    // A value inside 1 to 60 and different from the default 15, so a stored interval can be told
    // from a missing one.
    given["ContactPingInterval"] = "30";
    Put("Contacts.dat", ContactsFile(v, {given}));
    gContacts.ReadProperties();
    EXPECT_EQ(gContacts.ReadOK, 1);
    ASSERT_EQ(gContacts.count(), 1);
    const clsContact& c = *gContacts.Item(1);
    const auto& table = ContactFields();
    for (std::size_t i = 0; i < table.size(); ++i) {
      // Reserved fields have no member behind them, so there is nothing to compare.
      if (table[i].kind == 'R') continue;
      EXPECT_EQ(table[i].get(c),
                ExpectedContactField(table[i].name, v, StoredValue(table, i, given), table[i].since, table[i].kind))
          << table[i].name;
    }
    // These two are not in the file. Reading gives the status -1 and stamps the present, which is
    // why the clock is fixed for this test.
    EXPECT_EQ(c.ContactPingLastStatus, -1);
    EXPECT_DOUBLE_EQ(c.ContactPingLastDate, 46000.5);

    ASSERT_TRUE(gContacts.WriteProperties());
    StoreReader r(Bytes("Contacts.dat"));
    EXPECT_EQ(r.Integer(), 15);
    EXPECT_EQ(r.Long(), 1);
    ExpectSavedRecord(r, table, c);
    EXPECT_TRUE(r.AtEnd());
  }
  SetFixedNow(0);
}

TEST_F(ContactsTest, PresenceIntervalIsKeptWithinOneToSixty) {
  struct Case {
    int16_t version;
    std::string stored;
    int16_t expected;
  };
  // A stored 0 gives 15 in version 4, which has no such field, but 1 in version 5, where it is a
  // value below the range.
  for (const Case& c : {Case{4, "0", 15}, Case{5, "0", 1}, Case{5, "-3", 1}, Case{15, "90", 60}, Case{15, "60", 60},
                        Case{15, "1", 1}}) {
    Fresh();
    auto given = Valid("C1");
    given["ContactPingInterval"] = c.stored;
    Put("Contacts.dat", ContactsFile(c.version, {given}));
    gContacts.ReadProperties();
    ASSERT_EQ(gContacts.count(), 1);
    EXPECT_EQ(gContacts.Item(1)->ContactPingInterval, c.expected) << c.version << "/" << c.stored;
  }
}

TEST_F(ContactsTest, AcceptanceRulesDropOrphansAndEmptyEntries) {
  // Takes the record by value, so each call gives a changed copy, and calls can be nested to
  // change two fields.
  auto with = [](std::map<std::string, std::string> m, const std::string& k, const std::string& v) {
    m[k] = v;
    return m;
  };
  Put("Contacts.dat",
      ContactsFile(15,
                   {Valid("OK1"), with(Valid("OK2"), "ContactFolder", "F1"),
                    with(Valid("NOACC"), "ContactAccountKey", "GONE"),
                    with(Valid("NOFOLDER"), "ContactFolder", "F-GONE"), with(Valid("EMPTYFOLDER"), "ContactFolder", ""),
                    with(Valid("NONAME"), "ContactName", "   "), with(Valid("NOMAIL"), "ContactEmail", "  "),
                    // A folder of another mailbox still exists, so the contact is kept.
                    with(with(Valid("OK3"), "ContactAccountKey", "A2"), "ContactFolder", "F1")}));
  gContacts.ReadProperties();
  // A dropped record is not a failure of the reading. ReadOK stays 1 and the records after it are
  // still read.
  EXPECT_EQ(gContacts.ReadOK, 1);
  std::vector<std::string> keys;
  for (int32_t i = 1; i <= gContacts.count(); ++i) keys.push_back(gContacts.Item(i)->ContactKey());
  EXPECT_EQ(keys, (std::vector<std::string>{"OK1", "OK2", "OK3"}));
  ASSERT_TRUE(gContacts.WriteProperties());
  StoreReader r(Bytes("Contacts.dat"));
  r.Integer();
  // The dropped records are gone from the file after the next save.
  EXPECT_EQ(r.Long(), 3);
}

TEST_F(ContactsTest, Labels) {
  auto c = AddContact("C1", "A1", "Name C1", "jo@x");
  c->SetContactName("Jo");
  c->SetContactCompany("Acme");
  EXPECT_EQ(c->ContactLabel(), "Jo");
  // The company shows only while this menu item is checked, and then only if there is one. An
  // empty company gives the bare name, without brackets.
  frmMain().mnuToolsCompanyChecked = true;
  EXPECT_EQ(c->ContactLabel(), "Acme (Jo)");
  c->SetContactCompany("");
  EXPECT_EQ(c->ContactLabel(), "Jo");
}

TEST_F(ContactsTest, EmailFinders) {
  // The order of these calls gives the positions 1 to 4 expected below. Bob is filed twice, first
  // in A2 and then in folder F1 of A1, so the search in all mailboxes and the search in one give
  // different answers.
  AddContact("C1", "A1", "Name C1", "alice@example.com");
  AddContact("C2", "A2", "Name C2", "bob@example.com", "A2");
  AddContact("C3", "A1", "Name C3", "bob@example.com", "F1");
  AddContact("C4", "A2", "Name C4", " Carol@Example.com ");
  struct Case {
    std::string address, account;
    int32_t any, forAccount;
    std::string folder;
  };
  const Case cases[] = {
      {"alice@example.com", "A1", 1, 1, "A1"},
      {"  ALICE@Example.COM ", "A1", 1, 1, "A1"},
      {"alice@example.com", "A2", 1, -1, "A2"},
      {"bob@example.com", "A1", 2, 3, "F1"},
      {"bob@example.com", "A2", 2, 2, "A2"},
      {"carol@example.com", "A2", 4, 4, "A2"},  // stored with spaces: no prefix match
      {"", "A1", -1, -1, "A1"},
      {"nobody@example.com", "A1", -1, -1, "A1"},
      {"BOB@", "A1", -1, -1, "F1"},  // the start of an address, other capitals
      {"bob@example.com, alice@example.com", "A1", -1, -1, "A1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address + " / " + c.account);
    EXPECT_EQ(gContacts.FindEmailIndex(c.address), c.any);
    EXPECT_EQ(gContacts.FindEmailIndexForAccount(c.address, c.account), c.forAccount);
    EXPECT_EQ(gContacts.FindContactFolder(c.address, c.account), c.folder);
  }
  EXPECT_EQ(gContacts.FindIndex("C3"), 3);
  EXPECT_EQ(gContacts.FindIndex("c3"), -1);
}

// The look-ups by address hold through every way the contacts change: added, removed (also
// past the collection), their address edited in place or by a copy assigned back, another
// field edited, the list cleared; each answer is the first contact in the list's order, as a
// walk over every contact finds it. Same addresses in two mailboxes and twice in one.
TEST_F(ContactsTest, LookupsByAddressFollowEveryChange) {
  // Seven spellings of only three addresses, plus two blank ones, so that equal keys and
  // duplicates come up often.
  const std::vector<std::string> addresses = {"a@x.test", " A@X.test", "b@x.test", "B@X.TEST ", "c@x.test", "", "  "};
  const std::vector<std::string> accounts = {"A1", "A2"};
  // The plain walk that the look-ups are measured against. A null account means any mailbox, and
  // `other` names a contact to pass over, as EmailTakenByOther does.
  auto first = [](const std::string& address, const std::string* account, const std::string* other) {
    const std::string want = ContactAddressKey(address);
    if (want.empty()) return -1;  // contacts without an address are never found by one
    for (int32_t i = 1; i <= gContacts.count(); ++i) {
      auto c = gContacts.Item(i);
      if (ContactAddressKey(c->ContactEmailView()) != want) continue;
      if (account && c->ContactAccountKey != *account) continue;
      if (other && c->ContactKeyView() == *other) continue;
      return i;
    }
    return -1;
  };
  auto check = [&](const std::string& step) {
    SCOPED_TRACE(step);
    for (const std::string& address : addresses) {
      EXPECT_EQ(gContacts.FindEmailIndex(address), first(address, nullptr, nullptr)) << "[" << address << "]";
      for (const std::string& account : accounts) {
        EXPECT_EQ(gContacts.FindEmailIndexForAccount(address, account),
                  address.empty() ? -1 : first(address, &account, nullptr))
            << "[" << address << "] " << account;
        // The first contact is the one to leave out, so the look-up often meets it as the first
        // match and has to go on to a later one with the same address.
        const std::string key = gContacts.count() > 0 ? gContacts.Item(1)->ContactKey() : "";
        EXPECT_EQ(gContacts.EmailTakenByOther(address, account, key),
                  !address.empty() && first(address, &account, &key) != -1)
            << "[" << address << "] " << account;
        EXPECT_EQ(gContacts.HasAddress(address, account), !address.empty() && first(address, &account, nullptr) != -1)
            << "[" << address << "] " << account;
      }
    }
    // A blank address is never known, though contacts without one are filed.
    for (const std::string& account : accounts) EXPECT_FALSE(gContacts.HasAddress("  ", account)) << account;
  };
  // A fixed seed makes each run take the same steps, so a failure can be repeated. The remainder
  // is used instead of a standard distribution, whose results may differ between libraries.
  std::mt19937 random(86);
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  int made = 0;
  for (int step = 0; step < 300; ++step) {
    const std::string what = std::to_string(step);
    const int32_t n = gContacts.count();
    // Null while the list is empty, which is why each case below tests it before use.
    auto some = n > 0 ? gContacts.Item(static_cast<int32_t>(random() % static_cast<uint32_t>(n)) + 1) : nullptr;
    switch (random() % 8) {
      case 0:
      case 1:
      case 2: {
        auto c = std::make_shared<clsContact>();
        // The counter never goes back, so a key is not used twice and no contact is refused as a
        // duplicate.
        c->SetContactKey("K" + std::to_string(++made));
        c->ContactAccountKey = pick(accounts);
        c->SetContactEmail(pick(addresses));
        gContacts.Add(c);
        check(what + " added");
        break;
      }
      case 3:
        if (some) gContacts.Remove(some->ContactKey());
        check(what + " removed");
        break;
      case 4:
        if (some) some->SetContactEmail(pick(addresses));
        check(what + " address edited");
        break;
      case 5:
        if (some) {
          // The assignment replaces the whole contact at once. The address changes without a call
          // to SetContactEmail on the filed object, and the look-ups must notice that as well.
          clsContact copy = *some;
          copy.SetContactEmail(pick(addresses));
          copy.SetContactName("edited");
          *some = copy;
        }
        check(what + " copy assigned back");
        break;
      case 6:
        if (some) some->SetContactMailer("Mailer " + what);
        // Removes the contact from the inner list directly, without gContacts.Remove, so the
        // look-ups cannot rely on that method to learn of it.
        if (some && step % 3 == 0) gContacts.mItems.Remove(some->ContactKey());
        check(what + " mailer edited, or removed past the collection");
        break;
      default:
        // Clearing is kept rare, at most six times in the 300 steps, so that the list has time to
        // grow in between.
        if (step % 50 == 7) gContacts.Clear();
        check(what + " looked up again");
        break;
    }
    // Stops at the first wrong step, because later ones would mostly repeat the same failure.
    if (HasFailure()) return;
  }
}

// Contacts without an address (an import keeps them) are filed but never found by an
// address: all of them would share one place of the table by address, so that each one
// filed, looked up past or removed would walk past all the others. A hundred thousand of them
// are filed, looked up past and removed one by one (as Delete Mailbox does) in the CPU time
// of a few walks over them, not of one walk per contact.
TEST_F(ContactsTest, ContactsWithoutAnAddressAreFiledLookedUpAndRemovedInLinearTime) {
  constexpr int kContacts = 100000;
  // CPU time of this thread, so that other work on the machine does not count against the limit.
  const auto cpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  const double start = cpuMs();
  for (int i = 0; i < kContacts; ++i) {
    auto c = std::make_shared<clsContact>();
    c->SetContactKey("K" + std::to_string(i));
    c->ContactAccountKey = i % 2 == 0 ? "A1" : "A2";
    c->SetContactName("Name " + std::to_string(i));
    // Blank and empty addresses are mixed, as both must count as no address.
    c->SetContactEmail(i % 3 == 0 ? "   " : "");
    ASSERT_TRUE(gContacts.Add(c));
    if (i == kContacts / 2) {
      // The table is made halfway and then kept by every further contact filed.
      EXPECT_EQ(gContacts.FindEmailIndexForAccount("nobody@x.test", "A1"), -1);
    }
  }
  // Filed after all the contacts without an address, so its position is 100001 and a look-up that
  // walked the list would have to pass every one of them.
  auto known = std::make_shared<clsContact>();
  known->SetContactKey("known");
  known->ContactAccountKey = "A1";
  known->SetContactEmail("Known@X.test");
  ASSERT_TRUE(gContacts.Add(known));
  for (int i = 0; i < kContacts; ++i) {
    SCOPED_TRACE(i);
    // The text made here lives as long as the reference bound to it, that is, to the end of this
    // round.
    const std::string& account = i % 2 == 0 ? "A1" : "A2";
    ASSERT_EQ(gContacts.FindEmailIndexForAccount("sender" + std::to_string(i) + "@x.test", account), -1);
    ASSERT_EQ(gContacts.FindEmailIndexForAccount(i % 2 == 0 ? "" : "  ", account), -1);
    ASSERT_EQ(gContacts.FindEmailIndex(" "), -1);
    ASSERT_FALSE(gContacts.EmailTakenByOther("  ", account, "known"));
    ASSERT_FALSE(gContacts.HasAddress("", account));
  }
  EXPECT_EQ(gContacts.FindEmailIndexForAccount(" known@x.TEST", "A1"), kContacts + 1);
  EXPECT_EQ(gContacts.FindEmailIndex("known@x.test"), kContacts + 1);
  // Removes from the front, the order in which each contact taken out has the longest list behind
  // it.
  for (int i = 0; i < kContacts; ++i) gContacts.Remove("K" + std::to_string(i));
  EXPECT_EQ(gContacts.count(), 1);
  // With the others gone the known contact has moved up to position 1, and the look-up follows.
  EXPECT_EQ(gContacts.FindEmailIndexForAccount("known@x.test", "A1"), 1);
  // A walk of the table per contact costs minutes here (and more under the address sanitizer).
  EXPECT_LT(cpuMs() - start, 20000.0);
}

TEST_F(ContactsTest, RowsFollowTheSelectedNode) {
  auto& w = frmMain();
  // Folder tree: A1 > F1 > F2, with F1 showing its subfolders; a Sent folder S1 in A1.
  auto f2 = std::make_shared<clsFolder>();
  f2->folderKey = "F2";
  f2->FolderAccount = "A1";
  ASSERT_TRUE(gFolders.Add(f2));
  // Adding the folder does not place it under F1, so its node is moved there for the subfolder
  // cases.
  ASSERT_TRUE(w.folderTree.nodes.SetParent(w.folderTree.FindKey("F2"), w.folderTree.FindKey("F1")));
  auto s1 = std::make_shared<clsFolder>();
  s1->folderKey = "S1";
  s1->FolderAccount = "A1";
  s1->FolderSent = 1;
  ASSERT_TRUE(gFolders.Add(s1));

  // Whether a contact gets a row is decided as it is added, against the node selected then. The
  // flag and the selection therefore have to be set before the four contacts are filed.
  auto rowsWhenSelected = [&](const std::string& node, bool subfolders) {
    gFolders.Item("F1")->FolderSubfolders = subfolders ? 1 : 0;
    w.contactList.rows.Clear();
    gContacts.mItems.Clear();
    w.folderTree.nodes.Select(w.folderTree.FindKey(node));
    AddContact("root", "A1", "Name root", "r@x");
    AddContact("inF1", "A1", "Name inF1", "f1@x", "F1");
    AddContact("inF2", "A1", "Name inF2", "f2@x", "F2");
    AddContact("other", "A2", "Name other", "o@x");
    std::vector<std::string> keys;
    for (int32_t i = 1; i <= w.contactList.rows.count(); ++i) keys.push_back(w.contactList.rows.Item(i)->Key);
    return keys;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(rowsWhenSelected("A1", false), (V{"root"}));
  EXPECT_EQ(rowsWhenSelected("F1", false), (V{"inF1"}));
  // The subfolder flag of F1 brings in the contacts of F2 below it. The opposite does not hold:
  // with F2 selected, only its own contact shows.
  EXPECT_EQ(rowsWhenSelected("F1", true), (V{"inF1", "inF2"}));
  EXPECT_EQ(rowsWhenSelected("F2", true), (V{"inF2"}));
  // A folder for sent mail shows the contacts of its mailbox from whatever folder they are in, but
  // not those of A2.
  EXPECT_EQ(rowsWhenSelected("S1", false), (V{"root", "inF1", "inF2"}));
  EXPECT_EQ(rowsWhenSelected("A2", false), (V{"other"}));

  // The row itself.
  w.contactList.rows.Clear();
  gContacts.mItems.Clear();
  w.folderTree.nodes.Select(w.folderTree.FindKey("A1"));
  auto c = AddContact("fav", "A1", "Name fav", "fav@x");
  auto* row = w.contactList.rows.FindKey("fav");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Text, "Name fav");
  EXPECT_EQ(row->Tag, "Contact");
  EXPECT_EQ(row->ColumnText(2), "1" + CollationKey("Name fav"));  // names in the user's alphabetical order
  EXPECT_FALSE(row->Bold);
  // An empty folder became the mailbox key.
  EXPECT_EQ(c->ContactFolder, "A1");

  // No selected node: no row.
  w.contactList.rows.Clear();
  gContacts.mItems.Clear();
  // With -1 no node is selected, and the contact is filed without a row.
  w.folderTree.nodes.Select(-1);
  AddContact("x", "A1", "Name x", "x@x");
  EXPECT_EQ(w.contactList.rows.count(), 0);
}

TEST_F(ContactsTest, RemoveTakesTheRowsOutOfBothLists) {
  auto& w = frmMain();
  AddContact("C1", "A1", "Name C1", "a@x");
  AddContact("C2", "A1", "Name C2", "b@x");
  // The rows are put in by hand, one in each list. Removing C1 must take its row out of the
  // favorites and leave the row of C2 where it is.
  w.favoriteList.rows.Add("C1", "a");
  w.contactList.rows.Add("C2", "b");
  gContacts.Remove("C1");
  EXPECT_EQ(gContacts.FindIndex("C1"), -1);
  EXPECT_EQ(w.favoriteList.rows.IndexOf("C1"), -1);
  EXPECT_EQ(w.contactList.rows.IndexOf("C2"), 1);
  gContacts.Remove("nope");
  EXPECT_EQ(gContacts.count(), 1);
  // A copy with the same key is refused.
  EXPECT_FALSE(gContacts.Add(std::make_shared<clsContact>(*gContacts.Item(1))));
}

TEST_F(ContactsTest, DuplicateKeyEndsTheReading) {
  Put("Contacts.dat", ContactsFile(15, {Valid("C1"), Valid("C1"), Valid("C2")}));
  gContacts.ReadProperties();
  // The second C1 cannot be added, and that counts as a damaged file: reading stops there and C2
  // after it is not read.
  EXPECT_EQ(gContacts.ReadOK, 0);
  EXPECT_EQ(gContacts.count(), 1);
}

TEST_F(ContactsTest, TruncatedAtEveryByte) {
  std::string full = ContactsFile(15, {Valid("C1"), Valid("C2")});
  StoreWriter one;
  one.Integer(15);
  one.Long(2);
  WriteRecord(one, ContactFields(), 15, Valid("C1"));
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    // Clear empties only the contacts. The mailbox and folder that the records refer to stay, so
    // each round can accept them without being set up again.
    gContacts.Clear();
    StoreReader r(full.substr(0, cut));
    gContacts.Decode(r);
    // Without a trailer the last byte belongs to the second record, so every cut fails the
    // reading. The first contact is kept once its record is whole, and the second never is.
    EXPECT_EQ(gContacts.ReadOK, 0);
    EXPECT_EQ(gContacts.count(), cut >= one.Data().size() ? 1 : 0);
  }
}

}  // namespace
}  // namespace vt::test

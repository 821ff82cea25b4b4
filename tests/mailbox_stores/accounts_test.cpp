/*
 * Checks how the mailbox store reads and writes Accounts.dat. One table describes the record's
 * fields, and from it the tests build files of older layouts, read them through the global
 * gAccounts, and compare each field with what that version should give. A save is then read back
 * piece by piece to check the current layout. Other tests cover the trailer, password protection,
 * damaged or cut files, and the folder tree that follows the mailboxes. The store, main window and
 * data path are globals, so a test that reads several files resets them between reads.
 */
#include <sys/stat.h>

#include "base/oledate.h"
#include "tests/mailbox_stores/fixture.h"

namespace vt::test {
namespace {

using A = clsAccount;

// The rows stand in the order in which the record is written, because WriteRecord and
// ExpectSavedRecord walk this table. The last argument is the first version that holds the field,
// with 0 for a field found in the oldest files too. Moving a row shifts the fields after it, and
// TruncatedAtEveryByte also refers to the last row by its index.
const std::vector<Field<A>>& AccountFields() {
  static const std::vector<Field<A>> t = {
      VT_S(A, AccountKey, 0),
      VT_I(A, AccountPoll, 0),
      VT_I(A, AccountPollCopy, 13),
      VT_I(A, AccountIsDomain, 17),
      VT_S(A, MailHost, 0),
      VT_S(A, PopUsername, 0),
      VT_P(A, PopPassword, 0),
      VT_L(A, PopSecure, 27),
      VT_L(A, PopPort, 27),
      VT_S(A, SmtpHost, 0),
      VT_S(A, SmtpUsername, 0),
      VT_P(A, SmtpPassword, 0),
      VT_L(A, SmtpSecure, 27),
      VT_L(A, SmtpPort, 27),
      VT_I(A, AccountUnused9, 11),
      VT_S(A, Smtp2Host, 11),
      VT_S(A, Smtp2Username, 11),
      VT_P(A, Smtp2Password, 11),
      VT_L(A, Smtp2Secure, 27),
      VT_L(A, Smtp2Port, 27),
      VT_S(A, AccountName, 0),
      VT_S(A, ReplyTo, 0),
      VT_S(A, AccountSignature, 0),
      VT_I(A, AccountUnread, 0),
      VT_S(A, AccountEmail, 0),
      VT_I(A, AccountResponseUse, 0),
      VT_S(A, AccountResponseText, 0),
      VT_I(A, AccountForwardUse, 18),
      VT_S(A, AccountForwardEmail, 0),
      VT_I(A, AccountForwardNoAttachments, 0),
      VT_I(A, AccountForwardHeaders, 26),
      VT_I(A, AccountCollapsed, 0),
      VT_S(A, AccountFrom, 0),
      VT_I(A, AccountMessageSound, 0),
      VT_I(A, AccountSound, 0),
      VT_I(A, AccountHTMLUse, 0),
      VT_S(A, AccountHTMLFont, 0),
      VT_I(A, AccountHTMLSize, 0),
      VT_I(A, AccountHTMLBold, 12),
      VT_I(A, AccountHTMLItalic, 12),
      VT_L(A, AccountHTMLColor, 0),
      VT_L(A, AccountHTMLBackground, 6),
      VT_S(A, AccountHTMLPicture, 9),
      VT_I(A, AccountReceipts, 0),
      VT_I(A, AccountUnzip, 4),
      VT_I(A, AccountNoReceipts, 0),
      VT_I(A, AccountRequestReceipts, 23),
      VT_I(A, AccountJunkDays, 0),
      VT_I(A, AccountSentDays, 3),
      VT_I(A, AccountJunkDelete, 5),
      VT_I(A, AccountSentDelete, 5),
      VT_I(A, AccountSpamFilter, 0),
      VT_L(A, AccountMailPort, 0),
      VT_L(A, AccountSizeLimit, 0),
      VT_S(A, AccountSmtpLoginDomain, 0),
      VT_L(A, AccountSmtpPort, 0),
      VT_I(A, AccountDefault, 2),
      VT_S(A, AccountUserStatus, 7),
      VT_S(A, AccountSpamKeywords, 7),
      VT_I(A, AccountCheckSpelling, 16),
      VT_I(A, AccountNewMessages, 19),
      VT_I(A, AccountPriorityAlerts, 20),
      VT_I(A, AccountMessagesAll, 24),
  };
  // The static table is built at the first call and then shared, so the reference stays valid for
  // the whole run.
  return t;
}

// What a field reads as from a file of version v that stored `stored` (when it holds it).
std::string ExpectedAccountField(const std::string& name, int16_t v, const std::string& stored, int16_t since) {
  // The port is in the layout from version 27, yet the number in a version 27 file is not what is
  // read. With 27 the result is 110 whatever was stored, and from 28 on it is the stored number.
  // These name checks therefore have to come before the general test against `since`.
  if (name == "PopPort" && v < 28) return "110";
  if (name == "SmtpPort" && v < 28) return "25";
  // The second SMTP server came with version 11. From 11 to 27 its port reads as 25, and before
  // that there is no such server, so the port stays 0.
  if (name == "Smtp2Port" && v < 28) return v >= 11 ? "25" : "0";
  // This field is in the oldest layout (since 0), but its stored value counts only from version
  // 22. A test against `since` alone would expect the stored value for version 21, where the
  // result is 0. AccountSpamFilter below works alike, with 1 up to version 9.
  if (name == "AccountNoReceipts" && v < 22) return "0";
  if (name == "AccountSpamFilter" && v < 10) return "1";
  // A version 24 file holds this field and still reads as 1. The stored value is taken from 25 on.
  if (name == "AccountMessagesAll" && v < 25) return "1";
  if (v >= since) return stored;
  // Fields missing from an old file whose default is neither 0 nor empty. For example,
  // AccountSentDays starts at version 3, so versions 1 and 2 read as 14.
  static const std::map<std::string, std::string> defaults = {{"AccountHTMLBackground", "16777215"},
                                                              {"AccountSentDays", "14"},
                                                              {"AccountRequestReceipts", "1"}};
  auto it = defaults.find(name);
  if (it != defaults.end()) return it->second;
  // Whatever else is missing takes the default of its kind: 0 for the two number kinds, an empty
  // text for strings and passwords.
  for (const auto& f : AccountFields()) {
    if (f.name == name) return f.kind == 'I' || f.kind == 'L' ? "0" : "";
  }
  // A name that is not in the table gives a text no field is expected to hold, so the comparison
  // fails visibly.
  return "?";
}

// A whole Accounts.dat of version v: the records, then the trailer of that version.
std::string AccountsFile(int16_t v, const std::vector<std::map<std::string, std::string>>& records,
                         int32_t interval = 30000, OleDate first = 40000.5, int32_t count = -2) {
  StoreWriter w;
  w.Integer(v);
  // The value -2 stands for the true number of records, so a test can write a false count, such as
  // -1 or 5000, but not -2 itself.
  w.Long(count == -2 ? static_cast<int32_t>(records.size()) : count);
  for (const auto& r : records) WriteRecord(w, AccountFields(), v, r);
  // The width of the interval depends on the version: four bytes from 15 on, two bytes in 14,
  // nothing before. A wrong width here would shift the date that follows.
  if (v >= 15) w.Long(interval);
  if (v == 14) w.Integer(static_cast<int16_t>(interval));
  w.Date(first);
  w.Integer(0);
  return w.Data();
}

class AccountsTest : public MailboxStoreTest {};

TEST_F(AccountsTest, EveryOlderVersionReadsWithItsDefaultsAndSavesInTheCurrentLayout) {
  // Version 29 is newer than the layout that is saved. It is expected to read like 28 and to be
  // written back as 28.
  const int16_t versions[] = {1,  2,  3,  4,  5,  6,  9,  10, 11, 12, 13, 14, 15,
                              17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
  for (int16_t v : versions) {
    SCOPED_TRACE("version " + std::to_string(v));
    ResetGlobals();
    gDataPath = dir_.path() + "/";
    std::map<std::string, std::string> given = {{"AccountKey", "K1"}};
    Put("Accounts.dat", AccountsFile(v, {given}));
    gAccounts.ReadProperties();
    EXPECT_EQ(gAccounts.ReadOK, 1);
    ASSERT_EQ(gAccounts.count(), 1);
    const clsAccount& a = *gAccounts.Item(1);
    const auto& table = AccountFields();
    for (std::size_t i = 0; i < table.size(); ++i) {
      // Only AccountKey is given, so StoredValue supplies what WriteRecord stored for the other
      // fields. The expectation then decides whether that value or a default should come back.
      std::string stored = StoredValue(table, i, given);
      EXPECT_EQ(table[i].get(a), ExpectedAccountField(table[i].name, v, stored, table[i].since)) << table[i].name;
    }
    // The tree got the mailbox's node.
    EXPECT_NE(frmMain().folderTree.FindKey("K1"), -1);

    ASSERT_TRUE(gAccounts.WriteProperties());
    StoreReader r(Bytes("Accounts.dat"));
    // Whatever version was read, the saved file carries 28 and has the full current record,
    // checked against the account in memory.
    EXPECT_EQ(r.Integer(), 28);
    EXPECT_EQ(r.Long(), 1);
    ExpectSavedRecord(r, table, a);
    r.Long();  // interval
    r.Date();
    EXPECT_EQ(r.Integer(), 0);
    EXPECT_FALSE(r.Failed());
    // Reaching the end exactly shows that the save added nothing after the reserved Integer.
    EXPECT_TRUE(r.AtEnd());
  }
}

TEST_F(AccountsTest, VersionOneGivesTheDocumentedDefaultsAndFifteenSeconds) {
  Put("Accounts.dat", AccountsFile(1, {{{"AccountKey", "K1"}}}));
  // Set to something other than the expected 15000, so the check below proves that the reading
  // itself put the frequency back. A version 1 file has no interval to take it from.
  frmMain().SetPollingFrequency(30000);
  gAccounts.ReadProperties();
  ASSERT_EQ(gAccounts.count(), 1);
  auto a = gAccounts.Item(1);
  EXPECT_EQ(a->PopPort, 110);
  EXPECT_EQ(a->SmtpPort, 25);
  EXPECT_EQ(a->Smtp2Port, 0);
  EXPECT_EQ(a->AccountHTMLBackground, 16777215);
  EXPECT_EQ(a->AccountSentDays, 14);
  EXPECT_EQ(a->AccountRequestReceipts, 1);
  EXPECT_EQ(a->AccountSpamFilter, 1);
  EXPECT_EQ(a->AccountMessagesAll, 1);
  EXPECT_EQ(a->AccountDefault, 0);
  EXPECT_EQ(frmMain().GetPollingFrequency(), 15000);
  EXPECT_TRUE(frmMain().mnuToolsFrequencyChecked[1]);
  EXPECT_DOUBLE_EQ(gFirstAccountDate, 40000.5);
}

TEST_F(AccountsTest, EmptyStoreIsTwentyBytesAndReadsItsTrailer) {
  gFirstAccountDate = 41000.25;
  frmMain().SetPollingFrequency(30000);
  ASSERT_TRUE(gAccounts.WriteProperties());
  std::string b = Bytes("Accounts.dat");
  // Version 2 bytes, count 4, interval 4, date 8 and the reserved Integer 2 make 20.
  ASSERT_EQ(b.size(), 20u);
  StoreReader r(b);
  EXPECT_EQ(r.Integer(), 28);
  EXPECT_EQ(r.Long(), 0);
  EXPECT_EQ(r.Long(), 30000);
  EXPECT_DOUBLE_EQ(r.Date(), 41000.25);
  EXPECT_EQ(r.Integer(), 0);

  // The globals are cleared before the same bytes are read, so the interval and date checked below
  // can only come from the file.
  ResetGlobals();
  gDataPath = dir_.path() + "/";
  Put("Accounts.dat", b);
  gAccounts.ReadProperties();
  EXPECT_EQ(gAccounts.ReadOK, 1);
  EXPECT_EQ(gAccounts.count(), 0);
  EXPECT_EQ(frmMain().GetPollingFrequency(), 30000);
  EXPECT_DOUBLE_EQ(gFirstAccountDate, 41000.25);
}

TEST_F(AccountsTest, PollingIntervalTrailerRules) {
  struct Case {
    int16_t version;
    int32_t count;
    int32_t stored;
    int32_t menu;      // GetPollingFrequency after the read
    int32_t interval;  // PollingInterval (what the transfer program uses)
    int checkedItem;   // 0-based item checked, -1 none
  };
  // A stored interval from 5000 to 60000 is kept for the transfer program, while 4999, 60001 and
  // 120000 fall back to 15000. The menu takes only the values it has an item for: 20000 stays
  // 20000 in PollingInterval but shows as 15000 with no item checked. Version 14 stores an
  // interval that is read past and not used, and a count of -5 reads as no records.
  const Case cases[] = {
      {28, 0, 30000, 30000, 30000, 2},  {28, 0, 60000, 60000, 60000, 3},  {28, 0, 5000, 15000, 5000, -1},
      {28, 0, 20000, 15000, 20000, -1}, {28, 0, 120000, 15000, 15000, 1}, {28, 0, 4999, 15000, 15000, 1},
      {28, 0, 60001, 15000, 15000, 1},  {28, -5, 10000, 10000, 10000, 0}, {15, 0, 30000, 30000, 30000, 2},
      {14, 0, 30000, 15000, 15000, 1},  {13, 0, 30000, 15000, 15000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.stored));
    ResetGlobals();
    gDataPath = dir_.path() + "/";
    Put("Accounts.dat", AccountsFile(c.version, {}, c.stored, 42000.0, c.count));
    gAccounts.ReadProperties();
    EXPECT_EQ(gAccounts.ReadOK, 1);
    EXPECT_EQ(frmMain().GetPollingFrequency(), c.menu);
    EXPECT_EQ(gAccounts.PollingInterval, c.interval);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(frmMain().mnuToolsFrequencyChecked[i], i == c.checkedItem) << i;
    // The date follows the interval field of that version, whatever it held.
    EXPECT_DOUBLE_EQ(gFirstAccountDate, 42000.0);
  }
  // A stored 20000 checks no item, so the next save writes 15000.
  ResetGlobals();
  gDataPath = dir_.path() + "/";
  Put("Accounts.dat", AccountsFile(28, {}, 20000));
  gAccounts.ReadProperties();
  ASSERT_TRUE(gAccounts.WriteProperties());
  StoreReader r(Bytes("Accounts.dat"));
  r.Integer();
  r.Long();
  EXPECT_EQ(r.Long(), 15000);
}

TEST_F(AccountsTest, OldPreferencesStampThePresentAsFirstMailboxDate) {
  SetFixedNow(45000.75);
  // With this flag set the date in the file, 40000.0, is passed over in favour of the fixed
  // present.
  gPrefsOld = 1;
  Put("Accounts.dat", AccountsFile(28, {}, 15000, 40000.0));
  gAccounts.ReadProperties();
  EXPECT_DOUBLE_EQ(gFirstAccountDate, 45000.75);
  SetFixedNow(0);
}

TEST_F(AccountsTest, NoPasswordInClearAndAPlainOneFromAnOldFileIsProtectedAtTheNextSave) {
  auto a = std::make_shared<clsAccount>();
  a->AccountKey = "K1";
  a->PopPassword = "pop-S3cret!";
  a->SmtpPassword = "smtp-S3cret!";
  a->Smtp2Password = "smtp2-S3cret!";
  ASSERT_TRUE(gAccounts.Add(a));
  ASSERT_TRUE(gAccounts.WriteProperties());
  std::string b = Bytes("Accounts.dat");
  // The last entry is a piece shared by the three passwords, so a password left partly in clear is
  // found too.
  for (const char* pw : {"pop-S3cret!", "smtp-S3cret!", "smtp2-S3cret!", "S3cret"}) {
    EXPECT_EQ(b.find(pw), std::string::npos) << pw;
  }
  // The save had to create the key file. The mask leaves out the file type bits, so only the
  // permissions are compared: read and write for the owner, nothing for others.
  struct stat st {};
  ASSERT_EQ(::stat(secrets::KeyFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Read back (a fresh process: the key comes from the key file).
  ResetGlobals();
  // Without this the key still held in memory could decode the passwords, and the key file would
  // go untested.
  secrets::ForgetKey();
  gDataPath = dir_.path() + "/";
  gAccounts.ReadProperties();
  ASSERT_EQ(gAccounts.count(), 1);
  EXPECT_EQ(gAccounts.Item(1)->PopPassword, "pop-S3cret!");
  EXPECT_EQ(gAccounts.Item(1)->SmtpPassword, "smtp-S3cret!");
  EXPECT_EQ(gAccounts.Item(1)->Smtp2Password, "smtp2-S3cret!");

  // A plain password of an older file.
  ResetGlobals();
  gDataPath = dir_.path() + "/";
  // WriteRecord puts these passwords in the file as given. Text that is not in the protected form
  // is read as the password itself, and an empty one stays empty.
  Put("Accounts.dat",
      AccountsFile(
          28, {{{"AccountKey", "K2"}, {"PopPassword", "plain-Old-pw"}, {"SmtpPassword", ""}, {"Smtp2Password", "x"}}}));
  gAccounts.ReadProperties();
  ASSERT_EQ(gAccounts.count(), 1);
  EXPECT_EQ(gAccounts.Item(1)->PopPassword, "plain-Old-pw");
  EXPECT_EQ(gAccounts.Item(1)->SmtpPassword, "");
  ASSERT_TRUE(gAccounts.WriteProperties());
  b = Bytes("Accounts.dat");
  EXPECT_EQ(b.find("plain-Old-pw"), std::string::npos);
  ResetGlobals();
  gDataPath = dir_.path() + "/";
  // A second reading shows that the protected form written by the save gives back the same plain
  // passwords.
  gAccounts.ReadProperties();
  EXPECT_EQ(gAccounts.Item(1)->PopPassword, "plain-Old-pw");
  EXPECT_EQ(gAccounts.Item(1)->Smtp2Password, "x");
}

// A data folder moved to another computer or user: the key of the saved passwords is not
// there. Such a password is empty and known as unread; the file keeps its stored text (the
// right key still reads it) until the password is entered again.
TEST_F(AccountsTest, PasswordsOfAnotherKeyStayAsStoredUntilEnteredAgain) {
  auto a = std::make_shared<clsAccount>();
  a->AccountKey = "K1";
  a->PopPassword = "pop-here";
  a->SmtpPassword = "smtp-here";
  ASSERT_TRUE(gAccounts.Add(a));  // no alternate SMTP password
  ASSERT_TRUE(gAccounts.WriteProperties());
  const std::string written = Bytes("Accounts.dat");
  // Copied into a string because a later setenv may invalidate the pointer getenv returned. The
  // variable must already be set, since a string cannot be built from null.
  const std::string home = ::getenv("XDG_CONFIG_HOME");
  // Reads the same data folder as if under another configuration folder, which is where the key is
  // looked for. The account returned is the store's own object, so a change to it is part of the
  // next save.
  auto readUnder = [&](const std::string& config) {
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ResetGlobals();
    gDataPath = dir_.path() + "/";
    gAccounts.ReadProperties();
    EXPECT_EQ(gAccounts.ReadOK, 1);
    // An empty account keeps the later checks from following a null pointer when the reading
    // failed.
    return gAccounts.count() == 1 ? gAccounts.Item(1) : std::make_shared<clsAccount>();
  };

  TempDir elsewhere;  // an empty configuration folder
  auto b = readUnder(elsewhere.path());
  EXPECT_EQ(b->PopPassword, "");
  EXPECT_EQ(b->SmtpPassword, "");
  EXPECT_TRUE(b->PopPasswordUnreadable());
  EXPECT_TRUE(b->SmtpPasswordUnreadable());
  // There never was an alternate password, so its emptiness does not count as unreadable.
  EXPECT_FALSE(b->Smtp2PasswordUnreadable());
  // Nothing changed: not written again; another change writes the stored texts as they were.
  ASSERT_TRUE(gAccounts.WritePropertiesIfChanged());
  EXPECT_EQ(Bytes("Accounts.dat"), written);
  b->AccountName = "renamed";
  ASSERT_TRUE(gAccounts.WriteProperties());
  auto c = readUnder(home);
  EXPECT_EQ(c->AccountName, "renamed");
  EXPECT_EQ(c->PopPassword, "pop-here");
  EXPECT_EQ(c->SmtpPassword, "smtp-here");
  EXPECT_FALSE(c->PopPasswordUnreadable());

  // Entered again where the data folder now is: that password reads there, the other not.
  auto d = readUnder(elsewhere.path());
  // A new password replaces the kept text for that field alone. The SMTP password still carries
  // its old stored text through this save.
  d->PopPassword = "pop-new";
  ASSERT_TRUE(gAccounts.WriteProperties());
  auto e = readUnder(elsewhere.path());
  EXPECT_EQ(e->PopPassword, "pop-new");
  EXPECT_FALSE(e->PopPasswordUnreadable());
  EXPECT_TRUE(e->SmtpPasswordUnreadable());
  // Once entered and then cleared in the mailbox's properties, there is no password.
  e->SmtpPassword = "smtp-new";
  // The order matters. An empty password is also what an unread one looks like, so the kept text
  // has to be dropped while the new password is in place. Clearing it afterwards then means that
  // there is none.
  e->DropReplacedUnreadPasswords();
  e->SmtpPassword.clear();
  ASSERT_TRUE(gAccounts.WriteProperties());
  // The first key could still read the old text, so an empty password under it proves that the
  // text is gone from the file.
  auto f = readUnder(home);
  EXPECT_EQ(f->SmtpPassword, "");
  EXPECT_FALSE(f->SmtpPasswordUnreadable());
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
}

TEST_F(AccountsTest, WithoutAKeyThePasswordsAreNotWrittenAndTheLastFileStays) {
  auto a = std::make_shared<clsAccount>();
  a->AccountKey = "K1";
  a->PopPassword = "pw";
  ASSERT_TRUE(gAccounts.Add(a));
  ASSERT_TRUE(gAccounts.WriteProperties());
  std::string before = Bytes("Accounts.dat");
  // A damaged key file: never replaced, and nothing is written in clear.
  secrets::ForgetKey();
  // The key in memory was dropped just before, so the save has to turn to this file, whose content
  // is too short to be a key.
  ASSERT_TRUE(modTools::AtomicWriteFile(secrets::KeyFilePath(), "short"));
  a->AccountName = "changed";
  EXPECT_FALSE(gAccounts.WriteProperties());
  EXPECT_EQ(Bytes("Accounts.dat"), before);
}

TEST_F(AccountsTest, FindDefaultAccount) {
  struct Case {
    std::vector<int16_t> defaults;
    std::string expected;
  };
  // The first flagged mailbox in the store's order wins: {0, 1, 1} gives K2, not K3. With no flag
  // set, or no mailbox, the answer is empty.
  const Case cases[] = {{{}, ""}, {{0, 0}, ""}, {{0, 1}, "K2"}, {{1, 1}, "K1"}, {{0, 1, 1}, "K2"}};
  for (const auto& c : cases) {
    ResetGlobals();
    for (std::size_t i = 0; i < c.defaults.size(); ++i) {
      auto a = std::make_shared<clsAccount>();
      a->AccountKey = "K" + std::to_string(i + 1);
      a->AccountDefault = c.defaults[i];
      ASSERT_TRUE(gAccounts.Add(a));
    }
    EXPECT_EQ(gAccounts.FindDefaultAccount(), c.expected);
  }
}

TEST_F(AccountsTest, AddRemoveAndTheTree) {
  auto a = std::make_shared<clsAccount>();
  a->AccountKey = "K1";
  a->AccountName = "Home";
  ASSERT_TRUE(gAccounts.Add(a));
  // The copy has the same key, so it is refused and the store keeps one mailbox.
  EXPECT_FALSE(gAccounts.Add(std::make_shared<clsAccount>(*a)));
  EXPECT_EQ(gAccounts.count(), 1);
  auto& tree = frmMain().folderTree.nodes;
  int32_t n = tree.FindKey("K1");
  ASSERT_NE(n, -1);
  EXPECT_EQ(tree.Item(n)->Tag, "K1");
  EXPECT_EQ(tree.Item(n)->Text, "Home");
  EXPECT_EQ(tree.Item(n)->Image, "mailbox");
  // Positions count from 1, -1 means not found, and keys are compared with their letter case.
  EXPECT_EQ(gAccounts.FindIndex("K1"), 1);
  EXPECT_EQ(gAccounts.FindIndex("k1"), -1);

  gAccounts.Remove("nope");
  EXPECT_EQ(gAccounts.count(), 1);
  EXPECT_EQ(tree.count(), 1);
  gAccounts.Remove("K1");
  EXPECT_EQ(gAccounts.count(), 0);
  EXPECT_EQ(tree.FindKey("K1"), -1);
}

TEST_F(AccountsTest, CountsOutOfTheTableRange) {
  // A negative count reads no mailbox, without failure, and the trailer follows the count.
  Put("Accounts.dat", AccountsFile(28, {}, 30000, 1.0, -1));
  gAccounts.ReadProperties();
  EXPECT_EQ(gAccounts.ReadOK, 1);
  EXPECT_EQ(gAccounts.count(), 0);
  EXPECT_EQ(frmMain().GetPollingFrequency(), 30000);

  // A count far beyond what the file holds is a damaged file, not an empty store.
  ResetGlobals();
  gDataPath = dir_.path() + "/";
  // Only the 14 bytes of the trailer follow the count, so the first record already runs out of
  // data.
  Put("Accounts.dat", AccountsFile(28, {}, 30000, 1.0, 5000));
  gAccounts.ReadProperties();
  EXPECT_EQ(gAccounts.ReadOK, 0);
  EXPECT_EQ(gAccounts.count(), 0);

  // A store that grew to 1000 mailboxes is read whole.
  ResetGlobals();
  gDataPath = dir_.path() + "/";
  std::vector<std::map<std::string, std::string>> many;
  for (int i = 0; i < 1000; ++i) many.push_back({{"AccountKey", "K" + std::to_string(i)}});
  Put("Accounts.dat", AccountsFile(28, many));
  gAccounts.ReadProperties();
  EXPECT_EQ(gAccounts.ReadOK, 1);
  EXPECT_EQ(gAccounts.count(), 1000);
}

TEST_F(AccountsTest, MissingFileLeavesTheStoreEmptyWithReadOKZero) {
  gAccounts.ReadProperties();
  EXPECT_EQ(gAccounts.ReadOK, 0);
  EXPECT_EQ(gAccounts.count(), 0);
}

TEST_F(AccountsTest, TruncatedAtEveryByte) {
  std::string full = AccountsFile(28, {{{"AccountKey", "K1"}}, {{"AccountKey", "K2"}}}, 30000, 40000.0);
  // Where the first record ends.
  StoreWriter one;
  one.Integer(28);
  one.Long(2);
  WriteRecord(one, AccountFields(), 28, {{"AccountKey", "K1"}});
  const std::size_t firstEnd = one.Data().size();
  // The trailer takes 14 bytes: interval 4, date 8, reserved Integer 2.
  const std::size_t recordsEnd = full.size() - 14;
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ResetGlobals();
    // Decode takes the reader directly, so no file or data path is needed for each cut.
    StoreReader r(full.substr(0, cut));
    gAccounts.Decode(r);
    // The reserved Integer at the very end is never read.
    EXPECT_EQ(gAccounts.ReadOK, cut < full.size() - 2 ? 0 : 1);
    // A record that was read whole stays in the store although the reading failed later.
    if (cut >= firstEnd) {
      ASSERT_GE(gAccounts.count(), 1);
      EXPECT_EQ(gAccounts.Item(1)->AccountKey, "K1");
      // Row 62 is the last of the table, AccountMessagesAll, so the first record is shown to be
      // complete to its final field.
      EXPECT_EQ(std::to_string(gAccounts.Item(1)->AccountMessagesAll), StoredValue(AccountFields(), 62, {}));
    }
    if (cut >= recordsEnd) {
      EXPECT_EQ(gAccounts.count(), 2);
    }
    EXPECT_LE(gAccounts.count(), 2);
  }
}

}  // namespace
}  // namespace vt::test

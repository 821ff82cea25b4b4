// The collections' change notifications and the panes that follow them: only the
// installed window's panes follow, a window that goes away stops following, and the
// records reach no pane by themselves.
#include <set>

#include "base/collation.h"
#include "records/collection_events.h"
#include "tests/mailbox_stores/fixture.h"

namespace vt::test {
namespace {

// Notes every notification as "+key" or "-key"; refuses the keys in `refuse`.
template <class T>
class Recorder : public CollectionListener<T> {
 public:
  std::vector<std::string> heard;
  std::set<std::string> refuse;
  bool Added(const T& item) override {
    heard.push_back("+" + Key(item));
    return refuse.count(Key(item)) == 0;
  }
  void Removing(const T& item) override { heard.push_back("-" + Key(item)); }
  void Changed(const T& item) override { heard.push_back("~" + Key(item)); }

 private:
  static std::string Key(const clsAccount& a) { return a.AccountKey; }
  static std::string Key(const clsFolder& f) { return f.folderKey; }
  static std::string Key(const clsMail& m) { return m.MailFile; }
  static std::string Key(const clsLetter& l) { return l.LetterFile; }
  static std::string Key(const clsContact& c) { return c.ContactKey(); }
  static std::string Key(const clsGroup& g) { return g.GroupKey; }
};

std::shared_ptr<clsAccount> Account(const std::string& key) {
  auto a = std::make_shared<clsAccount>();
  a->AccountKey = key;
  a->AccountName = "Box " + key;
  return a;
}
std::shared_ptr<clsFolder> Folder(const std::string& key, const std::string& account) {
  auto f = std::make_shared<clsFolder>();
  f->folderKey = key;
  f->FolderAccount = account;
  f->folderName = "Folder " + key;
  return f;
}

using PaneEvents = MailboxStoreTest;

TEST_F(PaneEvents, CollectionsTellTheirListenersOfAddsAndRemovals) {
  Recorder<clsAccount> accounts;
  Recorder<clsFolder> folders;
  gAccounts.events.Subscribe(&accounts);
  gAccounts.events.Subscribe(&accounts);  // once only
  gFolders.events.Subscribe(&folders);
  ASSERT_TRUE(gAccounts.Add(Account("A1")));
  EXPECT_FALSE(gAccounts.Add(Account("A1")));  // a taken key tells no one
  ASSERT_TRUE(gFolders.Add(Folder("F1", "A1")));
  gFolders.Remove("F1");
  gFolders.Remove("F1");  // gone already: no one hears of it
  // The record is still in the collection while the listeners hear of its removal.
  struct Probe : CollectionListener<clsAccount> {
    bool filed = false;
    void Removing(const clsAccount& a) override { filed = gAccounts.Item(a.AccountKey) != nullptr; }
  } probe;
  gAccounts.events.Subscribe(&probe);
  gAccounts.Remove("A1");
  EXPECT_TRUE(probe.filed);
  EXPECT_EQ(accounts.heard, (std::vector<std::string>{"+A1", "-A1"}));
  EXPECT_EQ(folders.heard, (std::vector<std::string>{"+F1", "-F1"}));

  // A listener that cannot take a mailbox in makes Add report false; the mailbox stays
  // filed and the other listeners still heard of it.
  accounts.refuse = {"A2"};
  EXPECT_FALSE(gAccounts.Add(Account("A2")));
  EXPECT_NE(gAccounts.Item("A2"), nullptr);
  EXPECT_NE(frmMain().folderTree.FindKey("A2"), -1);

  // Another collection of the same kind (a store read for comparison) tells no one.
  clsFolders other;
  other.Add(Folder("F9", "A2"));
  EXPECT_EQ(folders.heard.size(), 2u);
  EXPECT_EQ(frmMain().folderTree.FindKey("F9"), -1);

  gAccounts.events.Unsubscribe(&accounts);
  gAccounts.events.Unsubscribe(&probe);
  gFolders.events.Unsubscribe(&folders);
  gAccounts.Remove("A2");
  EXPECT_EQ(accounts.heard.back(), "+A2");
}

TEST_F(PaneEvents, OnlyTheInstalledWindowsFolderPaneFollows) {
  MainWindow& headless = frmMain();
  ASSERT_TRUE(gAccounts.Add(Account("A1")));
  ASSERT_TRUE(gFolders.Add(Folder("F1", "A1")));
  EXPECT_EQ(headless.folderTree.ParentKey("F1"), "A1");
  {
    MainWindow other;
    // Not installed: it follows nothing.
    gFolders.Add(Folder("F2", "A1"));
    EXPECT_EQ(other.folderTree.FindKey("F2"), -1);
    EXPECT_NE(headless.folderTree.FindKey("F2"), -1);
    SetMainWindow(&other);
    EXPECT_EQ(&frmMain(), &other);
    // A folder whose mailbox has no node in this window's tree: the error box, no node.
    ScriptedDialogs boxes;
    SetDialogs(&boxes);
    gFolders.Add(Folder("F3", "A1"));
    SetDialogs(nullptr);
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].text, "Error in FolderAddItem() for A1");
    EXPECT_EQ(other.folderTree.FindKey("F3"), -1);
    ASSERT_TRUE(gAccounts.Add(Account("A2")));
    gFolders.Add(Folder("F4", "A2"));
    EXPECT_EQ(other.folderTree.ParentKey("F4"), "A2");
    gFolders.Remove("F4");
    EXPECT_EQ(other.folderTree.FindKey("F4"), -1);
    // Destroyed while installed: the window uninstalls itself.
  }
  MainWindow& now = frmMain();
  gFolders.Add(Folder("F5", "A1"));
  EXPECT_EQ(now.folderTree.ParentKey("F5"), "A1");
  gAccounts.Remove("A1");
  EXPECT_EQ(now.folderTree.FindKey("F5"), -1);  // the mailbox's node goes with its folders
  EXPECT_EQ(gFolders.events.count(), 1u);
  EXPECT_EQ(gAccounts.events.count(), 1u);
}

TEST_F(PaneEvents, TheMessageListFollowsMailsAndLettersOfTheSelectedNode) {
  ASSERT_TRUE(gAccounts.Add(Account("A1")));
  ASSERT_TRUE(gFolders.Add(Folder("F1", "A1")));
  ASSERT_TRUE(gFolders.Add(Folder("F2", "A1")));
  MainWindow& w = frmMain();
  w.folderTree.SelectKey("F1");
  Recorder<clsMail> mails;
  Recorder<clsLetter> letters;
  gMails.events.Subscribe(&mails);
  gLetters.events.Subscribe(&letters);
  auto mail = [](const std::string& file, const std::string& folder) {
    auto m = std::make_shared<clsMail>();
    m->MailFile = file;
    m->MailAccount = "A1";
    m->MailFolder = folder;
    return m;
  };
  auto letter = [](const std::string& file, int16_t status) {
    auto l = std::make_shared<clsLetter>();
    l->LetterFile = file;
    l->LetterAccount = "A1";
    l->LetterFolder = "F1";
    l->LetterStatus = status;
    return l;
  };
  gMails.Add(mail("m1.xml", "F1"));
  gMails.Add(mail("m2.xml", "F2"));   // another folder: heard, no row
  gLetters.Add(letter("l1.xml", 2));  // "Show Sent Letters" is off: no row
  w.mnuToolsSentChecked = true;
  gLetters.Add(letter("l2.xml", 2));
  controls::ListView& rows = w.messageList.rows;
  auto keys = [&] {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= rows.count(); ++i) out.push_back(rows.Item(i)->Key);
    return out;
  };
  EXPECT_EQ(keys(), (std::vector<std::string>{"m1.xml", "l2.xml"}));
  EXPECT_EQ(rows.FindKey("l2.xml")->ForeColor, MessageList::kLetterColor);
  EXPECT_TRUE(rows.FindKey("m1.xml")->Bold);  // unread, and the headless style is bold only

  gMails.Remove("m1.xml", 0);
  gLetters.TakeOut("l2.xml");
  gLetters.Remove("l1.xml", 0);
  EXPECT_TRUE(keys().empty());
  EXPECT_EQ(mails.heard, (std::vector<std::string>{"+m1.xml", "+m2.xml", "-m1.xml"}));
  EXPECT_EQ(letters.heard, (std::vector<std::string>{"+l1.xml", "+l2.xml", "-l2.xml", "-l1.xml"}));
  // The refill for the node finds what the notifications kept.
  w.InboxRedraw();
  EXPECT_TRUE(keys().empty());
  w.folderTree.SelectKey("F2");
  w.InboxRedraw();
  EXPECT_EQ(keys(), std::vector<std::string>{"m2.xml"});
  gMails.events.Unsubscribe(&mails);
  gLetters.events.Unsubscribe(&letters);
}

TEST_F(PaneEvents, TheContactsPanesFollowContactsAndGroups) {
  AddMailbox("A1", "Box");
  AddFolder("F1", "A1", "Friends");
  MainWindow& w = frmMain();
  w.folderTree.SelectKey("F1");
  Recorder<clsContact> contacts;
  Recorder<clsGroup> groups;
  gContacts.events.Subscribe(&contacts);
  gGroups.events.Subscribe(&groups);
  controls::ListView& rows = w.contactList.rows;
  auto texts = [&] {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= rows.count(); ++i) out.push_back(rows.Item(i)->Text);
    return out;
  };
  using V = std::vector<std::string>;

  w.contactList.Refill();  // an empty list kept sorted: new rows take their sorted place
  AddContact("c1", "A1", "Mia", "m@x", "F1");
  AddContact("c2", "A1", "Bea", "b@x");  // filed in the mailbox: heard, no row under Friends
  AddContact("c3", "A1", "Dan", "d@x", "F1");
  AddGroup("g1", "A1", "Crew", "F1");
  EXPECT_EQ(texts(), (V{"Crew", "Dan", "Mia"}));
  EXPECT_EQ(rows.FindKey("g1")->Tag, "Group");

  // Edited in place: the row takes the new text, bold for a favourite, and its sorted place.
  gContacts.Item("c1")->SetContactName("Ada");
  gContacts.Item("c1")->ContactFavorite = 1;
  gContacts.Changed("c1");
  gGroups.Item("g1")->GroupName = "Team";
  gGroups.Changed("g1");
  gContacts.Changed("c2");  // no row: nothing to update
  gContacts.Changed("nope");
  EXPECT_EQ(texts(), (V{"Ada", "Dan", "Team"}));
  EXPECT_TRUE(rows.FindKey("c1")->Bold);
  EXPECT_EQ(rows.FindKey("c1")->ColumnText(2), "1" + CollationKey("Ada"));

  // A favourite's row reaches the favorites list in the sweep and leaves both lists with it.
  gReady = 1;
  w.favoriteList.Sweep();
  gReady = 0;
  ASSERT_NE(w.favoriteList.rows.FindKey("c1"), nullptr);
  gContacts.Remove("c1");
  gGroups.Remove("g1");
  EXPECT_EQ(texts(), V{"Dan"});
  EXPECT_EQ(w.favoriteList.rows.count(), 0);
  EXPECT_EQ(contacts.heard, (V{"+c1", "+c2", "+c3", "~c1", "~c2", "-c1"}));
  EXPECT_EQ(groups.heard, (V{"+g1", "~g1", "-g1"}));

  // A window that is not installed follows nothing; the refill finds what the
  // notifications kept.
  {
    MainWindow other;
    AddContact("c4", "A1", "Eve", "e@x", "F1");
    EXPECT_EQ(other.contactList.rows.count(), 0);
  }
  EXPECT_EQ(texts(), (V{"Dan", "Eve"}));
  w.folderTree.SelectKey("A1");
  w.contactList.Refill();
  EXPECT_EQ(texts(), V{"Bea"});
  gContacts.events.Unsubscribe(&contacts);
  gGroups.events.Unsubscribe(&groups);
  EXPECT_EQ(gContacts.events.count(), 3u);  // the installed window's two panes and its message list
  EXPECT_EQ(gGroups.events.count(), 2u);
}

}  // namespace
}  // namespace vt::test

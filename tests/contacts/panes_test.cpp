// The contacts and favorites panes in the main window (offscreen): rows by tree node,
// status icons, the half-second passes, the popups, toggles and drops.
#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSignalSpy>
#include <cstdio>

#include "base/collation.h"
#include "tests/contacts/contacts_fixture.h"
#include "tests/support/window_waits.h"

namespace vt::test {
namespace {

using V = std::vector<std::string>;

TEST_F(ContactsTest, SelectingANodeListsItsRowsInTextOrder) {
  AddContact("cZ", "A1", "Zed", "z@x.org");
  AddGroup("gA", "A1", "Alpha", "A1");
  AddContact("cM", "A1", "Mia", "m@x.org", "W1");
  AddContact("cP", "A1", "Pia", "p@x.org", "P1");
  AddContact("cK", "A1", "Kim", "k@x.org", "R1");
  AddGroup("gC", "A1", "Crew", "S1");
  AddGroup("gW", "A1", "Workers", "W1");
  AddContact("cO", "A2", "Olaf", "o@x.org");
  struct Case {
    const char* node;
    int16_t subfolders;  // of Work
    V rows;
  };
  const std::vector<Case> cases = {
      {"A1", 0, {"Alpha", "Zed"}},  // the group sorts before the contact by its text
      {"W1", 0, {"Mia", "Workers"}},
      {"W1", 1, {"Mia", "Pia", "Workers"}},
      {"P1", 1, {"Pia"}},
      {"S1", 0, {"Crew", "Kim", "Mia", "Pia", "Zed"}},  // every contact; groups filed there only
      {"D1", 0, {"Kim", "Mia", "Pia", "Zed"}},
      {"A2", 0, {"Olaf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    gFolders.Item("W1")->FolderSubfolders = c.subfolders;
    Select(c.node);
    EXPECT_EQ(Texts(w().contactList.rows), c.rows);
    EXPECT_EQ(w().contactList.rows.FirstSelected(), 1);
    EXPECT_EQ(w().favoriteList.rows.count(), 0);  // emptied; the sweep fills it again
  }
  w().folderTree.nodes.Select(-1);
  ContactsRedraw(w());
  EXPECT_EQ(w().contactList.rows.count(), 0);
  // The rows themselves.
  Select("A1");
  const controls::ListItem* g = w().contactList.rows.FindKey("gA");
  const controls::ListItem* c = w().contactList.rows.FindKey("cZ");
  EXPECT_EQ(g->Tag, "Group");
  EXPECT_EQ(g->ColumnText(2), "1" + CollationKey("Alpha"));  // the hidden sort column
  EXPECT_EQ(c->Tag, "Contact");
  EXPECT_EQ(c->ColumnText(2), "1" + CollationKey("Zed"));
  EXPECT_EQ(c->SmallIcon, "1");
}

// A folder click refills the pane from the order made once: no collation key is made for a
// contact while none was added, removed or edited (a mailbox of half a million contacts
// made them all again at every click). The rows are those a sort of the node's contacts
// gives: equal labels in the collection's order, a group after contacts of its label; an
// edit, an addition, a removal or the labels' form orders them again.
TEST_F(ContactsTest, AFolderClickMakesNoCollationKeyWhileNoContactChanged) {
  constexpr int kContacts = 300;
  for (int i = 0; i < kContacts; ++i)
    AddContact("c" + std::to_string(i), "A1", i % 50 == 0 ? "Ann" : "Name " + std::to_string(i * 37 % kContacts),
               "p" + std::to_string(i) + "@x.org", i % 3 == 0 ? "W1" : "");
  AddGroup("gA", "A1", "Ann", "A1");
  AddGroup("gS", "A1", "Sent crew", "S1");
  ShowWindow();
  // What a stable sort on the labels gives for a node's contacts (then its groups).
  auto sorted = [&](const std::string& node) {
    std::vector<std::pair<std::string, std::string>> rows;  // label, key
    gContacts.mItems.ForEach([&](const std::shared_ptr<clsContact>& c) {
      if (node == "S1" || node == "D1" || (node == "W1") == (c->ContactFolder == "W1"))
        rows.emplace_back(c->ContactLabel(), c->ContactKey());
    });
    if (node == "A1") rows.emplace_back("Ann", "gA");
    if (node == "S1") rows.emplace_back("Sent crew", "gS");
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return CollateTexts(a.first, b.first) < 0; });
    V keys;
    for (const auto& r : rows) keys.push_back(r.second);
    return keys;
  };
  auto keys = [&] {
    V out;
    for (int32_t i = 1; i <= w().contactList.rows.count(); ++i) out.push_back(w().contactList.rows.Item(i)->Key);
    return out;
  };
  QAbstractItemModel* view = contacts().list()->model();
  Select("A1");
  ASSERT_EQ(keys(), sorted("A1"));
  uint64_t made = 0;
  for (const char* node : {"S1", "D1", "W1", "A1", "S1", "A1"}) {
    SCOPED_TRACE(node);
    const uint64_t before = CollationKeysMade();
    Select(node);
    made += CollationKeysMade() - before;
    EXPECT_EQ(keys(), sorted(node));
    EXPECT_EQ(w().contactList.rows.FirstSelected(), 1);
    EXPECT_EQ(view->rowCount(), w().contactList.rows.count());
  }
  // A few keys place the groups among the rows; none for the contacts.
  EXPECT_LT(made, 80u);

  // An edit without a notice, an addition and a removal: the next click orders again.
  gContacts.Item("c7")->SetContactName("Aaron");
  Select("S1");
  EXPECT_EQ(keys(), sorted("S1"));
  EXPECT_EQ(w().contactList.rows.Item(1)->Key, "c7");
  AddContact("cNew", "A1", "Abel", "abel@x.org");
  gContacts.Remove("c8");
  Select("A1");
  EXPECT_EQ(keys(), sorted("A1"));
  EXPECT_EQ(view->rowCount(), w().contactList.rows.count());
}

// A folder click whose contacts differ from the rows fills the list without touching a
// contact (no reference is counted in each: a mailbox of half a million contacts paid a cache
// miss a contact, twice), and the view is reset, and so lays out its rows again, only then:
// a click that keeps the rows leaves the view as it is, but for the selection and current
// row a reset gives (row 1).
TEST_F(ContactsTest, AFolderClickResetsTheViewOnlyWhenItsRowsChangeAndTouchesNoContact) {
  for (int i = 0; i < 40; ++i)
    AddContact("c" + std::to_string(i), "A1", "Name " + std::to_string(i * 7 % 40), "p" + std::to_string(i) + "@x.org",
               i % 4 == 0 ? "W1" : "");
  AddContact("cO", "A2", "Olaf", "o@x.org");
  AddGroup("gS", "A1", "Sent crew", "S1");
  ShowWindow();
  Select("W1");
  QAbstractItemModel* model = contacts().list()->model();
  QItemSelectionModel* selection = contacts().list()->selectionModel();
  QSignalSpy resets(model, &QAbstractItemModel::modelReset);
  struct Click {
    const char* node;
    int resets;  // 1: the rows changed
  };
  const std::vector<Click> clicks = {{"A1", 1}, {"A1", 0}, {"S1", 1}, {"D1", 1}, {"D1", 0}, {"W1", 1}, {"A1", 1}};
  for (const Click& click : clicks) {
    SCOPED_TRACE(click.node);
    // The user selected the third row and left the current row there.
    selection->setCurrentIndex(model->index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(w().contactList.rows.FirstSelected(), 3);
    resets.clear();
    Select(click.node);
    EXPECT_EQ(resets.count(), click.resets);
    EXPECT_EQ(model->rowCount(), w().contactList.rows.count());
    EXPECT_EQ(w().contactList.rows.FirstSelected(), 1);
    ASSERT_EQ(selection->selectedRows().size(), 1);
    EXPECT_EQ(selection->selectedRows().front().row(), 0);
    EXPECT_EQ(selection->currentIndex().row(), 0);
    // Every contact is held as often, shown or not: no row holds one of its own.
    const long held = gContacts.Item("cO").use_count();
    for (int i = 0; i < 40; ++i) EXPECT_EQ(gContacts.Item("c" + std::to_string(i)).use_count(), held) << i;
  }
  // A row on show reads as its contact, and a contact removed from the mailbox goes with its row.
  const controls::ListItem* first = w().contactList.rows.Item(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Data.get(), gContacts.Item(first->Key).get());
  const std::string gone = first->Key;
  gContacts.Remove(gone);
  EXPECT_EQ(w().contactList.rows.IndexOf(gone), -1);
  EXPECT_EQ(model->rowCount(), w().contactList.rows.count());
}

TEST_F(ContactsTest, AddingAndRemovingAContactAddsAndRemovesItsRow) {
  AddContact("c1", "A1", "Bea", "b@x.org");
  AddContact("c2", "A1", "Dan", "d@x.org");
  Select("A1");
  AddContact("c3", "A1", "Cid", "c@x.org");        // takes its sorted place
  AddContact("c4", "A1", "Eve", "e@x.org", "W1");  // filed elsewhere: no row here
  EXPECT_EQ(Texts(w().contactList.rows), (V{"Bea", "Cid", "Dan"}));
  gContacts.Item("c3")->ContactFavorite = 1;
  favorites().tmrFavoritesTimer();
  ASSERT_EQ(w().favoriteList.rows.count(), 1);
  EXPECT_EQ(favorites().list()->model()->rowCount(), 1);
  gContacts.Remove("c3");
  EXPECT_EQ(Texts(w().contactList.rows), (V{"Bea", "Dan"}));
  EXPECT_EQ(w().favoriteList.rows.count(), 0);
  // The list widgets show the same rows, and follow edits and groups as they happen.
  QAbstractItemModel* view = contacts().list()->model();
  EXPECT_EQ(view->rowCount(), 2);
  EXPECT_EQ(favorites().list()->model()->rowCount(), 0);
  gContacts.Item("c2")->SetContactName("Abe");
  gContacts.Changed("c2");
  EXPECT_EQ(view->index(0, 0).data().toString(), "Abe");
  AddGroup("g1", "A1", "Crew", "A1");
  ASSERT_EQ(view->rowCount(), 3);
  EXPECT_EQ(view->index(2, 0).data().toString(), "Crew");
  gGroups.Remove("g1");
  EXPECT_EQ(view->rowCount(), 2);
}

TEST_F(ContactsTest, StatusIconTable) {
  auto c = AddContact("c", "A1", "C", "c@x.org");
  auto a = gAccounts.Item("A1");
  struct Case {
    const char* what;
    std::function<void()> set;
    int16_t icon;
  };
  const std::vector<Case> cases = {
      {"plain", [] {}, ContactImage::kContact},
      {"encrypted and signed", [&] { c->ContactEncryption = 1, c->ContactSigned = 1; }, ContactImage::kEncrypted},
      {"signed", [&] { c->ContactSigned = 1; }, ContactImage::kSigned},
      {"check restarted, no answer", [&] { c->ContactPingOption = 1, c->ContactPingLastStatus = -1; },
       ContactImage::kQuestion},
      {"asked, answered before as Available",
       [&] {
         c->ContactPingOption = 1, c->ContactPingLastStatus = 1, c->ContactPingWasVerified = 1,
         c->ContactPingUserStatus = "Available";
       },
       ContactImage::kVerified},
      {"status differing only in case",
       [&] { c->ContactPingOption = 1, c->ContactPingLastStatus = 0, c->ContactPingUserStatus = "available"; },
       ContactImage::kDisabled},
      {"answered Available",
       [&] { c->ContactPingOption = 1, c->ContactPingLastStatus = 0, c->ContactPingUserStatus = "Available"; },
       ContactImage::kVerified},
      {"offline", [&] { c->ContactPingOption = 1, c->ContactPingLastStatus = 2; }, ContactImage::kError},
      {"away response on and polled, gets it",
       [&] {
         a->AccountResponseUse = 1, a->AccountPoll = 1, c->ContactResponse = 1, c->ContactPingOption = 1,
         c->ContactEncryption = 1;
       },
       ContactImage::kDisabled},
      {"away response on and polled, does not get it",
       [&] { a->AccountResponseUse = 1, a->AccountPoll = 1, c->ContactPingOption = 1, c->ContactPingLastStatus = 2; },
       ContactImage::kContact},
      {"away response on, not polled: the other rules", [&] { a->AccountResponseUse = 1, c->ContactSigned = 1; },
       ContactImage::kSigned},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    *c = clsContact{};
    c->SetContactKey("c");
    c->ContactAccountKey = "A1";
    a->AccountResponseUse = 0;
    a->AccountPoll = 0;
    k.set();
    EXPECT_EQ(ContactStatusIcon("c"), k.icon);
  }
  EXPECT_EQ(ContactStatusIcon(""), 1);
  EXPECT_EQ(ContactStatusIcon("nobody"), 1);
  c->ContactAccountKey = "gone";
  EXPECT_EQ(ContactStatusIcon("c"), 1);
  // The image list holds the twelve images in their order.
  EXPECT_EQ(w().contactList.images.count(), 12);
  EXPECT_EQ(w().contactList.images.IndexOf("group"), ContactImage::kGroup);
  EXPECT_EQ(w().contactList.images.IndexOf("padlock"), ContactImage::kPadlock);
}

TEST_F(ContactsTest, UsingTheProgramTurnsTheRowNavyOnTheTimer) {
  auto c = AddContact("c", "A1", "Nina", "n@x.org");
  c->ContactFavorite = 1;
  AddGroup("g", "A1", "Group", "A1");
  Select("A1");
  ShowWindow();
  ASSERT_TRUE(contacts().tmrContacts().isActive());
  EXPECT_EQ(contacts().tmrContacts().interval(), 500);
  c->ContactZovazod = 1;
  // The pane's own timer gets there (waited on, generously, never on a fixed sleep).
  EXPECT_TRUE(vt::test::ServeUntil([&] { return w().contactList.rows.FindKey("c")->ForeColor == gColorNavy; }));
  EXPECT_EQ(w().contactList.rows.FindKey("c")->SmallIcon, "2");
  // One tick of each timer also colours the favourites row; group rows keep the default.
  favorites().tmrFavoritesTimer();
  contacts().tmrContactsTimer();
  EXPECT_EQ(w().favoriteList.rows.FindKey("c")->ForeColor, gColorNavy);
  EXPECT_EQ(w().contactList.rows.FindKey("g")->ForeColor, 0);
  c->ContactZovazod = 0;
  contacts().tmrContactsTimer();
  EXPECT_EQ(w().contactList.rows.FindKey("c")->ForeColor, 0);
  // While the client is busy nothing changes.
  gReady = 0;
  c->ContactZovazod = 1;
  contacts().tmrContactsTimer();
  EXPECT_EQ(w().contactList.rows.FindKey("c")->ForeColor, 0);
}

TEST_F(ContactsTest, TheThreeContactsPopupsAndTheFavoritesPopup) {
  auto c = AddContact("c", "A1", "Cleo", "c@x.org");
  AddGroup("g", "A1", "Gang", "A1", {"c"});
  Select("A1");
  const int32_t below = w().contactList.rows.count() + 1;
  EXPECT_EQ(contacts().RightClick({}, below, false).Shown(), (V{"New Contact...", "New Group..."}));
  EXPECT_EQ(w().contactList.rows.FirstSelected(), -1);
  EXPECT_EQ(contacts().mnuContacts()->defaultAction()->objectName(), "mnuContactsNew");

  const int32_t rc = w().contactList.rows.IndexOf("c"), rg = w().contactList.rows.IndexOf("g");
  EXPECT_EQ(contacts().RightClick({}, rc, false).Shown(),
            (V{"New Contact...", "New Group...", "Delete", "-", "Favorite", "Signed", "Encrypted", "-", "Send Email...",
               "Send Message...~", "-", "Verify Status~", "-", "Properties..."}));
  EXPECT_EQ(contacts().mnuContacts()->defaultAction()->objectName(), "mnuContactsSend");
  // With the mailbox's away response on, "Away Messages" shows, checked for this contact.
  gAccounts.Item("A1")->AccountResponseUse = 1;
  c->ContactResponse = 1;
  c->ContactZovazod = 1;
  PaneMenu m = contacts().RightClick({}, rc, false);
  EXPECT_EQ(m.Shown(),
            (V{"New Contact...", "New Group...", "Delete", "-", "Favorite", "Away Messages", "Signed", "Encrypted", "-",
               "Send Email...", "Send Message...", "-", "Verify Status~", "-", "Properties..."}));
  EXPECT_TRUE(m.Find("mnuContactsResponse")->checked);
  // The Qt menu holds the same items.
  QStringList names;
  for (QAction* a : contacts().mnuContacts()->actions())
    if (!a->isSeparator()) names << a->text();
  EXPECT_EQ(names.size(), 11);

  // A group: "Send Message..." is live because a member uses the program.
  EXPECT_EQ(contacts().RightClick({}, rg, false).Shown(),
            (V{"New Contact...", "New Group...", "Delete", "-", "Favorite", "-", "Send Email...", "Send Message...",
               "-", "Properties..."}));
  c->ContactZovazod = 0;
  EXPECT_EQ(contacts().RightClick({}, rg, false).Find("mnuContactsMessage")->enabled, false);

  // A row whose record is gone: selected, no menu.
  w().contactList.rows.Add("ghost", "Ghost")->Tag = "Contact";
  EXPECT_FALSE(contacts().RightClick({}, w().contactList.rows.IndexOf("ghost"), false).open);

  // Favorites: a favourite contact of a mailbox without away messages.
  gAccounts.Item("A1")->AccountResponseUse = 0;
  c->ContactFavorite = 1;
  favorites().tmrFavoritesTimer();
  ASSERT_EQ(w().favoriteList.rows.count(), 1);
  PaneMenu f = favorites().RightClick({}, 1, false);
  EXPECT_EQ(f.Shown(),
            (V{"Send Email...", "Send Message...~", "-", "Re-verify Status~", "-", "Favorite", "-", "Properties..."}));
  EXPECT_TRUE(f.Find("mnuFavoritesFavorite")->checked);
  EXPECT_FALSE(favorites().RightClick({}, 2, false).open);
  EXPECT_EQ(w().favoriteList.rows.FirstSelected(), -1);
}

TEST_F(ContactsTest, FavoriteTogglesAndDropsReachTheFavoritesWithinOneTick) {
  auto c = AddContact("c", "A1", "Cleo", "c@x.org");
  auto g = AddGroup("g", "A1", "Gang", "A1", {"c"});
  AddContact("o", "A2", "Other", "o@x.org")->ContactFavorite = 1;  // another mailbox
  Select("A1");
  contacts().RightClick({}, w().contactList.rows.IndexOf("c"), false);
  contacts().Command("mnuContactsFavorite");
  EXPECT_EQ(c->ContactFavorite, 1);
  EXPECT_TRUE(w().contactList.rows.FindKey("c")->Bold);
  favorites().tmrFavoritesTimer();
  EXPECT_EQ(Texts(w().favoriteList.rows), (V{"Cleo"}));
  EXPECT_FALSE(w().favoriteList.rows.FindKey("c")->Bold);

  // A contacts row dropped on the favorites: the first selected row becomes one.
  w().contactList.rows.SelectOnly(w().contactList.rows.IndexOf("g"));
  ASSERT_TRUE(favorites().CanDrop("_ContactDrag", -1));
  EXPECT_FALSE(favorites().CanDrop("_FavoriteDrag", 1));
  favorites().Drop("_ContactDrag", -1);
  EXPECT_EQ(g->GroupFavorite, 1);
  favorites().tmrFavoritesTimer();
  EXPECT_EQ(Texts(w().favoriteList.rows), (V{"Cleo", "Gang"}));

  // "Favorite" in the favorites popup, and a favourite dropped back on the contacts.
  favorites().RightClick({}, w().favoriteList.rows.IndexOf("c"), false);
  favorites().Command("mnuFavoritesFavorite");
  EXPECT_EQ(c->ContactFavorite, 0);
  EXPECT_FALSE(w().contactList.rows.FindKey("c")->Bold);
  w().favoriteList.rows.SelectOnly(w().favoriteList.rows.IndexOf("g"));
  EXPECT_FALSE(contacts().CanDrop("_ContactDrag", 1));
  ASSERT_TRUE(contacts().CanDrop("_FavoriteDrag", -1));
  contacts().Drop("_FavoriteDrag", -1);
  EXPECT_EQ(g->GroupFavorite, 0);
  favorites().tmrFavoritesTimer();
  EXPECT_EQ(w().favoriteList.rows.count(), 0);

  // The real timer does it too.
  c->ContactFavorite = 1;
  EXPECT_TRUE(vt::test::ServeUntil([&] { return w().favoriteList.rows.count() == 1; }));
  // Another mailbox's favourites after switching.
  Select("A2");
  favorites().tmrFavoritesTimer();
  EXPECT_EQ(Texts(w().favoriteList.rows), (V{"Other"}));
}

// The half-second icon pass looks at the rows on show, so that it costs the same with ten
// contacts or half a million: a row far below the view keeps its first icon until it is
// scrolled into view, and gets its status icon as it comes; a hidden window's rows are left
// as they are.
TEST_F(ContactsTest, TheIconPassKeepsTheRowsOnShowCurrent) {
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Person %03d", i);
    AddContact("c" + std::to_string(i), "A1", name, "p" + std::to_string(i) + "@x.org")->ContactEncryption = 1;
  }
  Select("A1");
  ShowWindow();
  auto* view = w().findChild<widgets::ListViewWidget*>("lstContacts");
  ASSERT_NE(view, nullptr);
  const std::string encrypted = std::to_string(ContactImage::kEncrypted), first = std::to_string(ContactImage::kFirst);
  contacts().tmrContactsTimer();
  EXPECT_EQ(w().contactList.rows.Item(1)->SmallIcon, encrypted);
  EXPECT_EQ(w().contactList.rows.Item(300)->SmallIcon, first) << "a row off screen is left alone";
  view->scrollToBottom();
  EXPECT_EQ(w().contactList.rows.Item(300)->SmallIcon, encrypted) << "a row scrolled into view gets its icon at once";
  // Hidden (in the tray): nothing is on show, nothing changes.
  gContacts.Item("c299")->ContactEncryption = 0;
  w().hide();
  contacts().tmrContactsTimer();
  EXPECT_EQ(w().contactList.rows.Item(300)->SmallIcon, encrypted);
  ShowWindow();
  contacts().tmrContactsTimer();
  EXPECT_EQ(w().contactList.rows.Item(300)->SmallIcon, std::to_string(ContactImage::kContact));
}

// The main window lays out its panes and syncs the lists' headers at every resize; a
// header change would have the contacts list lay out every row again (half a million
// contacts: tens of milliseconds each time, at the window's first showing and at every
// step of a drag of its edge). A resize that changes no header tells the list nothing.
TEST_F(ContactsTest, ResizingTheWindowLeavesTheContactRowsAsTheyAre) {
  for (int i = 0; i < 50; ++i) AddContact("c" + std::to_string(i), "A1", "Person " + std::to_string(i), "p@x.org");
  Select("A1");
  ShowWindow();
  auto* view = w().findChild<widgets::ListViewWidget*>("lstContacts");
  ASSERT_NE(view, nullptr);
  QSignalSpy headers(view->model(), &QAbstractItemModel::headerDataChanged);
  QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);
  for (const QSize& size : {QSize(1000, 700), QSize(800, 500), QSize(1100, 650)}) {
    w().resize(size);
    QApplication::processEvents();
  }
  EXPECT_EQ(headers.count(), 0);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(view->model()->rowCount(), 50);
}

TEST_F(ContactsTest, TogglesFlipTheContactsFlags) {
  auto c = AddContact("c", "A1", "Cleo", "c@x.org");
  Select("A1");
  ShowWindow();
  contacts().RightClick({}, 1, false);
  contacts().Command("mnuContactsSigned");
  contacts().Command("mnuContactsEncrypted");
  contacts().Command("mnuContactsResponse");
  EXPECT_EQ(c->ContactSigned, 1);
  EXPECT_EQ(c->ContactEncryption, 1);
  EXPECT_EQ(c->ContactResponse, 1);
  contacts().Command("mnuContactsSigned");
  EXPECT_EQ(c->ContactSigned, 0);
  contacts().tmrContactsTimer();
  EXPECT_EQ(w().contactList.rows.Item(1)->SmallIcon, std::to_string(ContactImage::kEncrypted));
}

TEST_F(ContactsTest, MessageRowsDroppedOnARowForwardToIt) {
  AddContact("c", "A1", "Cleo", "c@x.org");
  AddContact("d", "A1", "Dora", "d@x.org");
  AddGroup("g", "A1", "Both", "A1", {"c", "d"});
  AddGroup("e", "A1", "Empty", "A1");
  Select("A1");
  std::vector<std::string> forwarded;
  w().outboxForwardTo = [&](const std::string& a) { forwarded.push_back(a); };
  EXPECT_FALSE(contacts().CanDrop("_ItemDrag", -1));  // below the rows: refused
  ASSERT_TRUE(contacts().CanDrop("_ItemDrag", 1));
  contacts().Drop("_ItemDrag", w().contactList.rows.IndexOf("c"));
  contacts().Drop("_ItemDrag", w().contactList.rows.IndexOf("g"));
  contacts().Drop("_ItemDrag", w().contactList.rows.IndexOf("e"));
  EXPECT_EQ(forwarded, (V{"c@x.org", "c@x.org; d@x.org", ""}));
  gGroups.Item("g")->GroupFavorite = 1;
  favorites().tmrFavoritesTimer();
  favorites().Drop("_ItemDrag", 1);
  EXPECT_EQ(forwarded.back(), "c@x.org; d@x.org");
}

TEST_F(ContactsTest, SendEmailOpensALetterPerSelectedRow) {
  auto c = AddContact("c", "A1", "Cleo", "c@x.org", "W1");
  c->ContactEncryption = 1;
  AddContact("d", "A1", "Dora", "d@x.org", "W1");
  AddGroup("g", "A1", "Both", "W1", {"c", "d"});
  gAccounts.Item("A1")->AccountRequestReceipts = 1;
  Select("W1");
  std::vector<std::shared_ptr<clsLetter>> opened;
  w().openLetterWindow = [&](const std::shared_ptr<clsLetter>& l) {
    opened.push_back(l);
    return true;
  };
  for (int32_t i = 1; i <= w().contactList.rows.count(); ++i) w().contactList.rows.Item(i)->Selected = true;
  contacts().DoubleClick();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0]->LetterTo, "c@x.org; d@x.org");  // "Both" sorts first
  EXPECT_EQ(opened[1]->LetterTo, "c@x.org");
  EXPECT_EQ(opened[1]->LetterEncrypted, 1);
  for (const auto& l : opened) {
    EXPECT_EQ(l->LetterAccount, "A1");
    EXPECT_EQ(l->LetterFolder, "W1");
    EXPECT_EQ(l->LetterReceipt, 1);
    EXPECT_EQ(l->LetterFile.rfind("Letter", 0), 0u);
  }
}

TEST_F(ContactsTest, AddContactFromSelectedMails) {
  Select("W1");
  auto m1 = Mail("m1", "A1", "W1");
  m1->MailFromEmail = "new@x.org";
  m1->MailFromName = "";
  m1->SetMailMailerUsed("veltrane 3.1");
  auto m2 = Mail("m2", "A1", "W1");
  m2->MailFromEmail = " NEW@x.org ";
  m2->SetMailMailerUsed("Sent by VELTRANE");
  gMails.Add(m1);
  gMails.Add(m2);
  for (int32_t i = 1; i <= w().messageList.rows.count(); ++i) w().messageList.rows.Item(i)->Selected = true;
  w().contactsAddSenders();
  ASSERT_EQ(gContacts.count(), 1);
  auto c = gContacts.Item(1);
  // The sender without a display name is named by its address.
  EXPECT_EQ(c->ContactName(), c->ContactEmail());
  EXPECT_EQ(c->ContactFolder, "W1");
  EXPECT_EQ(c->ContactZovazod, 1);
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].title, "Contact exists");
  const std::string tail = " already exists as a contact in the 'Work' folder";
  EXPECT_EQ(Requests()[0].text.substr(Requests()[0].text.size() - tail.size()), tail);
  EXPECT_EQ(Requests()[0].icon, MsgIcon::Exclamation);
  EXPECT_EQ(w().preview.key, "zzzzzzaaaaa");

  // A sender added from the Trash's list lies in the mailbox, not in the Trash.
  Select("T1");
  auto m3 = Mail("m3", "A1", "T1");
  m3->MailFromEmail = "tess@x.org";
  gMails.Add(m3);
  ASSERT_EQ(w().messageList.rows.count(), 1);
  w().messageList.rows.Item(1)->Selected = true;
  w().contactsAddSenders();
  ASSERT_EQ(gContacts.count(), 2);
  EXPECT_EQ(gContacts.Item(2)->ContactFolder, "A1");
}

}  // namespace
}  // namespace vt::test

// The contact dialog, the group editor and the address book, driven through their
// controls while the commands that opened them wait (offscreen).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <filesystem>

#include "records/store_file.h"
#include "tests/contacts/contacts_fixture.h"
#include "tests/support/clipped_text.h"
#include "ui/dialogs/frm_address_book.h"
#include "ui/dialogs/frm_contact.h"
#include "ui/dialogs/frm_group.h"

namespace vt::test {
namespace {

using V = std::vector<std::string>;

void FillAndSave(ui::frmContact* d, const std::string& name, const std::string& email) {
  d->txtName->setText(QString::fromStdString(name));
  d->txtEmail->setText(QString::fromStdString(email));
  d->Command1->click();
}

TEST_F(ContactsTest, NewContactRefusesAnAddressTheMailboxKnows) {
  AddContact("c", "A1", "Ann", "ann@example.org");
  Select("W1");
  struct Case {
    const char* node;
    std::string email;
    bool exists;
    const char* folder;  // where a saved contact lies
  };
  const std::vector<Case> cases = {
      {"W1", "ANN@Example.org", true, ""},     // letter case
      {"A1", "  ann@example.org ", true, ""},  // blanks around it
      {"A2", "ann@example.org", false, "A2"},  // another mailbox saves it
      {"R1", "bob@example.org", false, "R1"},
      // Sent, Drafts and Trash hold no contacts: one made there lies in the mailbox.
      {"S1", "sue@example.org", false, "A1"},
      {"D1", "dee@example.org", false, "A1"},
      {"T1", "tim@example.org", false, "A1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.email);
    Select(k.node);
    Requests().clear();
    const int32_t before = gContacts.count();
    WhenModal<ui::frmContact>([&](ui::frmContact* d) {
      EXPECT_EQ(d->windowTitle(), "Contact");
      EXPECT_EQ(gReady, 0);
      FillAndSave(d, "New", k.email);
    });
    contacts().Command("mnuContactsNew");
    EXPECT_EQ(gReady, 1);
    EXPECT_EQ(gNumWindows, 0);
    if (k.exists) {
      ASSERT_EQ(Requests().size(), 1u);
      EXPECT_EQ(Requests()[0].title, "Contact exists");
      EXPECT_EQ(Requests()[0].text, k.email + " already exists as a contact");
      EXPECT_EQ(gContacts.count(), before);
    } else {
      EXPECT_TRUE(Requests().empty());
      ASSERT_EQ(gContacts.count(), before + 1);
      auto c = gContacts.Item(before + 1);
      EXPECT_EQ(c->ContactFolder, k.folder);
      EXPECT_EQ(c->ContactPingSound, 1);
      EXPECT_EQ(c->ContactPingInterval, 15);
      EXPECT_EQ(c->ContactPingLastStatus, -1);
      // The new row is the only selected one (the Trash lists no contact of the mailbox).
      if (std::string(k.node) == "T1") continue;
      EXPECT_EQ(w().contactList.rows.FirstSelected(), w().contactList.rows.IndexOf(c->ContactKey()));
      EXPECT_EQ(w().contactList.rows.SelectedCount(), 1);
    }
  }
}

TEST_F(ContactsTest, ContactDialogChecksAndFields) {
  // Save with both boxes empty names the missing name first; then the address; the close
  // box after a refused Save saves. The dialog cuts none of its texts.
  WhenModal<ui::frmContact>([&](ui::frmContact* d) {
    EXPECT_EQ(ClippedTexts(d), std::vector<std::string>{});
    d->Command1->click();
    d->txtName->setText("Only Name");
    d->Command1->click();
    d->txtEmail->setText("only@x.org");
    d->txtPingInterval->setText("7.6");
    d->close();
  });
  Select("A1");
  contacts().Command("mnuContactsNew");
  ASSERT_EQ(Requests().size(), 2u);
  EXPECT_EQ(Requests()[0].text, "You must specify a name for this contact!");
  EXPECT_EQ(Requests()[1].text, "You must specify an email address for this contact!");
  EXPECT_EQ(Requests()[1].title, "Error");
  ASSERT_EQ(gContacts.count(), 1);
  auto c = gContacts.Item(1);
  EXPECT_EQ(c->ContactName(), "Only Name");
  EXPECT_EQ(c->ContactPingInterval, 8);

  struct Interval {
    const char* text;
    int16_t value;
  };
  for (const Interval& i :
       std::vector<Interval>{{"3", 5}, {"100", 60}, {"7.6", 8}, {"abc", 15}, {"", 15}, {"99999999", 60}})
    EXPECT_EQ(ui::frmContact::IntervalFromText(i.text), i.value) << i.text;

  // Edit: unchecking "uses Veltrane" clears the dependent boxes; Cancel keeps everything.
  c->ContactZovazod = 1;
  c->ContactPingOption = 1;
  c->ContactPingWarning = 1;
  c->ContactPingSound = 1;
  c->SetContactIPAddress("Blocked");
  WhenModal<ui::frmContact>([&](ui::frmContact* d) {
    EXPECT_EQ(d->windowTitle(), "Only Name");
    EXPECT_EQ(d->txtIPAddress->text(), "Blocked");
    EXPECT_TRUE(d->txtPingInterval->isEnabled());
    d->cbxZovazod->click();
    EXPECT_FALSE(d->cbxPingStatus->isEnabled());
    EXPECT_FALSE(d->cbxPingStatus->isChecked());
    d->Command1->click();
  });
  Requests().clear();
  contacts().RightClick({}, 1, false);
  contacts().Command("mnuContactsOpen");
  EXPECT_EQ(c->ContactZovazod, 0);
  EXPECT_EQ(c->ContactPingOption, 0);
  EXPECT_EQ(c->ContactPingWarning, 0);
  EXPECT_EQ(c->ContactPingSound, 0);
  EXPECT_EQ(c->ContactIPAddress(), "Blocked");
  // The duplicate search leaves the edited contact out: a change of its own address's
  // letter case saves with the dialog's other edits; another contact's address of the same
  // mailbox is refused and changes nothing; another mailbox's is no duplicate.
  ASSERT_EQ(c->ContactAccountKey, "A1");
  AddContact("other", "A1", "Other", "other@x.org");
  AddContact("far", "A2", "Far", "far@x.org");
  struct Edit {
    const char* email;
    bool refused;
    const char* kept;  // the contact's address afterwards
  };
  const Edit edits[] = {{"ONLY@x.org", false, "ONLY@x.org"},
                        {" Other@X.org", true, "ONLY@x.org"},
                        {"far@x.org", false, "far@x.org"}};
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.email);
    Requests().clear();
    const std::string name = std::string("Renamed for ") + e.email;
    WhenModal<ui::frmContact>([&](ui::frmContact* d) { FillAndSave(d, name, e.email); });
    w().editContact(c->ContactKey());
    EXPECT_EQ(gNumWindows, 0);
    EXPECT_EQ(c->ContactEmail(), e.kept);
    if (e.refused) {
      ASSERT_EQ(Requests().size(), 1u);
      EXPECT_EQ(Requests()[0].title, "Contact exists");
      EXPECT_NE(c->ContactName(), name);
    } else {
      EXPECT_TRUE(Requests().empty()) << Requests()[0].text;
      EXPECT_EQ(c->ContactName(), name);
    }
  }
  EXPECT_EQ(gContacts.count(), 3);
}

TEST_F(ContactsTest, DeleteAsksAndTakesTheContactOutOfItsGroups) {
  AddContact("a", "A1", "Ann", "a@x.org");
  AddContact("b", "A1", "Bob", "b@x.org");
  AddContact("c", "A1", "Cid", "c@x.org");
  auto g = AddGroup("g", "A1", "Team", "W1", {"a", "b", "c"});
  Select("A1");
  w().contactList.rows.SelectOnly(w().contactList.rows.IndexOf("b"));
  scriptedDialogs()->answers.push_back(static_cast<int32_t>(MsgResult::No));
  contacts().KeyDown(Qt::Key_Delete);
  EXPECT_EQ(gContacts.count(), 3);
  contacts().RightClick({}, w().contactList.rows.IndexOf("b"), false);
  contacts().Command("mnuContactsDelete");
  ASSERT_EQ(Requests().size(), 2u);
  EXPECT_EQ(Requests()[1].text, "Are you sure you want to delete the selected item?");
  EXPECT_EQ(Requests()[1].title, "Delete Contact/Group");
  EXPECT_EQ(Requests()[1].buttons, MsgButtons::YesNo);
  EXPECT_EQ(Requests()[1].icon, MsgIcon::Exclamation);
  EXPECT_EQ(gContacts.FindIndex("b"), -1);
  ASSERT_EQ(g->GroupItems.count(), 2);
  EXPECT_EQ(g->GroupItems.Item(1)->ContactKey, "a");
  EXPECT_EQ(g->GroupItems.Item(2)->ContactKey, "c");
  EXPECT_EQ(Texts(w().contactList.rows), (V{"Ann", "Cid"}));
  EXPECT_EQ(w().contactList.rows.FirstSelected(), 2);  // row 2 again: the next one moved up
  // The last row deleted: the new last one is selected; both timers run again.
  contacts().Command("mnuContactsDelete");
  EXPECT_EQ(w().contactList.rows.FirstSelected(), 1);
  EXPECT_TRUE(contacts().tmrContacts().isActive());
  EXPECT_TRUE(favorites().tmrFavorites().isActive());
  EXPECT_EQ(gReady, 1);
}

TEST_F(ContactsTest, GroupBuiltByDoubleClickAndDragKeepsItsOrderInGroupsDat) {
  AddContact("a", "A1", "Ann", "a@x.org", "W1");
  AddContact("b", "A1", "Bob", "b@x.org", "W1");
  AddContact("c", "A1", "Cid", "c@x.org", "W1");
  AddContact("d", "A1", "Dee", "d@x.org");  // mailbox root
  Select("W1");
  WhenModal<ui::frmGroup>([&](ui::frmGroup* d) {
    EXPECT_EQ(d->windowTitle(), "New Group");
    // The combo: the mailbox, then its user folders in name order (no Trash, Sent, Drafts);
    // it opens on the selected folder.
    QStringList entries;
    for (int i = 0; i < d->ImageCombo1->count(); ++i) entries << d->ImageCombo1->itemText(i).trimmed();
    EXPECT_EQ(entries, (QStringList{"Home", "Archive", "Plans", "Work"}));
    EXPECT_EQ(d->ImageCombo1->currentData().toString(), "W1");
    EXPECT_EQ(Texts(d->browse), (V{"Ann", "Bob", "Cid"}));
    // Cid by double-click, then Ann and Bob dragged together.
    d->browse.SelectOnly(d->browse.IndexOf("c"));
    d->lstBrowseDblClick();
    d->browse.Item(1)->Selected = true;
    d->browse.Item(2)->Selected = true;
    EXPECT_TRUE(d->lstContacts->canDrop("_BrowseDrag", -1));
    EXPECT_FALSE(d->lstContacts->canDrop("_ContactsDrag", -1));
    d->lstContactsDrop("_BrowseDrag");
    EXPECT_EQ(d->browse.count(), 0);
    // The mailbox entry lists the root's contacts; Dee joins last.
    d->ImageCombo1->setCurrentIndex(0);
    d->BrowseRedraw();
    EXPECT_EQ(Texts(d->browse), (V{"Dee"}));
    d->browse.SelectOnly(1);
    d->lstBrowseDblClick();
    // A name is needed while there are members.
    d->Command1->click();
    EXPECT_TRUE(d->isVisible());
    d->txtName->setText("Crew");
    d->Command1->click();
  });
  contacts().Command("mnuContactsNewGroup");
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].text, "You must specify a name for this group");
  ASSERT_EQ(gGroups.count(), 1);
  auto g = gGroups.Item(1);
  EXPECT_EQ(g->GroupFolder, "W1");
  EXPECT_EQ(w().contactList.rows.FirstSelected(), w().contactList.rows.IndexOf(g->GroupKey));

  // Edited: a member taken out by drag goes back to the available list; order kept.
  WhenModal<ui::frmGroup>([&](ui::frmGroup* d) {
    EXPECT_EQ(Texts(d->members), (V{"Cid", "Ann", "Bob", "Dee"}));
    d->members.SelectOnly(d->members.IndexOf("b"));
    d->lstBrowseDrop("_ContactsDrag");
    EXPECT_EQ(Texts(d->browse), (V{"Bob"}));
    d->Command1->click();
  });
  contacts().RightClick({}, w().contactList.rows.IndexOf(g->GroupKey), false);
  contacts().Command("mnuContactsOpen");

  // Written and read back.
  ASSERT_TRUE(gGroups.WriteProperties());
  gGroups.Clear();
  gGroups.ReadProperties();
  ASSERT_EQ(gGroups.count(), 1);
  auto back = gGroups.Item(1);
  std::vector<std::string> keys;
  for (int32_t i = 1; i <= back->GroupItems.count(); ++i) keys.push_back(back->GroupItems.Item(i)->ContactKey);
  EXPECT_EQ(keys, (V{"c", "a", "d"}));
  EXPECT_EQ(back->GroupName, "Crew");
  EXPECT_EQ(gNumWindows, 0);
}

TEST_F(ContactsTest, AddressBookJoinsItsRecipients) {
  AddContact("a", "A1", "Ann", "ann@x.org");
  AddContact("b", "A1", "Bob", "bob@x.org");
  AddContact("m", "A1", "Max", "max@x.org", "W1");
  AddGroup("g", "A1", "Team", "A1", {"a", "m"});
  AddGroup("e", "A1", "Empty", "A1");
  AddContact("o", "A2", "Other", "other@x.org");
  Select("A1");

  // The start text: a capital variant finds Bob; a display-name form and another mailbox's
  // address are dropped; Bob named twice is listed once.
  WhenModal<ui::frmAddresses>([&](ui::frmAddresses* d) {
    EXPECT_EQ(d->windowTitle(), "Address Book");
    EXPECT_EQ(Texts(d->recipients), (V{"Bob"}));
    EXPECT_EQ(Texts(d->available), (V{"Ann", "Empty", "Team"}));
    // A group, then Ann by drag, then the empty group.
    d->available.SelectOnly(d->available.IndexOf("g"));
    d->ListView1DblClick();
    d->available.SelectOnly(d->available.IndexOf("a"));
    EXPECT_TRUE(d->ListView2->canDrop("_ContactDrag", -1));
    d->ListView2Drop("_ContactDrag");
    d->available.SelectOnly(d->available.IndexOf("e"));
    d->ListView1DblClick();
    d->cmdSave->click();
  });
  ui::AddressBookResult r = ui::RunAddressBook(&w(), "BOB@x.org; Max <max@x.org>, other@x.org; bob@x.org", "A1");
  EXPECT_EQ(r.SaveMode, 1);
  // The empty group adds no empty entry.
  EXPECT_EQ(r.addresses, "bob@x.org; ann@x.org; max@x.org; ann@x.org");
  EXPECT_EQ(gReady, 1);
  EXPECT_EQ(gNumWindows, 0);

  // Cancel and the close box give ""; a recipient taken out comes back to the list.
  WhenModal<ui::frmAddresses>([&](ui::frmAddresses* d) {
    d->recipients.SelectOnly(1);
    d->ListView2DblClick();
    EXPECT_EQ(d->recipients.count(), 0);
    EXPECT_NE(d->available.IndexOf("a"), -1);
    d->cmdCancel->click();
  });
  EXPECT_EQ(ui::AddressBookPick(&w(), "ann@x.org", "A1"), "");
  WhenModal<ui::frmAddresses>([&](ui::frmAddresses* d) { d->close(); });
  EXPECT_EQ(ui::AddressBookPick(&w(), "ann@x.org", "A1"), "");
  // OK with nothing chosen is "" too.
  WhenModal<ui::frmAddresses>([&](ui::frmAddresses* d) { d->cmdSave->click(); });
  EXPECT_EQ(ui::AddressBookPick(&w(), "", "A1"), "");
  // The chooser offers the mailbox and its user folders; Work lists Max only.
  WhenModal<ui::frmAddresses>([&](ui::frmAddresses* d) {
    ASSERT_TRUE(d->ImageCombo1->count() >= 4);
    d->ImageCombo1->setCurrentIndex(d->ImageCombo1->findData("W1"));
    d->AvailableRedraw();
    EXPECT_EQ(Texts(d->available), (V{"Max"}));
    d->cmdSave->click();
  });
  ui::AddressBookPick(&w(), "", "A1");
}

}  // namespace
}  // namespace vt::test

namespace vt::test {
namespace {

TEST_F(ContactsTest, HelpButtonsOpenTheirShippedPages) {
  SetShell(nullptr);
  ASSERT_NE(recordingShell(), nullptr);
  Select("A1");
  WhenModal<ui::frmContact>([&](ui::frmContact* d) {
    for (int tab = 0; tab < 3; ++tab) {
      d->TabStrip1->setCurrentIndex(tab);
      d->Command3->click();
    }
    d->Command2->click();
  });
  contacts().Command("mnuContactsNew");
  WhenModal<ui::frmGroup>([&](ui::frmGroup* d) {
    d->Command3->click();
    d->Command2->click();
  });
  contacts().Command("mnuContactsNewGroup");
  const auto& r = recordingShell()->requests;
  ASSERT_EQ(r.size(), 4u);
  const char* topics[] = {"contacts-general.htm", "contacts-security.htm", "contacts-monitoring.htm",
                          "contacts-groups.htm"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r[i].verb, "file");
    EXPECT_TRUE(r[i].target.ends_with(topics[i])) << r[i].target;
    EXPECT_TRUE(std::filesystem::exists(std::string(VELTRANE_SOURCE_DIR "/help/") + topics[i])) << topics[i];
  }
  EXPECT_EQ(gContacts.count(), 0);
  EXPECT_EQ(gGroups.count(), 0);
}

}  // namespace
}  // namespace vt::test

namespace vt::test {
namespace {

TEST_F(ContactsTest, TheIpAddressBoxOpensOnlyADottedAddress) {
  SetShell(nullptr);
  auto c = AddContact("c", "A1", "Cleo", "c@x.org");
  c->ContactZovazod = 1;
  c->ContactPingOption = 1;
  struct Case {
    const char* stored;
    const char* typed;   // nullptr: as Init showed it
    const char* opened;  // nullptr: nothing opened
    const char* box;     // title of the box shown, nullptr: none
  };
  const std::vector<Case> cases = {
      {"192.0.2.17", nullptr, "http://192.0.2.17", nullptr},
      {"Blocked", nullptr, nullptr, "IP Address Blocked"},
      {"", nullptr, nullptr, "IP Address Error"},
      {"", "198.51.100.4", "http://198.51.100.4", nullptr},  // a click acts on the typed text
      {"evil.example/login", nullptr, nullptr, "IP Address Error"},
      {"1.2.3.256", nullptr, nullptr, "IP Address Error"},
  };
  Select("A1");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stored);
    c->SetContactIPAddress(k.stored);
    Requests().clear();
    recordingShell()->requests.clear();
    WhenModal<ui::frmContact>([&](ui::frmContact* d) {
      if (k.typed) d->txtIPAddress->setText(k.typed);
      d->txtIPAddressClick();
      d->Command2->click();
    });
    w().editContact("c");
    if (k.opened) {
      ASSERT_EQ(recordingShell()->requests.size(), 1u);
      EXPECT_EQ(recordingShell()->requests[0].target, k.opened);
    } else {
      EXPECT_TRUE(recordingShell()->requests.empty());
    }
    if (k.box) {
      ASSERT_EQ(Requests().size(), 1u);
      EXPECT_EQ(Requests()[0].title, k.box);
    } else {
      EXPECT_TRUE(Requests().empty());
    }
  }
}

}  // namespace
}  // namespace vt::test

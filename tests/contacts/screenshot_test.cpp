// Not an assertion: with VELTRANE_SCREENSHOT set (scripts/screenshot-contacts.sh) the main
// window is shown with its contacts and favorites panes filled, and saved as a picture for a
// person to look at; with VELTRANE_SCREENSHOT_DIALOG also the contact dialog, the group
// editor or the address book ("contact", "contact-security", "contact-monitoring", "group",
// "addresses"). Skipped otherwise.
#include <QTabBar>
#include <QTest>

#include "platform/widgets/screenshot.h"
#include "tests/contacts/contacts_fixture.h"
#include "ui/dialogs/frm_address_book.h"
#include "ui/dialogs/frm_contact.h"
#include "ui/dialogs/frm_group.h"

namespace vt::test {
namespace {

class Screenshot : public ContactsTest {};

TEST_F(Screenshot, ContactsPanes) {
  const QString out = widgets::ScreenshotRequest();
  // GTEST_SKIP returns from the test body, so without the variable nothing below is built or
  // shown.
  if (out.isEmpty()) GTEST_SKIP() << "VELTRANE_SCREENSHOT is not set";
  // The nodes are counted from 1, so the loop includes count() itself.
  for (int32_t i = 1; i <= w().folderTree.nodes.count(); ++i) w().folderTree.nodes.Item(i)->Expanded = true;
  struct P {
    const char* key;
    const char* name;
    const char* email;
    // The flags go, in this order, to ContactFavorite, ContactZovazod, ContactEncryption,
    // ContactSigned and ContactPingOption. For c3, {1, 0, 0, 1, 0} sets favorite and signed only.
    int fav, uses, enc, sign, ping;
  };
  const P people[] = {{"c1", "Ann Baker", "ann@example.org", 1, 1, 0, 0, 1},
                      {"c2", "Carl Dunn", "carl@example.org", 0, 0, 1, 0, 0},
                      {"c3", "Eve Fisher", "eve@example.org", 1, 0, 0, 1, 0},
                      {"c4", "Gus Hale", "gus@example.org", 0, 1, 0, 0, 1},
                      {"c5", "Ida Jones", "ida@example.org", 0, 0, 0, 0, 0},
                      {"c6", "Ken Lowe", "ken@example.org", 1, 0, 0, 0, 0},
                      {"c7", "Mia North", "mia@example.org", 0, 0, 0, 0, 0}};
  for (const P& p : people) {
    auto c = AddContact(p.key, "A1", p.name, p.email);
    c->ContactFavorite = p.fav;
    c->ContactZovazod = p.uses;
    c->ContactEncryption = p.enc;
    c->ContactSigned = p.sign;
    c->ContactPingOption = p.ping;
    c->ContactPingLastStatus = 0;
    // The key is a C string, so one side is made a std::string: comparing two plain pointers would
    // compare addresses, not letters.
    c->ContactPingUserStatus = p.key == std::string("c1") ? "Available" : "Busy";
    if (p.key == std::string("c1")) c->SetContactIPAddress("192.0.2.17");
  }
  AddGroup("g1", "A1", "Book club", "A1", {"c1", "c3", "c5"})->GroupFavorite = 1;
  AddGroup("g2", "A1", "Project team", "A1", {"c2", "c4"});
  // Eight messages over seven people: i % 7 gives message 7 to Ann again, so she has two and the
  // others one each. Each message is dated earlier than the one before it.
  for (int i = 0; i < 8; ++i) {
    auto m = Mail("m" + std::to_string(i), "A1", "A1", "Message " + std::to_string(i), Now() - i);
    m->MailFromEmail = people[i % 7].email;
    m->SetMailName(people[i % 7].name);
    gMails.Add(m);
  }
  // The timer handlers are called directly once all contacts, groups and mails are in place, so
  // the panes are filled from the complete data without waiting for a timer to fire.
  Select("A1");
  favorites().tmrFavoritesTimer();
  contacts().tmrContactsTimer();
  w().tmrHeadingsTimer();
  w().resize(1200, 800);
  w().show();
  // qWait runs the event loop, which lets the show and the new size take effect before DoResize
  // lays out the panes. The second wait gives the result time to be painted before the picture is
  // taken.
  QTest::qWait(300);
  w().DoResize();
  QTest::qWait(300);
  const QByteArray which = qgetenv("VELTRANE_SCREENSHOT_DIALOG");
  // The prefix test takes all three contact values. Plain "contact" matches neither comparison
  // inside and keeps the tab the dialog opens with.
  if (which.startsWith("contact")) {
    // The handler is set up before editContact, because a modal dialog holds its caller until it
    // is closed. For the same reason the handler must end with Cancel, or the test would hang.
    WhenModal<ui::frmContact>([&](ui::frmContact* d) {
      if (which == "contact-security") d->TabStrip1->setCurrentIndex(1);
      if (which == "contact-monitoring") d->TabStrip1->setCurrentIndex(2);
      QTest::qWait(200);
      EXPECT_TRUE(widgets::SaveScreenshot(d, out));
      d->Cancel();
    });
    w().editContact("c1");
  } else if (which == "group") {
    WhenModal<ui::frmGroup>([&](ui::frmGroup* d) {
      QTest::qWait(200);
      EXPECT_TRUE(widgets::SaveScreenshot(d, out));
      d->Cancel();
    });
    // The menu command is given no key, so the row of g1 is looked up and right-clicked first to
    // make it the command's target.
    contacts().RightClick({}, w().contactList.rows.IndexOf("g1"), false);
    contacts().Command("mnuContactsOpen");
  } else if (which == "addresses") {
    WhenModal<ui::frmAddresses>([&](ui::frmAddresses* d) {
      QTest::qWait(200);
      EXPECT_TRUE(widgets::SaveScreenshot(d, out));
      d->cmdCancelClick();
    });
    ui::AddressBookPick(&w(), "ann@example.org; eve@example.org", "A1");
  } else {
    // An unset variable reads as an empty value and ends here, as does any value not matched
    // above: the picture is then of the main window.
    EXPECT_TRUE(widgets::SaveScreenshot(&w(), out));
  }
}

}  // namespace
}  // namespace vt::test

// The mailbox dialog's two "Edit Recipients" buttons reach the address book through the
// address-book opener the client installs.
#include <QPlainTextEdit>

#include "tests/contacts/contacts_fixture.h"
#include "ui/dialogs/address_book_hook.h"
#include "ui/dialogs/frm_account.h"
#include "ui/dialogs/frm_address_book.h"

namespace vt::test {
namespace {

class AddressBookCallers : public ContactsTest {
 protected:
  void SetUp() override {
    ContactsTest::SetUp();
    ui::SetAddressBookOpener(&ui::RunAddressBook);
  }
  void TearDown() override {
    ui::SetAddressBookOpener(nullptr);
    ContactsTest::TearDown();
  }
};

TEST_F(AddressBookCallers, MailboxDialogForwardingAndAwayRecipients) {
  AddContact("a", "A1", "Ann", "ann@x.org")->ContactResponse = 1;
  AddContact("b", "A1", "Bob", "bob@x.org");
  AddContact("o", "A2", "Other", "other@x.org")->ContactResponse = 1;
  Select("A1");
  ui::frmAccount dialog(&w());
  dialog.AccountKey = "A1";
  dialog.txtForward->setPlainText("bob@x.org");
  const int32_t windows = gNumWindows;

  // Forwarding: Bob comes in listed; Ann is added; OK replaces the box's text.
  WhenModal<ui::frmAddresses>([&](ui::frmAddresses* d) {
    EXPECT_EQ(Texts(d->recipients), (std::vector<std::string>{"Bob"}));
    d->available.SelectOnly(d->available.IndexOf("a"));
    d->ListView1DblClick();
    d->cmdSaveClick();
  });
  dialog.cmdAddresses_Click();
  EXPECT_EQ(dialog.txtForward->toPlainText().toStdString(), "bob@x.org; ann@x.org");

  // Away recipients: the list starts with Ann; after OK only Bob gets the away response.
  WhenModal<ui::frmAddresses>([&](ui::frmAddresses* d) {
    EXPECT_EQ(Texts(d->recipients), (std::vector<std::string>{"Ann"}));
    d->recipients.SelectOnly(1);
    d->ListView2DblClick();
    d->available.SelectOnly(d->available.IndexOf("b"));
    d->ListView1DblClick();
    d->cmdSaveClick();
  });
  dialog.cmdResponders_Click();
  EXPECT_EQ(gContacts.Item("a")->ContactResponse, 0);
  EXPECT_EQ(gContacts.Item("b")->ContactResponse, 1);
  EXPECT_EQ(gContacts.Item("o")->ContactResponse, 1);  // another mailbox is left alone

  // Cancel changes nothing.
  WhenModal<ui::frmAddresses>([&](ui::frmAddresses* d) { d->cmdCancelClick(); });
  dialog.cmdResponders_Click();
  EXPECT_EQ(gContacts.Item("b")->ContactResponse, 1);
  EXPECT_EQ(gNumWindows, windows);
}

}  // namespace
}  // namespace vt::test

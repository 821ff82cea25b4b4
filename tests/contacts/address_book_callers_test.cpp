// The mailbox dialog's two "Edit Recipients" buttons reach the address book through the
// address-book opener the client installs.
#include <QPlainTextEdit>

#include "tests/contacts/contacts_fixture.h"
#include "ui/dialogs/frm_account.h"
#include "ui/dialogs/frm_address_book.h"
#include "ui/dialogs/mailbox_commands.h"
#include "ui/hooks/window_hooks.h"

namespace vt::test {
namespace {

class AddressBookCallers : public ContactsTest {
 protected:
  void SetUp() override {
    ContactsTest::SetUp();
    ui::windowHooks().addressBook = &ui::RunAddressBook;
  }
  void TearDown() override {
    ui::windowHooks().addressBook = nullptr;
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

// Through the mailbox's Properties: addresses match whole (ann@x.org is not joann@x.org's),
// a recipient deleted while the book is open leaves no empty entry, and the dialog keeps
// the client not ready after the book closed.
TEST_F(AddressBookCallers, MailboxDialogMatchesWholeAddressesAndKeepsTheClientHeld) {
  gAccounts.Item("A1")->AccountForwardUse = 1;
  gAccounts.Item("A1")->AccountResponseUse = 1;
  AddContact("ann", "A1", "Ann", "ann@x.org");
  AddContact("jo", "A1", "Joann", "JoAnn@x.org")->ContactResponse = 1;
  AddContact("bob", "A1", "Bob", "bob@x.org");
  // An unread mail: the mailbox's node reads "Home (1)", so the book keeps the available
  // list it made from the addresses given.
  auto unread = Mail("m1", "A1", "A1");
  unread->MailRead = 0;
  gMails.mItems.Add(unread, unread->MailFile);
  w().tmrFoldersTimer();
  Select("A1");
  ASSERT_EQ(w().folderTree.nodes.Item(w().folderTree.SelectedNode())->Text, "Home (1)");
  WhenModal<ui::frmAccount>([&](ui::frmAccount* d) {
    EXPECT_EQ(gReady, 0);
    WhenModal<ui::frmAddresses>([&](ui::frmAddresses* book) {
      EXPECT_EQ(Texts(book->recipients), (std::vector<std::string>{"Joann"}));
      EXPECT_EQ(Texts(book->available), (std::vector<std::string>{"Ann", "Bob"}));
      book->cmdSaveClick();
    });
    d->cmdResponders->click();
    d->txtForward->setPlainText("ann@x.org; bob@x.org; joann@x.org");
    WhenModal<ui::frmAddresses>([&](ui::frmAddresses* book) {
      EXPECT_EQ(Texts(book->recipients), (std::vector<std::string>{"Ann", "Bob", "Joann"}));
      gContacts.Remove("bob");
      book->cmdSaveClick();
    });
    d->cmdAddresses->click();
    EXPECT_EQ(d->txtForward->toPlainText().toStdString(), "ann@x.org; JoAnn@x.org");
    EXPECT_EQ(gReady, 0) << "the mailbox dialog is still open";
    d->Command2->click();
  });
  ui::AccountEdit(&w());
  EXPECT_EQ(gContacts.Item("ann")->ContactResponse, 0);
  EXPECT_EQ(gContacts.Item("jo")->ContactResponse, 1);
  EXPECT_EQ(gReady, 1);
}

}  // namespace
}  // namespace vt::test

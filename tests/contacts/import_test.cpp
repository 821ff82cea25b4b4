// File > Import > "Outlook Contacts..." on an exported vCard or CSV file, answered through
// the dialogs service.
#include <QAction>
#include <QMenu>
#include <fstream>

#include "tests/contacts/contacts_fixture.h"

namespace vt::test {
namespace {

class ImportTest : public ContactsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string Fixture() { return std::string(VELTRANE_TEST_DATA "/contacts/") + GetParam(); }
  QAction* MenuItem() { return w().findChild<QAction*>("mnuFileOutlook"); }
  void RunImport(const std::string& path) {
    scriptedDialogs()->paths.push_back(path);
    MenuItem()->trigger();
  }
  std::vector<std::string> Emails(const std::string& folder) {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= gContacts.count(); ++i)
      if (gContacts.Item(i)->ContactFolder == folder) out.push_back(gContacts.Item(i)->ContactEmail);
    return out;
  }
};

TEST_P(ImportTest, IntoAUserFolderOnceAndAgain) {
  AddContact("known", "A2", "Known elsewhere", "ann@example.org");
  Select("W1");
  ASSERT_NE(MenuItem(), nullptr);
  RunImport(Fixture());
  ASSERT_GE(Requests().size(), 2u);
  EXPECT_EQ(Requests()[0].kind, DialogRequest::OpenFile);
  EXPECT_EQ(Requests()[1].title, "Import Folder");
  EXPECT_EQ(Requests()[1].text, "Import contacts from the three folder into the Work folder?");
  EXPECT_EQ(Requests()[1].buttons, MsgButtons::YesNo);
  EXPECT_EQ(Requests()[1].icon, MsgIcon::Question);
  // Three contacts in Work; the address another mailbox knows is imported.
  EXPECT_EQ(Emails("W1"), (std::vector<std::string>{"ann@example.org", "BOB@Example.org", ""}));
  EXPECT_EQ(gContacts.count(), 4);
  EXPECT_EQ(gContacts.Item(2)->ContactCompany, "Acme Tools");
  EXPECT_EQ(gContacts.Item(2)->ContactAccountKey, "A1");
  EXPECT_EQ(w().lstContacts.count(), 3);  // their rows show in the selected folder
  EXPECT_EQ(w().contactCommands().lastImportProgressMax, 3);
  EXPECT_EQ(w().contactCommands().lastImportProgressValue, 3);
  EXPECT_EQ(gReady, 1);

  // Again: only the card without an address comes in a second time.
  RunImport(Fixture());
  EXPECT_EQ(Emails("W1").size(), 4u);
  EXPECT_EQ(gContacts.count(), 5);
  EXPECT_EQ(gContacts.Item(5)->ContactEmail, "");

  // The mailbox node files them in the root; No imports nothing.
  Select("A1");
  scriptedDialogs()->answers.push_back(static_cast<int32_t>(MsgResult::No));
  RunImport(Fixture());
  EXPECT_EQ(gContacts.count(), 5);
  RunImport(Fixture());
  EXPECT_EQ(Emails("A1"), (std::vector<std::string>{""}));  // the others are known to Home
}

INSTANTIATE_TEST_SUITE_P(Files, ImportTest, ::testing::Values("three.vcf", "three.csv"));

TEST_F(ContactsTest, ImportOfABadFileOrWhileBusy) {
  Select("W1");
  auto* item = w().findChild<QAction*>("mnuFileOutlook");
  ASSERT_NE(item, nullptr);
  // Cancelled file dialog: nothing else is asked.
  item->trigger();
  EXPECT_EQ(Requests().size(), 1u);
  // A file that is no contacts export: a clear message, nothing imported.
  const std::string bad = dir_.path() + "/notes.csv";
  std::ofstream(bad) << "Title,Body\nx,y\n";
  scriptedDialogs()->paths.push_back(bad);
  item->trigger();
  ASSERT_EQ(Requests().size(), 3u);
  EXPECT_EQ(Requests()[2].title, "Import Contacts");
  EXPECT_EQ(gContacts.count(), 0);
  // Malformed lines are counted in a closing note; the good card comes in.
  const std::string mixed = dir_.path() + "/mixed.vcf";
  std::ofstream(mixed) << "BEGIN:VCARD\nFN:Good\nEMAIL:good@x.org\nnonsense\nEND:VCARD\n";
  scriptedDialogs()->paths.push_back(mixed);
  item->trigger();
  EXPECT_EQ(gContacts.count(), 1);
  EXPECT_EQ(Requests().back().text, "1 entry of 'mixed' could not be read and was skipped.");
  // While the client is busy the command does nothing.
  gReady = 0;
  const std::size_t asked = Requests().size();
  item->trigger();
  EXPECT_EQ(Requests().size(), asked);
  EXPECT_EQ(gReady, 0);
  gReady = 1;
  // The File menu disables the item on a Sent folder.
  Select("S1");
  for (QMenu* m : w().findChildren<QMenu*>()) {
    if (m->actions().contains(w().mnuFileExit())) Q_EMIT m->aboutToShow();
  }
  EXPECT_FALSE(item->isEnabled());
}

}  // namespace
}  // namespace vt::test

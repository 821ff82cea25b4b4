// The message list towards the user: right click, selection services, find bar, day watch,
// and the commands on the selected rows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "base/dates.h"
#include "platform/shell/dialogs.h"
#include "platform/sound/sound.h"
#include "records/contact.h"
#include "tests/mainwin/window_fixture.h"

namespace vt::test {
namespace {

using V = std::vector<std::string>;

class CommandsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Work holds three mails (newest first: m3, m2, m1) and, with letters shown, a draft.
    for (int i = 1; i <= 3; ++i) AddMail("m" + std::to_string(i), "W1", 45000 + i);
    w().mnuToolsSentChecked = true;
    gLetters.Add(Letter("draft", "A1", "W1", 0, 0, "#not a system letter"));
    gLetters.Add(Letter("queued", "A1", "W1", -1));
    Select("W1");
  }
  std::shared_ptr<clsMail> AddMail(const std::string& key, const std::string& folder, double date) {
    auto m = Mail(key, "A1", folder, key, date);
    std::ofstream(gDataPath + m->MailFile) << "x";
    gMails.Add(m);
    return m;
  }
  void SelectKeys(const V& keys) {
    w().messageList.rows.ClearSelection();
    for (const auto& k : keys) {
      w().messageList.rows.FindKey(k)->Selected = true;
      w().messageList.rows.Touch(w().messageList.rows.IndexOf(k));
    }
  }
  V SelectedKeys() {
    V out;
    for (int32_t i = 1; i <= w().messageList.rows.count(); ++i)
      if (w().messageList.rows.Item(i)->Selected) out.push_back(w().messageList.rows.Item(i)->Key);
    return out;
  }
  QAction* Action(QMenu* m, const char* name) {
    for (QAction* a : m->actions())
      if (a->objectName() == name) return a;
    return nullptr;
  }
};

TEST_F(CommandsTest, RightClickSelectsAloneAndOffersTheMenu) {
  EXPECT_EQ(RowKeys(), (V{"Letterdraft.xml", "Mailm3.xml", "Mailm2.xml", "Mailm1.xml", "Letterqueued.xml"}));
  SelectKeys({"Mailm3.xml", "Mailm2.xml"});
  QMenu* menu = w().InboxRightClick(QPoint(), w().messageList.rows.IndexOf("Mailm1.xml"), false);
  ASSERT_EQ(menu, w().mnuInbox());
  EXPECT_EQ(SelectedKeys(), V{"Mailm1.xml"});
  EXPECT_TRUE(Action(menu, "mnuInboxAddContact")->isEnabled());
  EXPECT_TRUE(Action(menu, "mnuInboxEditContact")->isEnabled());
  EXPECT_EQ(menu->defaultAction(), Action(menu, "mnuInboxOpen"));
  menu = w().InboxRightClick(QPoint(), w().messageList.rows.IndexOf("Letterdraft.xml"), false);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(Action(menu, "mnuInboxAddContact")->isEnabled());
  EXPECT_FALSE(Action(menu, "mnuInboxEditContact")->isEnabled());
  // Below the last row: nothing selected and no menu.
  EXPECT_EQ(w().InboxRightClick(QPoint(), -1, false), nullptr);
  EXPECT_EQ(SelectedKeys(), V{});
  EXPECT_EQ(w().InboxFindSelectedRow(), -1);
  w().InboxSelectLine("Mailm2.xml");
  EXPECT_EQ(SelectedKeys(), V{"Mailm2.xml"});
  w().InboxSelectLine("nope");
  EXPECT_EQ(SelectedKeys(), V{"Mailm2.xml"});
}

// Words typed into the find bar find their mails in any case of any alphabet: in the
// subject, the sender's name and the body.
TEST_F(CommandsTest, FindBarIgnoresTheCaseOfEveryAlphabet) {
  auto austria = AddMail("at", "W1", 45010);
  austria->MailSubject = "Reise nach \xC3\x96sterreich";                                       // Österreich
  AddMail("ax", "W1", 45011)->MailSubject = "\xC3\x85land trip";                               // Åland
  AddMail("de", "W1", 45012)->SetMailBody("Eine sch\xC3\xB6ne Zeit, \xC3\xA9t\xC3\xA9 2026");  // schöne, été
  auto greek = AddMail("gr", "W1", 45013);
  greek->MailFromName = "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3";  // ΟΔΟΣ
  greek->SetMailName(greek->MailFromName);
  AddMail("ru", "W1", 45014)->MailSubject = "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0";  // Москва
  Select("W1");
  w().resize(1000, 700);
  w().show();
  w().FindToggle();
  auto* text = w().findChild<QLineEdit*>("txtFind");
  ASSERT_NE(text, nullptr);
  struct Case {
    const char* typed;
    V rows;
  } cases[] = {
      {"\xC3\xB6sterreich", {"Mailat.xml"}},                 // österreich
      {"\xC3\xA5LAND", {"Mailax.xml"}},                      // åLAND
      {"SCH\xC3\x96NE", {"Mailde.xml"}},                     // SCHÖNE
      {"\xC3\x89T\xC3\x89", {"Mailde.xml"}},                 // ÉTÉ
      {"\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", {"Mailgr.xml"}},  // οδος, final sigma
      {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A", {"Mailru.xml"}},  // МОСК
      {"\xC3\xA4", {}},                                      // ä is no a
  };
  for (const auto& c : cases) {
    text->clear();
    // Typed a character at a time, as a keyboard of that language sends them.
    for (const QChar ch : QString::fromUtf8(c.typed)) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(text, &press);
      QApplication::sendEvent(text, &release);
    }
    ASSERT_EQ(text->text().toStdString(), c.typed);
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(RowKeys(), c.rows) << c.typed;
  }
}

TEST_F(CommandsTest, FindBarAndDayWatch) {
  const auto all = RowKeys();
  w().FindToggle();
  EXPECT_TRUE(w().mnuEditFind()->isChecked());
  EXPECT_TRUE(w().lastLayout().shpFind.visible);
  EXPECT_EQ(RowKeys(), all);  // opening changes nothing
  w().RunSearch();            // empty text: everything
  EXPECT_EQ(RowKeys(), all);
  w().findChild<QLineEdit*>("txtFind")->setText("M2");
  w().RunSearch();
  EXPECT_EQ(RowKeys(), V{"Mailm2.xml"});
  w().RunSearch();
  EXPECT_EQ(RowKeys(), V{"Mailm2.xml"});
  EXPECT_EQ(w().messageList.mSearching, 0);
  w().FindToggle();  // closing lists everything again
  EXPECT_FALSE(w().lastLayout().shpFind.visible);
  EXPECT_EQ(RowKeys(), all);
  // A new day redraws (a record added behind the list's back shows); not while busy.
  auto m = Mail("quiet", "A1", "W1");
  gMails.mItems.Add(m, m->MailFile);
  w().mLastDate = Today() - 1;
  gReady = 0;
  w().tmrDateTimer();
  EXPECT_EQ(w().messageList.rows.IndexOf("Mailquiet.xml"), -1);
  gReady = 1;
  w().tmrDateTimer();
  EXPECT_NE(w().messageList.rows.IndexOf("Mailquiet.xml"), -1);
  EXPECT_EQ(w().mLastDate, Today());
}

TEST_F(CommandsTest, DeleteMovesToTrashOrDestroysInTrash) {
  // Nothing selected, or busy: nothing changes.
  w().messageList.rows.ClearSelection();
  w().InboxDeleteSelected();
  EXPECT_EQ(RowKeys().size(), 5u);
  SelectKeys({"Mailm2.xml"});
  gReady = 0;
  w().InboxDeleteSelected();
  EXPECT_EQ(RowKeys().size(), 5u);
  gReady = 1;
  // One row in a user folder: into Trash, the next row selected, no progress window.
  w().InboxDeleteSelected();
  EXPECT_EQ(gMails.mItems.Item("Mailm2.xml")->MailFolder, "T1");
  EXPECT_EQ(RowKeys(), (V{"Letterdraft.xml", "Mailm3.xml", "Mailm1.xml", "Letterqueued.xml"}));
  EXPECT_EQ(SelectedKeys(), V{"Mailm1.xml"});
  EXPECT_EQ(w().lastProgressMaximum, 0);
  EXPECT_TRUE(std::filesystem::exists(gDataPath + "Mailm2.xml"));
  // The last row deleted: the new last row is selected.
  SelectKeys({"Letterqueued.xml"});
  w().InboxDeleteSelected();
  EXPECT_EQ(gLetters.mItems.Item("Letterqueued.xml")->LetterFolder, "T1");
  EXPECT_EQ(SelectedKeys(), V{"Mailm1.xml"});
  // Three rows in the Trash node: a progress window up to 4; records and files gone.
  SelectKeys({"Mailm3.xml", "Mailm1.xml"});
  w().InboxDeleteSelected();
  Select("T1");
  EXPECT_EQ(RowKeys().size(), 4u);
  SelectKeys({"Mailm1.xml", "Mailm2.xml", "Mailm3.xml"});
  w().InboxDeleteSelected();
  EXPECT_EQ(w().lastProgressMaximum, 4);
  EXPECT_EQ(w().lastProgressValue, 4);
  EXPECT_EQ(RowKeys(), V{"Letterqueued.xml"});
  for (const char* k : {"Mailm1.xml", "Mailm2.xml", "Mailm3.xml"}) {
    EXPECT_EQ(gMails.mItems.Item(k), nullptr) << k;
    EXPECT_FALSE(std::filesystem::exists(gDataPath + k)) << k;
  }
  EXPECT_EQ(gReady, 1);
}

TEST_F(CommandsTest, OpenDoubleClickAndEditContact) {
  const int beeps = recordingSound()->beeps;
  std::vector<std::string> opened;
  w().openMailWindow = [&](const std::shared_ptr<clsMail>& m) {
    opened.push_back(m->MailFile);
    return true;
  };
  w().openLetterWindow = [&](const std::shared_ptr<clsLetter>& l) {
    opened.push_back(l->LetterFile);
    return true;
  };
  // A missing message file: the box, and the mail stays.
  std::filesystem::remove(gDataPath + "Mailm2.xml");
  SelectKeys({"Mailm2.xml"});
  w().InboxOpen();
  ASSERT_NE(scriptedDialogs(), nullptr);
  ASSERT_EQ(scriptedDialogs()->requests.size(), 1u);
  EXPECT_EQ(scriptedDialogs()->requests[0].text, "Error - The XML file for this email is missing!");
  EXPECT_EQ(scriptedDialogs()->requests[0].title, "Error");
  EXPECT_NE(w().messageList.rows.IndexOf("Mailm2.xml"), -1);
  // Opening: the row goes while the viewer holds the record; the next row is selected.
  SelectKeys({"Mailm3.xml"});
  w().InboxDoubleClick();
  EXPECT_EQ(opened, V{"Mailm3.xml"});
  EXPECT_EQ(w().messageList.rows.IndexOf("Mailm3.xml"), -1);
  EXPECT_EQ(gMails.mItems.Item("Mailm3.xml"), nullptr);
  EXPECT_EQ(SelectedKeys(), V{"Mailm2.xml"});
  // A queued letter never opens; a draft whose subject begins with "#" opens from
  // Properties but not by double-click.
  SelectKeys({"Letterqueued.xml"});
  w().InboxDoubleClick();
  EXPECT_EQ(recordingSound()->beeps, beeps + 1);
  w().InboxOpen();
  EXPECT_EQ(recordingSound()->beeps, beeps + 2);
  SelectKeys({"Letterdraft.xml"});
  w().InboxDoubleClick();
  EXPECT_EQ(recordingSound()->beeps, beeps + 3);
  w().InboxOpen();
  EXPECT_EQ(opened.back(), "Letterdraft.xml");
  EXPECT_EQ(gLetters.mItems.Item("Letterdraft.xml"), nullptr);
  // Edit Contact: the sender's contact, else a beep.
  std::string edited;
  w().editContact = [&](const std::string& key) { edited = key; };
  auto c = std::make_shared<clsContact>();
  c->SetContactKey("C1");
  c->ContactAccountKey = "A1";
  c->SetContactEmail("m1@example.org");
  gContacts.Add(c);
  SelectKeys({"Mailm1.xml"});
  w().InboxEditContact();
  EXPECT_EQ(edited, "C1");
  SelectKeys({"Mailm2.xml"});
  w().InboxEditContact();
  EXPECT_EQ(recordingSound()->beeps, beeps + 4);
}

TEST_F(CommandsTest, OpenWithoutAViewerKeepsTheMail) {
  SelectKeys({"Mailm3.xml"});
  w().InboxOpen();
  EXPECT_NE(gMails.mItems.Item("Mailm3.xml"), nullptr);
  EXPECT_NE(w().messageList.rows.IndexOf("Mailm3.xml"), -1);
}

TEST_F(CommandsTest, PriorityReadAllNewAndSelectAll) {
  gMails.mItems.Item("Mailm1.xml")->MailPriority = 1;
  w().InboxColumnClick(2);  // priority first
  EXPECT_EQ(RowKeys()[1], "Mailm1.xml");
  SelectKeys({"Mailm1.xml", "Mailm2.xml"});
  w().InboxTogglePriority();
  EXPECT_EQ(gMails.mItems.Item("Mailm1.xml")->MailPriority, 0);
  EXPECT_EQ(gMails.mItems.Item("Mailm2.xml")->MailPriority, 1);
  EXPECT_EQ(w().messageList.rows.FindKey("Mailm2.xml")->SubItemIcons[0], "flagged");
  EXPECT_EQ(w().messageList.rows.FindKey("Mailm1.xml")->SubItemIcons[0], "");
  EXPECT_EQ(RowKeys()[1], "Mailm2.xml");  // sorted again
  // Read All: mails lose bold, letters stay.
  gMails.mItems.ForEach([](const std::shared_ptr<clsMail>& m) { m->MailRead = 0; });
  w().DoRedraw();
  w().InboxReadAll();
  for (const char* k : {"Mailm1.xml", "Mailm2.xml", "Mailm3.xml"}) {
    EXPECT_FALSE(w().messageList.rows.FindKey(k)->Bold) << k;
    EXPECT_EQ(gMails.mItems.Item(k)->MailRead, 1) << k;
  }
  EXPECT_TRUE(w().messageList.rows.FindKey("Letterdraft.xml")->Bold);
  // New letter: the folder of the selected node, none in Sent; no node, no window.
  std::vector<std::shared_ptr<clsLetter>> letters;
  w().openLetterWindow = [&](const std::shared_ptr<clsLetter>& l) {
    letters.push_back(l);
    return true;
  };
  gAccounts.Item("A1")->AccountRequestReceipts = 1;
  w().OutboxNew();
  Select("S1");
  w().OutboxNew();
  ASSERT_EQ(letters.size(), 2u);
  EXPECT_EQ(letters[0]->LetterFolder, "W1");
  EXPECT_EQ(letters[0]->LetterAccount, "A1");
  EXPECT_EQ(letters[0]->LetterReceipt, 1);
  EXPECT_EQ(letters[1]->LetterFolder, "");
  EXPECT_EQ(gLetters.mItems.Item(letters[0]->LetterFile), nullptr);  // saved only by its window
  w().folderTree.nodes.Select(-1);
  w().OutboxNew();
  EXPECT_EQ(letters.size(), 2u);
  // Select All selects every row.
  Select("W1");
  w().DoSelectAll();
  EXPECT_EQ(w().messageList.rows.SelectedCount(), w().messageList.rows.count());
}

}  // namespace
}  // namespace vt::test

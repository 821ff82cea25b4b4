// The quarantine window over a data folder with three quarantined messages: order and
// status line, Not Spam, Delete, Clear Log, and entries whose file is gone.
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <memory>

#include "base/oledate.h"
#include "pipeline/screening.h"
#include "platform/mail/mail_message.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/screenshot.h"
#include "records/contact.h"
#include "records/mail.h"
#include "records/spamlog.h"
#include "tests/setup_dialogs/fixture.h"
#include "ui/dialogs/frm_spam_log.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

// Works on real entries in the quarantine log and reads the results back from the collections, the
// data folder and the saved log. The log and files_ run oldest first while the list runs newest
// first, so with the three messages of SetUp row 1 is files_[2] and row 3 is files_[0]. Another
// message added by a test takes row 1 and moves the others down by one.
class Quarantine : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    home_ = AddNewMailbox("20001x", "Home");
    // The default mailbox is where a released mail goes when the mailbox of its entry no longer
    // exists.
    home_->AccountDefault = 1;
    AddNewMailbox("20002x", "Work");
    // Oldest first, as the log keeps them.
    files_.push_back(
        Quarantined("20001x", "ann@example.net", "Ann Sender", "First offer", "Spam words", 1, "01/02/26 09:00 AM"));
    files_.push_back(
        Quarantined("20002x", "bob@example.net", "", "Second offer", "Not a contact", 1, "01/03/26 10:00 AM"));
    files_.push_back(
        Quarantined("20001x", "cy@example.net", "Cy", "Invoice", "Banned attachment type", 2, "01/04/26 11:00 AM"));
  }

  // A quarantined message as the intake leaves it, with its entry's date text set.
  std::string Quarantined(const std::string& account, const std::string& from, const std::string& name,
                          const std::string& subject, const std::string& reason, int16_t level, const std::string& date,
                          const std::string& extra = "") {
    // An empty name gives a bare address in From. `extra` must be whole header lines, each with
    // its own line end, because the blank line before the body follows it directly. The Message-ID
    // joins five characters of the subject and the size of files_: "First offer" gets First0.
    // Calls outside SetUp do not grow files_, so equal subjects there share one ID.
    std::string raw = "From: " + (name.empty() ? from : name + " <" + from + ">") +
                      "\r\nTo: home@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject.substr(0, 5) +
                      std::to_string(files_.size()) + "@example.net>\r\n" + extra + "\r\nBody of " + subject + "\r\n";
    auto m = MailMessage::FromMime(raw);
    EXPECT_TRUE(m.has_value());
    // Returns the name of the stored file, relative to the data folder; the same name is the key
    // of the entry's row in the list.
    std::string file = SpamLogAdd(account, *m, reason, level);
    EXPECT_FALSE(file.empty());
    // Items count from 1, so count() is the entry just added. Its date is replaced by a fixed
    // text, which lets the tests compare the status line and the details word for word.
    gSpamLogs.Item(gSpamLogs.count())->SpamDate = date;
    return file;
  }

  std::unique_ptr<ui::frmSpamLog> Open() {
    auto w = std::make_unique<ui::frmSpamLog>();
    w->show();
    return w;
  }
  // Rows count from 1. The ASSERT leaves only this helper: the test goes on after a failed
  // selection, with the failure recorded.
  static void Select(ui::frmSpamLog& w, int32_t row) {
    w.ListView1.SelectOnly(row);
    ASSERT_EQ(w.ListView1.FirstSelected(), row);
  }
  // The keys of SpamLog.dat as a fresh reader sees it after the save.
  std::vector<std::string> SavedFiles() {
    // Saves first and reads into a separate collection, so the result shows what is on disk and
    // not what gSpamLogs holds in memory.
    EXPECT_TRUE(gSpamLogs.WriteProperties());
    clsSpamLogs fresh;
    fresh.ReadProperties();
    std::vector<std::string> out;
    for (int32_t i = 1; i <= fresh.count(); ++i) out.push_back(fresh.Item(i)->SpamXMLFile);
    return out;
  }

  std::shared_ptr<clsAccount> home_;
  std::vector<std::string> files_;
};

TEST_F(Quarantine, NewestOnTopAndTheStatusLineNamesTheOldest) {
  auto w = Open();
  ASSERT_EQ(w->ListView1.count(), 3);
  EXPECT_EQ(w->ListView1.Item(1)->Key, files_[2]);
  EXPECT_EQ(w->ListView1.Item(3)->Key, files_[0]);
  // The icon follows the level given to the entry: 2 for the banned attachment shows "virus", 1
  // shows "mail".
  EXPECT_EQ(w->ListView1.Item(1)->SmallIcon, "virus");
  EXPECT_EQ(w->ListView1.Item(2)->SmallIcon, "mail");
  EXPECT_EQ(w->ListView1.Item(2)->Tag, "20002x");
  EXPECT_EQ(w->ListView1.Item(1)->ColumnText(5), "Banned attachment type");
  EXPECT_EQ(w->ListView1.SelectedCount(), 0);
  // Called directly instead of waiting for the timer; the status line and the buttons are checked
  // after it.
  w->tmrUpdate_Timer();
  EXPECT_EQ(w->statusText()->text(), "Showing last 3 emails rejected since 01/02/26 09:00 AM");
  EXPECT_TRUE(w->cmdAddMail()->isEnabled());
  // scripts/quarantine-screenshot.sh: the window as its user meets it.
  const QString out = widgets::ScreenshotRequest();
  if (!out.isEmpty()) {
    Select(*w, 1);
    QTest::qWait(300);
    widgets::SaveScreenshot(w.get(), out);
    // Undoes the selection made for the picture, so the steps below start the same with or without
    // one.
    w->ListView1.ClearSelection();
  }

  // Double click: the details box.
  Select(*w, 2);
  w->ListView1_DblClick();
  ASSERT_EQ(boxes().requests.size(), 1u);
  EXPECT_EQ(boxes().requests[0].title, "Spam Details");
  EXPECT_EQ(boxes().requests[0].text,
            "Date: 01/03/26 10:00 AM\r\n\r\nFrom: bob@example.net\r\n\r\nTo: Work@example.org\r\n\r\nSubject: "
            "Second offer\r\n\r\nReason: Not a contact");

  // The texts of the status line.
  EXPECT_EQ(ui::SpamLogStatusText(1, 1, "d"), "Showing last 1 email rejected since d");
  // The first number is the one shown, with its thousands grouped; the 500 does not appear in the
  // text.
  EXPECT_EQ(ui::SpamLogStatusText(1234, 500, "d"), "Showing last 1,234 emails rejected since d");
  EXPECT_EQ(ui::SpamLogStatusText(0, 0, ""), "The quarantine is empty");
}

// A subject that came with a mark steering the direction of text shows without it in the
// list and the details; the log keeps it as received.
TEST_F(Quarantine, DirectionMarksAreLeftOutOfTheShownSubject) {
  // The encoded bytes E2 80 AE are U+202E, the right-to-left override. Drawn as received, the
  // letters after it would run backwards and "Hgnp.exe" would look like "Hexe.png".
  Quarantined("20001x", "eve@example.net", "Eve", "=?UTF-8?Q?H=E2=80=AEgnp.exe?=", "Spam words", 1,
              "01/05/26 08:00 AM");
  EXPECT_EQ(gSpamLogs.Item(gSpamLogs.count())->SpamSubject, "H\u202Egnp.exe");
  auto w = Open();
  EXPECT_EQ(w->ListView1.Item(1)->ColumnText(4), "Hgnp.exe");
  Select(*w, 1);
  w->ListView1_DblClick();
  ASSERT_FALSE(boxes().requests.empty());
  // The line end is part of the searched text, so nothing may follow the cleaned subject.
  EXPECT_NE(boxes().requests.back().text.find("Subject: Hgnp.exe\r\n"), std::string::npos)
      << boxes().requests.back().text;
}

TEST_F(Quarantine, NotSpamFilesTheMailWithAContactAndDropsTheEntry) {
  auto w = Open();
  Select(*w, 3);  // Ann's, the oldest
  w->cmdAddMail()->click();
  EXPECT_TRUE(boxes().requests.empty());
  EXPECT_FALSE(fs::exists(gDataPath + files_[0]));
  ASSERT_EQ(gSpamLogs.count(), 2);
  EXPECT_EQ(w->ListView1.count(), 2);
  ASSERT_EQ(gMails.count(), 1);
  auto mail = gMails.Item(1);
  // rfind from position 0 finds the text only at the very start, so this checks that the name
  // begins with "Mail".
  EXPECT_EQ(mail->MailFile.rfind("Mail", 0), 0u);
  EXPECT_TRUE(fs::exists(gDataPath + mail->MailFile));
  EXPECT_EQ(mail->MailAccount, "20001x");
  // The folder is the key of the mailbox itself: the mail is filed directly in the mailbox and not
  // in a folder below it.
  EXPECT_EQ(mail->MailFolder, "20001x");
  EXPECT_EQ(mail->MailSubject, "First offer");
  ASSERT_EQ(gContacts.count(), 1);
  auto contact = gContacts.Item(1);
  EXPECT_EQ(contact->ContactName(), "Ann Sender");
  EXPECT_EQ(contact->ContactEmail(), "ann@example.net");
  EXPECT_EQ(contact->ContactAccountKey, "20001x");
  // 0 for a message without an X-Mailer header; the next test gets 1 from one that names Veltrane.
  EXPECT_EQ(contact->ContactZovazod, 0);
  w->tmrUpdate_Timer();
  // With Ann's entry gone, Bob's is the oldest, so the date in the status line moves on with the
  // count.
  EXPECT_EQ(w->statusText()->text(), "Showing last 2 emails rejected since 01/03/26 10:00 AM");
  const std::vector<std::string> saved = SavedFiles();
  EXPECT_EQ(saved, (std::vector<std::string>{files_[1], files_[2]}));
}

TEST_F(Quarantine, ReleasedIntoTheDefaultMailboxWithALongSubjectFromAUserOfTheProgram) {
  const std::string subject(300, 's');
  // No mailbox has the key "gone00x", and the sender has no name, so both the mailbox and the
  // contact's name must come from elsewhere.
  const std::string file = Quarantined("gone00x", "dee@example.net", "", subject, "Spam words", 1, "01/05/26 08:00 AM",
                                       "X-Mailer: Veltrane 2.1\r\n");
  auto w = Open();
  Select(*w, 1);
  w->cmdAddMail()->click();
  ASSERT_EQ(gMails.count(), 1);
  auto mail = gMails.Item(1);
  EXPECT_EQ(mail->MailAccount, "20001x") << "the mailbox of the entry is gone: the default one";
  // 252 characters and three dots make 255, cut from a subject of 300.
  EXPECT_EQ(mail->MailSubject, std::string(252, 's') + "...");
  ASSERT_EQ(gContacts.count(), 1);
  EXPECT_EQ(gContacts.Item(1)->ContactName(), "dee@example.net");
  EXPECT_EQ(gContacts.Item(1)->ContactZovazod, 1);
  EXPECT_FALSE(fs::exists(gDataPath + file));
}

TEST_F(Quarantine, EveryReleaseFromOneSenderMakesOneContactPerMailbox) {
  struct Release {
    const char* account;
    const char* from;
  };
  // The second address differs from the first only in upper and lower case, the third only in its
  // mailbox, and the fourth repeats the first.
  const Release releases[] = {{"20001x", "mallory@example.net"},
                              {"20001x", "MALLORY@Example.net"},
                              {"20002x", "mallory@example.net"},
                              {"20001x", "mallory@example.net"}};
  for (const Release& r : releases)
    Quarantined(r.account, r.from, "Mallory", "Offer", "Spam words", 1, "01/05/26 08:00 AM");
  auto w = Open();
  // Each release drops its entry, so row 1 is the next older one every time. The loop ends before
  // the three messages of SetUp are reached.
  for (std::size_t i = 0; i < std::size(releases); ++i) {
    Select(*w, 1);  // the newest: the releases above in reverse
    w->cmdAddMail()->click();
  }
  // Each mail is filed, although the four share a subject and a Message-ID.
  EXPECT_EQ(gMails.count(), 4);
  std::vector<std::string> contacts;
  for (int32_t i = 1; i <= gContacts.count(); ++i)
    contacts.push_back(gContacts.Item(i)->ContactAccountKey.str() + " " + gContacts.Item(i)->ContactName());
  // Released from the last to the first: the fourth makes the contact in 20001x, the third the one
  // in 20002x, and the second and first find the contact already there, whatever the case of the
  // address.
  EXPECT_EQ(contacts, (std::vector<std::string>{"20001x Mallory", "20002x Mallory"}));
}

TEST_F(Quarantine, AMissingFileIsReportedAndKeepsItsEntry) {
  // Only the file goes; its entry stays in the log and still has row 2 in the window.
  fs::remove(gDataPath + files_[1]);
  auto w = Open();
  Select(*w, 2);
  w->cmdAddMail()->click();
  w->cmdOpenXML()->click();
  // One box from each of the two buttons.
  ASSERT_EQ(boxes().requests.size(), 2u);
  for (const DialogRequest& r : boxes().requests) {
    EXPECT_EQ(r.title, "File Not Found");
    EXPECT_EQ(r.text, "The associated file could not be found.");
    EXPECT_EQ(r.icon, MsgIcon::Exclamation);
  }
  EXPECT_EQ(gSpamLogs.count(), 3);
  EXPECT_EQ(gMails.count(), 0);
  EXPECT_EQ(gContacts.count(), 0);
  // A file that exists opens through the shell.
  auto* rec = dynamic_cast<RecordingShell*>(&shell());
  Select(*w, 1);
  w->cmdOpenXML()->click();
  // The cast gives null when the shell in use is not the recording one; the target is then not
  // checked.
  if (rec) {
    ASSERT_FALSE(rec->requests.empty());
    EXPECT_EQ(rec->requests.back().target, gDataPath + files_[2]);
  }
  // Still the two boxes from before: opening a file that exists shows none.
  EXPECT_EQ(boxes().requests.size(), 2u);
}

TEST_F(Quarantine, DeleteAndClearLogRemoveFilesAndEntries) {
  auto w = Open();
  Select(*w, 2);
  w->cmdDelete()->click();
  EXPECT_FALSE(fs::exists(gDataPath + files_[1]));
  EXPECT_EQ(w->ListView1.count(), 2);
  EXPECT_EQ(SavedFiles(), (std::vector<std::string>{files_[0], files_[2]}));
  // The rows leave the list together, not one removal each.
  auto removals = std::make_shared<int>(0);  // the listener stays with the list
  // Adds 1 for a Removed change reported with `about` set and 0 for every other call. It is
  // attached after the single Delete, so it sees only what Clear Log does to the two remaining
  // rows.
  w->ListView1.AddListener(
      [removals](const controls::Change& c, bool about) { *removals += about && c.kind == controls::Change::Removed; });
  w->cmdClear()->click();
  EXPECT_EQ(*removals, 0);
  EXPECT_EQ(w->ListView1.count(), 0);
  EXPECT_EQ(gSpamLogs.count(), 0);
  // Covers files_[1] too, which Delete removed earlier.
  for (const std::string& f : files_) EXPECT_FALSE(fs::exists(gDataPath + f)) << f;
  EXPECT_TRUE(SavedFiles().empty());
  EXPECT_TRUE(boxes().requests.empty()) << "neither asks";
  w->tmrUpdate_Timer();
  EXPECT_EQ(w->statusText()->text(), "The quarantine is empty");
  // With nothing left to act on, the buttons that work on entries are off while Help stays usable.
  EXPECT_FALSE(w->cmdClear()->isEnabled());
  EXPECT_FALSE(w->cmdAddMail()->isEnabled());
  EXPECT_TRUE(w->cmdHelp()->isEnabled());
}

}  // namespace
}  // namespace vt::test

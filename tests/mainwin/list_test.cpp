// The message list: which records get a row for each node and view, how the rows look,
// header clicks, the refill's selection and the letter-row refresh.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

#include "base/collation.h"
#include "base/dates.h"
#include "core/list_headings.h"
#include "models/list_rows.h"
#include "records/contact.h"
#include "tests/mainwin/window_fixture.h"
#include "tests/support/time_limits.h"
#include "tests/support/window_waits.h"
#include "ui/messagelist/message_pane.h"

namespace vt::test {
namespace {

using V = std::vector<std::string>;

class ListTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Mails: root of Home, Work, Plans (below Work), Trash; one of Office.
    gMails.Add(Mail("root", "A1", "A1", "root", 45000));
    gMails.Add(Mail("work", "A1", "W1", "work", 45001));
    gMails.Add(Mail("plan", "A1", "P1", "plan", 45002));
    gMails.Add(Mail("junk", "A1", "T1", "junk", 45003));
    gMails.Add(Mail("office", "A2", "A2", "office", 45004));
    // Letters: a draft, a template, a queued and a sent letter at the root, a sent letter
    // in Work, a queued letter moved to Trash, a letter between installations.
    gLetters.Add(Letter("draft", "A1", "A1", 0));
    gLetters.Add(Letter("tmpl", "A1", "A1", 0, 1));
    gLetters.Add(Letter("queued", "A1", "A1", -1));
    gLetters.Add(Letter("sent", "A1", "A1", 2));
    gLetters.Add(Letter("worksent", "A1", "W1", 2));
    gLetters.Add(Letter("trashed", "A1", "T1", -1));
    gLetters.Add(Letter("system", "A1", "A1", -1, 0, "#Status#"));
  }
  V Sorted() {
    V k = RowKeys();
    std::sort(k.begin(), k.end());
    return k;
  }
  // A long list in mailbox A1 (the stores emptied first), of German and English words: mail
  // i ("Mailm<i>.xml") has the subject "<word> <i % subjects>", the sender s<i % senders>
  // named "<word> <i % senders>", and arrives in second i % seconds of one day; `more`
  // sets what else it holds before it is added.
  static void AddWordMails(int count, int subjects, int senders, int seconds,
                           const std::function<void(clsMail&, int)>& more = nullptr) {
    gMails.Clear();
    gLetters.Clear();
    const char* words[] = {"Änderung", "apple", "Banane", "Österreich", "zebra", "Ärmel", "Zucker", "äpfel", "Mango"};
    for (int i = 0; i < count; ++i) {
      auto m = Mail("m" + std::to_string(i), "A1", "A1",
                    words[(i * 5) % 9] + std::string(" ") + std::to_string(i % subjects),
                    45000 + (i % seconds) / 86400.0);
      m->MailFromEmail = "s" + std::to_string(i % senders) + "@example.org";
      m->SetMailName(words[(i * 7) % 9] + std::string(" ") + std::to_string(i % senders));
      if (more) more(*m, i);
      gMails.Add(m);
    }
  }
};

TEST_F(ListTest, RowsOverNodeViewAndRecordState) {
  struct Case {
    const char* node;
    bool inbox, sent, subfolders;
    V rows;
  } cases[] = {
      // Mailbox node: only the root's mails; letters only with "Show Sent Letters", never
      // the one between installations.
      {"A1", true, false, false, {"Mailroot.xml"}},
      {"A1",
       true,
       true,
       false,
       {"Letterdraft.xml", "Letterqueued.xml", "Lettersent.xml", "Lettertmpl.xml", "Mailroot.xml"}},
      {"A1", false, true, false, {"Letterdraft.xml", "Letterqueued.xml", "Lettersent.xml", "Lettertmpl.xml"}},
      {"A1", false, false, false, {}},
      // A user folder: its own mails; with subfolders shown also those below, but only its
      // own letters.
      {"W1", true, false, false, {"Mailwork.xml"}},
      {"W1", true, true, true, {"Letterworksent.xml", "Mailplan.xml", "Mailwork.xml"}},
      // Sent: every letter that is not a draft and not in Trash, whatever the toggles.
      {"S1", false, false, false, {"Letterqueued.xml", "Lettersent.xml", "Lettersystem.xml", "Letterworksent.xml"}},
      // Drafts: drafts and templates.
      {"D1", false, false, false, {"Letterdraft.xml", "Lettertmpl.xml"}},
      // Trash: its letters always, its mails with "Show Received Mail".
      {"T1", true, false, false, {"Lettertrashed.xml", "Mailjunk.xml"}},
      {"T1", false, false, false, {"Lettertrashed.xml"}},
      {"A2", true, true, false, {"Mailoffice.xml"}},
  };
  for (const auto& c : cases) {
    w().mnuToolsInboxChecked = c.inbox;
    w().mnuToolsSentChecked = c.sent;
    gFolders.Item("W1")->FolderSubfolders = c.subfolders ? 1 : 0;
    Select(c.node);
    EXPECT_EQ(Sorted(), c.rows) << c.node << " inbox " << c.inbox << " sent " << c.sent;
    // After every refill exactly the top row is selected (none in an empty list).
    int32_t selected = w().messageList.rows.SelectedCount();
    EXPECT_EQ(selected, c.rows.empty() ? 0 : 1) << c.node;
    if (!c.rows.empty()) {
      EXPECT_TRUE(w().messageList.rows.Item(1)->Selected) << c.node;
      EXPECT_TRUE(w().messagePane()->list()->selectionModel()->isRowSelected(0, QModelIndex())) << c.node;
    }
  }
}

TEST_F(ListTest, FindFilterAndRowsAddedLater) {
  w().messageList.mSearching = 1;
  w().messageList.txtFind = "WORK";
  Select("W1");
  EXPECT_EQ(RowKeys(), V{"Mailwork.xml"});
  w().messageList.txtFind = "nothing";
  Select("W1");
  EXPECT_EQ(RowKeys(), V{});
  // A mail that arrives while the result is shown gets its row: the filter holds only
  // while the search runs.
  w().messageList.mSearching = 0;
  gMails.Add(Mail("late", "A1", "W1", "late", 45010));
  EXPECT_EQ(RowKeys(), V{"Maillate.xml"});
  // It lands at its sorted place: newest first.
  gMails.Add(Mail("older", "A1", "W1", "older", 44000));
  gMails.Add(Mail("newest", "A1", "W1", "newest", 46000));
  EXPECT_EQ(RowKeys(), (V{"Mailnewest.xml", "Maillate.xml", "Mailolder.xml"}));
}

TEST_F(ListTest, CellTexts) {
  std::string s255(255, 'x'), s256(256, 'y');
  gMails.Add(Mail("long255", "A1", "R1", s255));
  auto empty = Mail("empty", "A1", "R1", "");
  empty->SetMailName("");
  empty->MailFromEmail = "";
  empty->MailPriority = 1;
  empty->MailAttachments = 2;
  gMails.Add(empty);
  // The store cuts subjects itself; a row given a long subject shows it cut as well.
  clsMail longer = *Mail("long256", "A1", "R1", "");
  longer.MailSubject = s256;
  Select("R1");
  w().messageList.AddMail(longer, w().folderTree.SelectedNode(), "A1");
  auto cell = [&](const char* key, int col) { return w().messageList.rows.FindKey(key)->ColumnText(col); };
  EXPECT_EQ(cell("Maillong255.xml", 4), s255);
  EXPECT_EQ(cell("Maillong256.xml", 4), std::string(252, 'y') + "...");
  EXPECT_EQ(cell("Mailempty.xml", 4), " ");
  EXPECT_EQ(cell("Mailempty.xml", 5), " ");
  EXPECT_EQ(cell("Mailempty.xml", 2), " ");
  const auto* row = w().messageList.rows.FindKey("Mailempty.xml");
  EXPECT_EQ(row->SubItemIcons[0], "flagged");
  EXPECT_EQ(row->SubItemIcons[1], "paperclip");
  EXPECT_EQ(w().messageList.rows.FindKey("Maillong255.xml")->SubItemIcons[0], "");
  // The view shows each icon in its own column: flag (2), paperclip (3), subject (4),
  // address (5); none in the date columns.
  auto* model = w().messagePane()->list()->model();
  const int r = w().messageList.rows.IndexOf("Mailempty.xml") - 1;
  for (int col : {1, 2, 3, 4}) EXPECT_TRUE(model->index(r, col).data(Qt::DecorationRole).isValid()) << col;
  for (int col : {0, 5, 6}) EXPECT_FALSE(model->index(r, col).data(Qt::DecorationRole).isValid()) << col;
  EXPECT_EQ(model->index(r, 5).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
  // The date columns show the date the sender gave.
  auto m = Mail("dated", "A1", "R1");
  m->MailDateSent = MakeDate(2004, 3, 5, 17, 4, 0);
  m->MailDateReceived = MakeDate(2004, 3, 6, 9, 0, 0);
  gMails.Add(m);
  EXPECT_EQ(cell("Maildated.xml", 6), "03/05/04");
  EXPECT_EQ(cell("Maildated.xml", 7), "05:04 PM");
  // The zero date is no date: its cells stay empty.
  auto undated = Mail("undated", "A1", "R1", "undated", 0);
  gMails.Add(undated);
  EXPECT_EQ(cell("Mailundated.xml", 6), " ");
  EXPECT_EQ(cell("Mailundated.xml", 7), " ");
  // Drafts and templates show no date; sent letters do.
  Select("D1");
  EXPECT_EQ(cell("Letterdraft.xml", 6), " ");
  EXPECT_EQ(cell("Lettertmpl.xml", 7), " ");
  Select("S1");
  EXPECT_NE(cell("Lettersent.xml", 6), " ");
}

TEST_F(ListTest, MailRowStylesAndIcons) {
  auto contact = std::make_shared<clsContact>();
  contact->SetContactKey("C1");
  contact->ContactAccountKey = "A1";
  contact->SetContactEmail("friend@example.org");
  contact->ContactFolder = "A1";
  gContacts.Add(contact);
  struct Case {
    const char* key;
    const char* subject;
    const char* body;
    int16_t response, isSigned, valid, encrypted, ok, spam, read;
    const char* fromEmail;
    const char* icon;
    int32_t color;
    bool bold;
  } cases[] = {
      {"plain", "Hi", "", 0, 0, 0, 0, 0, 0, 0, "friend@example.org", "mail", 0, true},
      {"readrc", "Read: Plan", "", 0, 0, 0, 0, 0, 0, 1, "x@example.org", "information", gColorNavy, false},
      {"delrc", "Deleted: Plan", "", 0, 0, 0, 0, 0, 0, 1, "x@example.org", "error", gColorDarkRed, false},
      {"notread", "Not Read: Plan", "", 0, 0, 0, 0, 0, 0, 1, "x@example.org", "error", 0, false},
      {"bounce", "Read: Undeliverable", "", 0, 0, 0, 0, 0, 0, 1, "MAILER-DAEMON@example.org", "information",
       gColorDarkRed, false},
      {"fwdspam", "Hi", "", 2, 0, 0, 0, 0, 1, 1, "x@example.org", "spam", 0, false},
      {"rcspam", "Read: Hi", "", 0, 0, 0, 0, 0, 2, 1, "x@example.org", "information", gColorNavy, false},
      {"badsig", "Hi", "", 0, 1, 0, 0, 0, 0, 1, "x@example.org", "mail-error", 0, false},
      {"goodsig", "Hi", "", 0, 1, 1, 0, 0, 0, 1, "x@example.org", "signed", 0, false},
      {"replied", "Hi", "", 1, 1, 0, 1, 0, 0, 1, "x@example.org", "reply", 0, false},
      {"enc", "Hi", "", 0, 0, 0, 1, 1, 0, 1, "x@example.org", "encrypted", 0, false},
      {"pingok", "Hi", "Ping success", 0, 0, 0, 0, 0, 1, 1, "x@example.org", "information", 0, false},
      {"pingbad", "Hi", "ping FAILURE", 0, 0, 0, 0, 0, 0, 1, "x@example.org", "error", 0, false},
      {"virus", "Hi", "", 0, 0, 0, 0, 0, 2, 0, "x@example.org", "securityhigh", 0, true},
  };
  Select("R1");
  for (const auto& c : cases) {
    auto m = Mail(c.key, "A1", "R1", c.subject);
    m->SetMailBody(c.body);
    m->MailResponseType = c.response;
    m->MailSigned = c.isSigned;
    m->MailSignedValid = c.valid;
    m->MailEncrypted = c.encrypted;
    m->MailEncryptedOK = c.ok;
    m->MailSpamLevel = c.spam;
    m->MailRead = c.read;
    m->MailFromEmail = c.fromEmail;
    gMails.Add(m);
    const auto* row = w().messageList.rows.FindKey(m->MailFile);
    ASSERT_NE(row, nullptr) << c.key;
    EXPECT_EQ(row->SubItemIcons[2], c.icon) << c.key;
    EXPECT_EQ(row->ForeColor, c.color) << c.key;
    EXPECT_EQ(row->Bold, c.bold) << c.key;
    EXPECT_EQ(row->SubItemIcons[3], std::string(c.fromEmail) == "friend@example.org" ? "known" : "disabled") << c.key;
  }
}

TEST_F(ListTest, LetterRowStylesIconsAndRefresh) {
  w().mnuToolsSentChecked = true;
  auto noTo = Letter("noto", "A1", "A1", 2);
  noTo->LetterTo = "";
  noTo->LetterResult = 0;
  gLetters.Add(noTo);
  auto receipts = Letter("rcpt", "A1", "A1", 2);
  receipts->LetterResult = 1;
  for (int16_t status : {1, 0}) {
    auto r = std::make_shared<clsReceipt>();
    r->ReceiptEmail = "to@example.org";
    r->ReceiptStatus = status;
    receipts->LetterReceipts.Add(r);
  }
  gLetters.Add(receipts);
  Select("A1");
  struct Case {
    const char* key;
    const char* subjectIcon;
    const char* addressIcon;
    bool bold;
  } cases[] = {{"Letterdraft.xml", "draft", "known", true},
               {"Lettertmpl.xml", "template", "known", false},
               {"Letterqueued.xml", "mailbox", "known", true},
               {"Letternoto.xml", "caution", "", false},
               {"Letterrcpt.xml", "verified", "receipts-partial", false}};
  for (const auto& c : cases) {
    const auto* row = w().messageList.rows.FindKey(c.key);
    ASSERT_NE(row, nullptr) << c.key;
    EXPECT_EQ(row->SubItemIcons[2], c.subjectIcon) << c.key;
    EXPECT_EQ(row->SubItemIcons[3], c.addressIcon) << c.key;
    EXPECT_EQ(row->Bold, c.bold) << c.key;
    EXPECT_EQ(row->ForeColor, MessageList::kLetterColor) << c.key;
  }
  // The queued letter goes out and fails: the next tick makes it plain with "error"; the
  // template keeps its icon. Nothing happens while the ready flag is down.
  gLetters.mItems.Item("Letterqueued.xml")->LetterStatus = kLetterSent;
  gLetters.mItems.Item("Letterqueued.xml")->LetterResult = -1;
  gReady = 0;
  w().tmrOutboxDrawTimer();
  EXPECT_TRUE(w().messageList.rows.FindKey("Letterqueued.xml")->Bold);
  gReady = 1;
  w().tmrOutboxDrawTimer();
  EXPECT_FALSE(w().messageList.rows.FindKey("Letterqueued.xml")->Bold);
  EXPECT_EQ(w().messageList.rows.FindKey("Letterqueued.xml")->SubItemIcons[2], "error");
  // Receipts follow on plain rows too.
  {
    auto letter = gLetters.mItems.Item("Letterrcpt.xml");
    auto deleted = std::make_shared<clsReceipt>(*letter->LetterReceipts.Item(2));
    deleted->ReceiptStatus = -1;
    letter->LetterReceipts.Replace(2, deleted);
  }
  w().tmrOutboxDrawTimer();
  EXPECT_EQ(w().messageList.rows.FindKey("Letterrcpt.xml")->SubItemIcons[3], "receipts-deleted");
}

TEST_F(ListTest, HeaderClicksSortAndMarkHeaders) {
  auto& h = w().messageList.rows.ColumnHeaders;
  w().mnuToolsSentChecked = true;
  gMails.Add(Mail("b", "A1", "A1", "banana", 45100));
  gMails.Add(Mail("a", "A1", "A1", "Apple", 45050));
  auto flagged = Mail("z", "A1", "A1", "zebra", 44000);
  flagged->MailPriority = 1;
  gMails.Add(flagged);
  Select("A1");
  auto mails = [&] {
    V out;
    for (const auto& k : RowKeys())
      if (k.rfind("Mail", 0) == 0) out.push_back(k);
    return out;
  };
  auto icons = [&] {
    V out;
    for (const auto& c : h) out.push_back(c.Icon);
    return out;
  };
  // A fresh list sorts by date, newest first; drafts and templates stand at the top.
  EXPECT_EQ(mails(), (V{"Mailb.xml", "Maila.xml", "Mailroot.xml", "Mailz.xml"}));
  EXPECT_EQ(RowKeys()[0], "Letterdraft.xml");
  EXPECT_EQ(RowKeys()[1], "Lettertmpl.xml");

  w().messagePane()->ColumnClick(4);  // Subject
  EXPECT_EQ(mails(), (V{"Maila.xml", "Mailb.xml", "Mailroot.xml", "Mailz.xml"}));
  EXPECT_EQ(icons(), (V{"", "flagged", "paperclip", "sorted", "", "", ""}));
  w().messagePane()->ColumnClick(4);  // again: the same ascending order
  EXPECT_EQ(mails(), (V{"Maila.xml", "Mailb.xml", "Mailroot.xml", "Mailz.xml"}));

  w().messagePane()->ColumnClick(2);  // priority
  EXPECT_EQ(mails().front(), "Mailz.xml");
  EXPECT_EQ(icons(), (V{"", "sorted", "paperclip", "", "", "", ""}));
  EXPECT_EQ(w().messageList.SortColumn(), 1);

  w().messagePane()->ColumnClick(7);  // Time marks Date and Time
  EXPECT_EQ(icons(), (V{"", "flagged", "paperclip", "", "", "sorted", "sorted"}));
  EXPECT_EQ(h[5].Tag, "1");
  EXPECT_EQ(w().messageList.SortColumn(), 5);
  EXPECT_EQ(mails(), (V{"Mailb.xml", "Maila.xml", "Mailroot.xml", "Mailz.xml"}));

  // No mark at all: by date, no "sorted" icon.
  for (auto& c : h) c.Tag = "0";
  w().DoRedraw();
  EXPECT_EQ(icons(), (V{"", "flagged", "paperclip", "", "", "", ""}));
  EXPECT_EQ(w().messageList.SortColumn(), 5);
  // The hidden column stays hidden.
  h[0].Width = 500;
  w().tmrSentryTimer();
  EXPECT_EQ(h[0].Width, 0);
}

TEST_F(ListTest, DraftsAboveTemplatesBySubject) {
  gLetters.Add(Letter("d2", "A1", "A1", 0, 0, "zz draft"));
  gLetters.Add(Letter("t2", "A1", "A1", 0, 1, "aa template"));
  Select("D1");
  w().InboxColumnClick(4);
  EXPECT_EQ(RowKeys(), (V{"Letterdraft.xml", "Letterd2.xml", "Lettert2.xml", "Lettertmpl.xml"}));
}

// Subjects and names sort alphabetically for the user's language (LC_COLLATE): an umlaut
// is its letter with an accent in German and a letter after Z in Swedish; letter case and
// accents count only between otherwise equal words. Rows added later and rows of one date
// follow the same order; the group digit still leads.
TEST_F(ListTest, SubjectsAndNamesSortInTheUsersAlphabet) {
  struct Case {
    const char* locale;
    V subjects;  // the order of the five subjects below
    V later;     // after "Ärmel" and "apple" (older) arrive
  } cases[] = {
      {"de_DE.UTF-8",
       {"Änderung", "apple", "Banane", "Österreich", "zebra"},
       {"Änderung", "apple", "apple", "Ärmel", "Banane", "Österreich", "zebra"}},
      {"sv_SE.UTF-8",
       {"apple", "Banane", "zebra", "Änderung", "Österreich"},
       {"apple", "apple", "Banane", "zebra", "Änderung", "Ärmel", "Österreich"}},
  };
  const std::string before = std::setlocale(LC_COLLATE, nullptr);
  int ran = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    if (!std::setlocale(LC_COLLATE, c.locale)) {
      std::printf("locale %s is missing (scripts/setup-deps.sh makes it): not tested\n", c.locale);
      continue;
    }
    ++ran;
    gMails.Clear();
    gLetters.Clear();
    gContacts.Clear();
    // Newest first by date: zebra, Österreich, Banane, apple, Änderung. The senders are
    // named as their subjects, one through a contact.
    const char* words[] = {"Änderung", "apple", "Banane", "Österreich", "zebra"};
    for (int i = 0; i < 5; ++i) {
      auto m = Mail("m" + std::to_string(i), "A1", "A1", words[i], 45000 + i);
      m->SetMailName(i == 2 ? "someone" : words[i]);
      gMails.Add(m);
    }
    AddContact("c1", "A1", "Banane", "m2@example.org");
    gLetters.Add(Letter("draft", "A1", "A1", 0, 0, "Zucker"));
    w().mnuToolsSentChecked = true;
    Select("A1");
    auto column = [&](int32_t cell) {
      V out;
      for (int32_t i = 1; i <= w().messageList.rows.count(); ++i) {
        const auto* row = w().messageList.rows.Item(i);
        if (row->Tag == "Mail") out.push_back(row->ColumnText(cell));
      }
      return out;
    };
    w().messagePane()->ColumnClick(4);  // Subject
    EXPECT_EQ(column(4), c.subjects);
    EXPECT_EQ(RowKeys().front(), "Letterdraft.xml");  // drafts stay on top
    w().messagePane()->ColumnClick(5);                // Address
    EXPECT_EQ(column(5), c.subjects);
    w().messagePane()->ColumnClick(6);  // Date
    EXPECT_EQ(column(4), (V{"zebra", "Österreich", "Banane", "apple", "Änderung"}));

    // Two mails of one date stand in the subjects' order; rows that arrive take their places.
    w().messagePane()->ColumnClick(4);
    gMails.Add(Mail("late1", "A1", "A1", "Ärmel", 45010));
    gMails.Add(Mail("late2", "A1", "A1", "apple", 44000));
    EXPECT_EQ(column(4), c.later);
    w().messagePane()->ColumnClick(4);
    EXPECT_EQ(column(4), c.later);
    // The older "apple" after the newer at its subject.
    const int32_t first = w().messageList.rows.IndexOf("Mailm1.xml");
    EXPECT_LT(first, w().messageList.rows.IndexOf("Maillate2.xml"));
    gMails.Add(Mail("same", "A1", "A1", "Äpfel", 45010));
    w().messagePane()->ColumnClick(6);
    EXPECT_EQ(w().messageList.rows.IndexOf("Mailsame.xml") + 1, w().messageList.rows.IndexOf("Maillate1.xml"));

    // A contact renamed: the address order follows at the next click.
    w().messagePane()->ColumnClick(5);
    auto contact = gContacts.Item("c1");
    contact->SetContactName("Zimt");
    gContacts.Changed("c1");
    w().messagePane()->ColumnClick(5);
    // Names: Änderung, apple, late1, late2, Österreich, same, zebra, Zimt (Swedish: Zimt
    // after zebra, Änderung and Österreich last).
    EXPECT_EQ(RowKeys().back(), c.locale[0] == 'd' ? "Mailm2.xml" : "Mailm3.xml");
  }
  std::setlocale(LC_COLLATE, before.c_str());
  if (ran == 0) GTEST_SKIP() << "neither de_DE.UTF-8 nor sv_SE.UTF-8 is installed (scripts/setup-deps.sh makes them)";
}

// Mails received in one second stand in their subjects' order. The places of the subjects
// and names in the alphabetical order, once found, stay with the rows and across refills:
// later clicks and refills make no collation key, and a mail that arrives makes keys only
// for its own subject and the few held ones that find its place.
TEST_F(ListTest, AlphabeticalPlacesAreKeptAcrossClicksAndRefills) {
  const std::string before = std::setlocale(LC_COLLATE, nullptr);
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    if (!std::setlocale(LC_COLLATE, locale)) {
      std::printf("locale %s is missing (scripts/setup-deps.sh makes it): not tested\n", locale);
      continue;
    }
    gMails.Clear();
    gLetters.Clear();
    // 60 mails received in three seconds, 20 a second; 30 subjects, 10 names.
    const char* words[] = {"Änderung", "apple",  "Banane", "Österreich", "zebra",
                           "Ärmel",    "Zucker", "äpfel",  "Mango",      "birne"};
    for (int i = 0; i < 60; ++i) {
      auto m = Mail("m" + std::to_string(i), "A1", "A1", words[(i * 7) % 10] + std::string(" ") + std::to_string(i % 6),
                    45000 + (i / 20) / 86400.0);
      m->SetMailName(words[(i * 3) % 10]);
      gMails.Add(m);
    }
    Select("A1");
    // Every neighbour in order: newest second first, then the subject (by date); or the
    // subject, then newest first.
    auto ordered = [&](bool bySubject) {
      for (int32_t i = 2; i <= w().messageList.rows.count(); ++i) {
        const auto& a = *gMails.mItems.Item(w().messageList.rows.Item(i - 1)->Key);
        const auto& b = *gMails.mItems.Item(w().messageList.rows.Item(i)->Key);
        const int subjects = CollateTexts(a.MailSubject.str(), b.MailSubject.str());
        const double dates = b.MailDateReceived - a.MailDateReceived;
        if (bySubject ? (subjects > 0 || (subjects == 0 && dates > 1e-7))
                      : (dates > 1e-7 || (dates > -1e-7 && subjects > 0)))
          return false;
      }
      return true;
    };
    // The list's own clicks and refills (the panes' clicks and selections also let other
    // panes, which make keys of their own, do their work).
    MessageList& list = w().messageList;
    auto click = [&](int32_t column) {
      list.MoveSortMark(column);
      list.Resort();
    };
    auto refill = [&](const char* node) {
      w().folderTree.nodes.Select(w().folderTree.FindKey(node));
      list.Refill();
    };
    // The keys each step made (the order's check below makes keys of its own).
    auto made = [keys = CollationKeysMade()]() mutable {
      const uint64_t now = CollationKeysMade(), n = now - keys;
      keys = now;
      return n;
    };
    click(6);
    EXPECT_TRUE(ordered(false));
    made();
    for (int32_t column : {2, 3, 6, 2, 6}) click(column);
    EXPECT_EQ(made(), 0u) << "clicks made keys again";
    EXPECT_TRUE(ordered(false));
    made();
    refill("W1");
    refill("A1");
    click(4);
    EXPECT_EQ(made(), 0u) << "a refill made keys again";
    EXPECT_TRUE(ordered(true));
    // The names: made once, then kept across a refill.
    click(5);
    made();
    refill("A1");
    click(5);
    click(6);
    EXPECT_EQ(made(), 0u);
    // A mail of the newest second with a subject of its own.
    gMails.Add(Mail("late", "A1", "A1", "Apfelsine", 45000 + 2 / 86400.0));
    made();
    click(6);
    EXPECT_LE(made(), 8u);
    EXPECT_TRUE(ordered(false));
  }
  std::setlocale(LC_COLLATE, before.c_str());
}

// A list long enough to be read and sorted in parts on several cores orders as a short one:
// every column's click, over mails of a few hundred seconds (many share one), 150 senders
// and flags, checked neighbour by neighbour. Under German where it is installed.
TEST_F(ListTest, ALongListSortsAsAShortOne) {
  const std::string before = std::setlocale(LC_COLLATE, nullptr);
  if (!std::setlocale(LC_COLLATE, "de_DE.UTF-8")) std::setlocale(LC_COLLATE, "C");
  constexpr int kMails = 20000;
  AddWordMails(kMails, 37, 150, 400, [](clsMail& m, int i) {
    m.MailPriority = i % 3 == 0 ? 1 : 0;
    m.MailAttachments = i % 4 == 0 ? 1 : 0;
  });
  Select("A1");
  MessageList& list = w().messageList;
  ASSERT_EQ(list.rows.count(), kMails);
  // For each column, the order of two neighbours: negative when they are in order, 0 when
  // the next key decides, positive when out of order.
  auto mail = [&](int32_t position) -> const clsMail& { return *gMails.mItems.Item(list.rows.Item(position)->Key); };
  auto dates = [](const clsMail& a, const clsMail& b) {
    const double d = b.MailDateReceived - a.MailDateReceived;  // newest first
    return d > 1e-7 ? 1 : (d < -1e-7 ? -1 : 0);
  };
  auto subjects = [](const clsMail& a, const clsMail& b) {
    return CollateTexts(a.MailSubject.str(), b.MailSubject.str());
  };
  auto addresses = [](const clsMail& a, const clsMail& b) { return CollateTexts(a.GetFromText(), b.GetFromText()); };
  auto marks = [](bool a, bool b) { return a == b ? 0 : (a ? -1 : 1); };  // set marks first
  auto check = [&](int32_t column) {
    SCOPED_TRACE(column);
    list.MoveSortMark(column);
    list.Resort();
    int wrong = 0;
    for (int32_t i = 2; i <= list.rows.count() && wrong < 5; ++i) {
      const clsMail& a = mail(i - 1);
      const clsMail& b = mail(i);
      int order = 0;
      if (column == 2) order = marks(a.MailPriority == 1, b.MailPriority == 1);
      if (column == 3) order = marks(a.MailAttachments != 0, b.MailAttachments != 0);
      if (column == 4) {
        if (order == 0) order = subjects(a, b);
        if (order == 0) order = dates(a, b);
      } else {
        if (order == 0 && column == 5) order = addresses(a, b);
        if (order == 0) order = dates(a, b);
        if (order == 0) order = subjects(a, b);
      }
      if (order > 0) {
        ++wrong;
        ADD_FAILURE() << "rows " << i - 1 << " and " << i << ": " << a.MailSubject.str() << " / " << b.MailSubject.str()
                      << ", " << a.GetFromText() << " / " << b.GetFromText();
      }
    }
  };
  for (int32_t column : {6, 2, 3, 4, 5, 6, 4}) check(column);
  // Mails flagged, given attachments and dated anew after the texts were written: the next
  // clicks order them by what they hold now.
  for (int i = 1; i < kMails; i += 97) {
    auto m = gMails.mItems.Item("Mailm" + std::to_string(i) + ".xml");
    m->MailPriority = m->MailPriority == 1 ? 0 : 1;
    m->MailAttachments = m->MailAttachments != 0 ? 0 : 1;
    m->MailDateReceived = 45000 + (i % 7) / 86400.0;
  }
  for (int32_t column : {2, 3, 6, 5}) check(column);
  std::setlocale(LC_COLLATE, before.c_str());
}

// A refill in runs, the window served between them (as Open Backup fills the list over a
// large store), lists the same rows in the same order with the same selection as a refill
// in one go; a mail that arrives during a pause is listed once, as a whole refill after it
// lists it.
TEST_F(ListTest, ARefillInRunsListsAsARefillInOneGo) {
  AddWordMails(3000, 37, 150, 400);
  gLetters.Add(Letter("sentlate", "A1", "A1", 2));
  w().mnuToolsSentChecked = true;
  Select("A1");
  MessageList& list = w().messageList;
  for (int32_t column : {6, 4, 5}) {
    SCOPED_TRACE(column);
    list.MoveSortMark(column);
    list.Refill();
    const V whole = RowKeys();
    int pauses = 0;
    w().DoRedraw([&] {
      ++pauses;
      QCoreApplication::processEvents();
    });
    EXPECT_GT(pauses, 1);
    EXPECT_EQ(RowKeys(), whole);
    EXPECT_EQ(list.rows.SelectedCount(), 1);
    EXPECT_TRUE(list.rows.Item(1)->Selected);
    EXPECT_EQ(w().messagePane()->list()->model()->rowCount(), static_cast<int>(whole.size()));
    EXPECT_TRUE(w().messagePane()->list()->selectionModel()->isRowSelected(0, QModelIndex()));
    // Runs of 256 mails.
    pauses = 0;
    list.Refill([&] { ++pauses; }, std::chrono::milliseconds(0));
    EXPECT_GT(pauses, 5);
    EXPECT_EQ(RowKeys(), whole);
  }
  // In the first pause three mails in four leave (the collection packs its records) and one
  // comes.
  int pauses = 0;
  list.Refill(
      [&] {
        if (++pauses > 1) return;
        for (int i = 0; i < 3000; ++i)
          if (i % 4 != 0) gMails.Remove("Mailm" + std::to_string(i) + ".xml", 0);
        gMails.Add(Mail("late", "A1", "A1", "late", 45000.5));
      },
      std::chrono::milliseconds(0));
  const V served = RowKeys();
  list.Refill();
  EXPECT_EQ(served, RowKeys());
  EXPECT_EQ(served.size(), 752u);
}

// After the start's sort of a long list, the window finds the places of the rows' subjects
// and addresses while it idles: the first clicks on Subject and Address then make no
// collation key and order every row. A contact renamed after that reorders the next click.
TEST_F(ListTest, PlacesFoundWhileTheWindowIdlesServeTheFirstClicks) {
  const std::string before = std::setlocale(LC_COLLATE, nullptr);
  if (!std::setlocale(LC_COLLATE, "de_DE.UTF-8")) std::setlocale(LC_COLLATE, "C");
  constexpr int kMails = 6000;
  AddWordMails(kMails, 701, 300, kMails);
  auto contact = std::make_shared<clsContact>();
  contact->SetContactKey("C1");
  contact->ContactAccountKey = "A1";
  contact->SetContactEmail("s7@example.org");
  contact->SetContactName("Aal");
  contact->ContactFolder = "A1";
  gContacts.Add(contact);
  Select("A1");
  MessageList& list = w().messageList;
  ASSERT_EQ(list.rows.count(), kMails);
  EXPECT_TRUE(w().PlacingRowsAhead());
  ASSERT_TRUE(ServeUntil([&] { return !w().PlacingRowsAhead(); }));
  auto ordered = [&](int32_t column) {
    for (int32_t i = 2; i <= list.rows.count(); ++i) {
      const clsMail& a = *gMails.mItems.Item(list.rows.Item(i - 1)->Key);
      const clsMail& b = *gMails.mItems.Item(list.rows.Item(i)->Key);
      const int order = column == 4 ? CollateTexts(a.MailSubject.str(), b.MailSubject.str())
                                    : CollateTexts(a.GetFromText(), b.GetFromText());
      if (order > 0 || (order == 0 && a.MailDateReceived < b.MailDateReceived - 1e-7)) {
        ADD_FAILURE() << "column " << column << ", rows " << i - 1 << " and " << i;
        return false;
      }
    }
    return true;
  };
  // (The checks of the order make keys of their own.)
  for (int32_t column : {4, 5}) {
    const uint64_t keys = CollationKeysMade();
    w().messagePane()->ColumnClick(column);
    EXPECT_EQ(CollationKeysMade(), keys) << "the first click on column " << column << " made keys";
    EXPECT_TRUE(ordered(column));
  }
  auto sender = [&](int32_t position) {
    return gMails.mItems.Item(list.rows.Item(position)->Key)->MailFromEmail.str();
  };
  EXPECT_EQ(sender(1), "s7@example.org");
  contact->SetContactName("Zz");
  gContacts.Changed("C1");
  w().messagePane()->ColumnClick(5);
  EXPECT_TRUE(ordered(5));
  EXPECT_EQ(sender(list.rows.count()), "s7@example.org");
  std::setlocale(LC_COLLATE, before.c_str());
}

// Subjects that arrive one by one into one gap of the subjects' places, each followed by a
// click on Subject, until the places are numbered again: every click orders every row.
TEST_F(ListTest, SubjectsArrivingIntoOneGapSortAsTheyCollate) {
  gMails.Clear();
  gLetters.Clear();
  for (int i = 0; i < 50; ++i)
    gMails.Add(
        Mail("m" + std::to_string(i), "A1", "A1", std::string(1, static_cast<char>('a' + i % 26)) + "x", 45000 + i));
  Select("A1");
  MessageList& list = w().messageList;
  std::string subject = "m";
  for (int k = 0; k < 60; ++k) {  // a subject sorts by its first 64 characters
    subject += "a";               // after the one before it, before "mx"
    gMails.Add(Mail("n" + std::to_string(k), "A1", "A1", subject, 45100 + k));
    list.MoveSortMark(4);
    list.Resort();
    for (int32_t i = 2; i <= list.rows.count(); ++i) {
      const auto& a = gMails.mItems.Item(list.rows.Item(i - 1)->Key)->MailSubject.str();
      const auto& b = gMails.mItems.Item(list.rows.Item(i)->Key)->MailSubject.str();
      ASSERT_LE(CollateTexts(a, b), 0) << "after " << k + 1 << " arrivals: " << a << " / " << b;
    }
  }
}

// The subjects placed at the start, off the window's thread, give the order a click would
// give: mails that arrive and a subject that changes while they are placed sort by their
// own texts, a sort that comes before they are done waits for them, and a later click
// makes no key. Under the C locale and German.
TEST_F(ListTest, SubjectsPlacedAheadSortAsAClickPlacesThem) {
  const std::string before = std::setlocale(LC_COLLATE, nullptr);
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    if (!std::setlocale(LC_COLLATE, locale)) {
      std::printf("locale %s is missing (scripts/setup-deps.sh makes it): not tested\n", locale);
      continue;
    }
    // German: over the books the C locale left, which start afresh.
    gMails.Clear();
    gLetters.Clear();
    const char* words[] = {"Änderung", "apple", "Banane", "Österreich", "zebra", "Ärmel", "Zucker", "äpfel"};
    for (int i = 0; i < 200; ++i)
      gMails.Add(Mail("m" + std::to_string(i), "A1", "A1", words[i % 8] + std::string(" ") + std::to_string(i % 13),
                      45000 + i));
    gLetters.Add(Letter("draft", "A1", "A1", 0, 0, "Zimt"));
    w().mnuToolsSentChecked = true;
    MessageList& list = w().messageList;
    list.PlaceSubjectsAhead(0);
    EXPECT_TRUE(list.PlacingSubjectsAhead());
    // While they are placed: a mail arrives, another's subject changes.
    gMails.Add(Mail("late", "A1", "A1", "Apfelsine", 45500));
    gMails.mItems.Item("Mailm7.xml")->MailSubject = "Birne";
    Select("A1");
    list.MoveSortMark(4);
    list.Resort();
    EXPECT_FALSE(list.PlacingSubjectsAhead());
    std::vector<std::string> subjects;
    for (int32_t i = 1; i <= list.rows.count(); ++i) {
      const auto& key = list.rows.Item(i)->Key;
      if (auto m = gMails.mItems.Item(key)) subjects.push_back(m->MailSubject.str());
    }
    ASSERT_EQ(subjects.size(), 201u);
    for (std::size_t i = 1; i < subjects.size(); ++i)
      EXPECT_LE(CollateTexts(subjects[i - 1], subjects[i]), 0) << subjects[i - 1] << " / " << subjects[i];
    EXPECT_EQ(list.rows.Item(1)->Key, "Letterdraft.xml");
    const uint64_t keys = CollationKeysMade();
    list.MoveSortMark(6);
    list.Resort();
    list.MoveSortMark(4);
    list.Resort();
    EXPECT_EQ(CollationKeysMade(), keys);
  }
  std::setlocale(LC_COLLATE, before.c_str());
}

// The sort of the rows' heads gives the order of a plain sort, equal heads keeping their
// rows' order: heads that differ in a few runs of bits (packed into one number), in over 64
// bits (sorted whole), all alike, and lists too short for the radix sort.
TEST(SortHeadsTest, OrdersAsAPlainSortKeepingEqualHeadsInOrder) {
  std::mt19937_64 random(7);
  struct Case {
    const char* what;
    std::size_t count;
    uint64_t mask0, mask1;  // the bits that vary
  };
  const Case cases[] = {
      {"a few runs", 20000, 0x0000'00FF'0300'0000ull, 0x01FF'0000'0000'0000ull},
      {"over 64 bits", 20000, 0x00FF'FFFF'FFFF'FFFFull, 0xFFFF'FFFF'FFFF'0000ull},
      {"one bit", 5000, 0, 0x0000'0000'0001'0000ull},
      {"all alike", 3000, 0, 0},
      {"short", 100, 0xFFFF'FFFF'FFFF'FFFFull, 0xFFFF'FFFF'FFFF'FFFFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<list_rows::SortHead> heads(c.count);
    for (std::size_t i = 0; i < c.count; ++i) {
      // Few values a field, so that many heads are equal.
      const uint64_t pick = random() % 97;
      heads[i] = {0x0200'0000'0000'0000ull | ((pick * 0x9E37'79B9'7F4A'7C15ull) & c.mask0),
                  (((pick * 31 + random() % 3) * 0xC2B2'AE3D'27D4'EB4Full) & c.mask1), static_cast<uint32_t>(i)};
    }
    std::vector<list_rows::SortHead> expected = heads;
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      return a.head0 != b.head0 ? a.head0 < b.head0 : a.head1 < b.head1;
    });
    list_rows::SortHeads(heads);
    ASSERT_EQ(heads.size(), expected.size());
    for (std::size_t j = 0; j < heads.size(); ++j) ASSERT_EQ(heads[j].row, expected[j].row) << "at " << j;
  }
}

// Work cut into parts on helper threads: every index is worked on once, and all of it is
// done when the call returns, call after call.
TEST(InPartsTest, EveryIndexOnceAndAllDoneOnReturn) {
  std::vector<uint8_t> seen(50000);
  for (int round = 0; round < 200; ++round) {
    std::fill(seen.begin(), seen.end(), 0);
    const std::size_t parts = list_rows::InParts(
        seen.size(), false,
        [&](std::size_t, std::size_t from, std::size_t to) {
          for (std::size_t i = from; i < to; ++i) ++seen[i];
        },
        1000);
    ASSERT_GE(parts, 1u);
    ASSERT_EQ(static_cast<std::size_t>(std::count(seen.begin(), seen.end(), 1)), seen.size()) << "round " << round;
  }
}

// The book's places order as their texts collate: texts of equal keys share a place; texts
// added one at a time into one gap until the book must number them all again; a batch
// larger than its searches pay for; and a change of locale.
TEST(CollationBookTest, PlacesOrderAsTheTextsCollate) {
  const std::string before = std::setlocale(LC_COLLATE, nullptr);
  list_rows::CollationBook book;
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    if (!std::setlocale(LC_COLLATE, locale)) continue;
    // A text is read up to a zero byte in it: "apple\0z" collates as "apple".
    std::vector<std::string> texts = {
        "zebra", "Änderung", "apple", "Apple", "apple", "Österreich", std::string("apple\0z", 7)};
    auto check = [&](const std::vector<std::string>& batch) {
      std::vector<std::string_view> views(batch.begin(), batch.end());
      (void)book.Places(views);
      std::vector<std::string_view> all(texts.begin(), texts.end());
      const std::vector<uint32_t> places = book.Places(all);
      std::vector<std::string> keys;
      for (const auto& t : texts) keys.push_back(CollationKey(t));
      for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = 0; j < texts.size(); ++j)
          ASSERT_EQ(places[i] < places[j], keys[i] < keys[j]) << i << " " << j << " of " << texts.size();
    };
    check(texts);
    const uint64_t generation = book.Generation();
    for (int k = 1; k <= 40; ++k) {
      texts.push_back("b" + std::string(static_cast<std::size_t>(k), 'b'));
      check({texts.back()});
    }
    EXPECT_NE(book.Generation(), generation);
    std::vector<std::string> equal = {std::string("zebra\0a", 7), std::string("zebra\0b", 7), "Zebra"};
    texts.insert(texts.end(), equal.begin(), equal.end());
    check(equal);
    std::vector<std::string> many;
    for (int k = 0; k < 200; ++k) many.push_back("m" + std::to_string(k * 37 % 200) + (k % 2 ? "ä" : "a"));
    texts.insert(texts.end(), many.begin(), many.end());
    check(many);
  }
  std::setlocale(LC_COLLATE, before.c_str());
}

// A book's first places are its first numbering: no place was given before, so its
// generation stays (the list then finds no place to look up again). A book made ahead
// places as the book itself would, once taken in; made over a book that held places, it
// changes the generation; cleared, it is dropped.
TEST(CollationBookTest, BooksMadeAheadPlaceAsTheBookItself) {
  const std::string before = std::setlocale(LC_COLLATE, nullptr);
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    if (!std::setlocale(LC_COLLATE, locale)) continue;
    std::vector<std::string> texts;
    for (int k = 0; k < 500; ++k)
      texts.push_back((k % 3 ? "\xC3\x84rmel " : "apfel ") + std::to_string(k * 7 % 500 / 2));
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    list_rows::CollationBook direct;
    const uint64_t first = direct.Generation();
    const std::vector<uint32_t> want = direct.Places(views);
    EXPECT_EQ(direct.Generation(), first);

    list_rows::CollationBook ahead;
    {
      // The views need not outlive the call.
      std::vector<std::string> copies = texts;
      ahead.PlaceAhead(std::vector<std::string_view>(copies.begin(), copies.end()));
    }
    EXPECT_TRUE(ahead.PlacingAhead());
    auto made = [&ahead] {
      const auto until = std::chrono::steady_clock::now() + kHangLimit;
      while (!ahead.PlacedAhead() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return ahead.PlacedAhead();
    };
    ASSERT_TRUE(made());
    const uint64_t generation = ahead.Generation();
    uint64_t keys = CollationKeysMade();
    const std::vector<uint32_t> got = ahead.Places(views);
    EXPECT_EQ(CollationKeysMade(), keys);  // made ahead: none made here
    EXPECT_FALSE(ahead.PlacingAhead());
    EXPECT_EQ(ahead.Generation(), generation);
    for (std::size_t i = 0; i < texts.size(); ++i)
      for (std::size_t j = 0; j < texts.size(); ++j)
        ASSERT_EQ(got[i] < got[j], want[i] < want[j]) << texts[i] << " / " << texts[j];

    // Over the places it gave, with the texts it held: a new numbering once taken in.
    ahead.PlaceAhead({"zebra", "Banane"});
    ASSERT_TRUE(made());
    keys = CollationKeysMade();
    const std::vector<uint32_t> again = ahead.Places(views);
    EXPECT_EQ(CollationKeysMade(), keys);
    EXPECT_NE(ahead.Generation(), generation);
    EXPECT_EQ(ahead.size(), direct.size() + 2);
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) ASSERT_EQ(again[i] < again[i + 1], got[i] < got[i + 1]);
    const uint64_t held = ahead.Generation();
    ahead.PlaceAhead({"Zimt"});
    ahead.Clear();
    EXPECT_FALSE(ahead.PlacingAhead());
    EXPECT_EQ(ahead.size(), 0u);
    EXPECT_NE(ahead.Generation(), held);
  }
  std::setlocale(LC_COLLATE, before.c_str());
}

// Helper threads held as they start (as a busy machine may leave them unrun): the work in
// parts is done by the caller alone, and a book made ahead by its owner, without waiting
// for them; once let go, they find nothing left and touch nothing.
std::atomic<bool> helpersHeld{false};
std::atomic<int> helpersWaiting{0};
void HoldHelper() {
  helpersWaiting.fetch_add(1);
  while (helpersHeld.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  helpersWaiting.fetch_sub(1);
}

TEST(HelpersHeldTest, TheCallerDoesTheWorkOfHelpersThatHaveNotStarted) {
  helpersHeld = true;
  list_rows::SetHelperStartHook(&HoldHelper);
  // Work in parts: every index once, by this thread alone, however many helpers it asked for.
  std::vector<uint8_t> seen(100000);
  std::atomic<bool> returned{false}, touchedAfter{false};
  std::atomic<int> others{0};
  const std::thread::id caller = std::this_thread::get_id();
  const std::function<void(std::size_t, std::size_t, std::size_t)> part = [&](std::size_t, std::size_t from,
                                                                              std::size_t to) {
    if (returned) touchedAfter = true;
    if (std::this_thread::get_id() != caller) ++others;
    for (std::size_t i = from; i < to; ++i) ++seen[i];
  };
  for (int round = 0; round < 20; ++round) {
    std::fill(seen.begin(), seen.end(), 0);
    (void)list_rows::InParts(seen.size(), false, part, 1000);
    ASSERT_EQ(static_cast<std::size_t>(std::count(seen.begin(), seen.end(), 1)), seen.size()) << "round " << round;
  }
  EXPECT_EQ(others, 0);
  // A book made ahead whose thread has not started is made by its owner.
  std::vector<std::string> texts;
  for (int k = 0; k < 5000; ++k) texts.push_back("Subject " + std::to_string(k * 7919 % 5000));
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  list_rows::CollationBook book;
  book.PlaceAhead(views);
  EXPECT_TRUE(book.PlacingAhead());
  const std::vector<uint32_t> places = book.Places(views);
  EXPECT_FALSE(book.PlacingAhead());
  ASSERT_EQ(places.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); i += 97)
    for (std::size_t j = 0; j < texts.size(); j += 101)
      ASSERT_EQ(places[i] < places[j], CollateTexts(texts[i], texts[j]) < 0) << texts[i] << " / " << texts[j];
  // Let go, the helpers end without touching the work.
  returned = true;
  helpersHeld = false;
  const auto until = std::chrono::steady_clock::now() + kHangLimit;
  while (helpersWaiting.load() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  list_rows::SetHelperStartHook(nullptr);
  EXPECT_FALSE(touchedAfter);
  EXPECT_EQ(book.Places({"Subject 1"}).size(), 1u);
}

// The thread of a book made ahead held at a step of making it, once started (as a busy
// machine may keep it from running): its owner, asked for places, makes the rest itself
// without waiting for it, and places as a book made on the spot; let go, the thread makes
// nothing more.
std::atomic<int> holdBookAt{-1};
std::atomic<bool> bookHeld{false}, bookLetGo{false};
void HoldBook(int step) {
  if (step != holdBookAt.load()) return;
  bookHeld = true;
  while (!bookLetGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(HelpersHeldTest, TheOwnerOfABookMadeAheadDoesNotWaitForItsThread) {
  const std::string before = std::setlocale(LC_COLLATE, nullptr);
  if (!std::setlocale(LC_COLLATE, "de_DE.UTF-8")) std::setlocale(LC_COLLATE, "C");
  // Long enough for the keys to be made in parts on helpers; a text in four comes again.
  std::vector<std::string> texts;
  for (int k = 0; k < 40000; ++k)
    texts.push_back((k % 2 ? "Bericht " : "\xC3\x84nderung ") + std::to_string(k * 7919 % 30000));
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  list_rows::CollationBook direct;
  const std::vector<uint32_t> want = direct.Places(views);
  list_rows::SetBookStepHook(&HoldBook);
  for (int step : {0, 1, 2}) {  // before its texts once each, before their keys, before their order
    SCOPED_TRACE(step);
    holdBookAt = step;
    bookHeld = false;
    bookLetGo = false;
    list_rows::CollationBook book;
    book.PlaceAhead(views);
    const auto until = std::chrono::steady_clock::now() + kHangLimit;
    while (!bookHeld && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(bookHeld);
    std::vector<uint32_t> got;
    std::atomic<bool> placed{false};
    std::thread owner([&] {
      got = book.Places(views);
      placed = true;
    });
    const auto bound = std::chrono::steady_clock::now() + kHangLimit;
    while (!placed && std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool inTime = placed;
    const uint64_t keys = CollationKeysMade();
    bookLetGo = true;  // the owner waiting for it, if it does, ends now
    owner.join();
    EXPECT_TRUE(inTime) << "the owner waited for the held thread";
    EXPECT_EQ(got, want);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (inTime) {
      EXPECT_EQ(CollationKeysMade(), keys);
    }
    EXPECT_EQ(book.Places(views), want);
  }
  list_rows::SetBookStepHook(nullptr);
  std::setlocale(LC_COLLATE, before.c_str());
}

TEST_F(ListTest, Headings) {
  struct Case {
    const char* node;
    bool inbox, sent;
    const char* text;
  } cases[] = {{"A1", true, false, "Home Inbox"},  {"A1", true, true, "Home Mailbox"},
               {"A1", false, true, "Home Outbox"}, {"A1", false, false, "Home Inbox"},
               {"W1", true, true, "Work Mailbox"}, {"S1", true, false, "Home Sent"},
               {"D1", false, true, "Home Drafts"}, {"T1", true, true, "Home Trash"}};
  for (const auto& c : cases) {
    w().mnuToolsInboxChecked = c.inbox;
    w().mnuToolsSentChecked = c.sent;
    Select(c.node);
    w().tmrHeadingsTimer();
    EXPECT_EQ(w().messagePane()->caption()->Caption().toStdString(), c.text) << c.node;
    EXPECT_EQ(w().lblMain()->text().toStdString(), std::string(" ") + c.text) << c.node;
  }
  // While a long command runs the headings keep their texts.
  gReady = 0;
  Select("A2");
  w().tmrHeadingsTimer();
  EXPECT_EQ(w().messagePane()->caption()->Caption().toStdString(), "Home Trash");
  EXPECT_EQ(vt::DateLabelText("04 December 2026"), "4 December 2026 ") << "a leading zero goes";
  EXPECT_EQ(vt::DateLabelText(""), "");
}

// The date at the end of the heading bar is the day's long date in the form of the user's
// regional settings, as the short dates of the lists are.
TEST_F(ListTest, TheHeadingDateFollowsTheRegionalSettings) {
  const QLocale before;
  gReady = 1;
  SetFixedNow(MakeDate(2026, 12, 17, 12));
  const struct {
    const char* locale;
    const char* label;
  } cases[] = {{"en_US", "Thursday, December 17, 2026 "},
               {"de_DE", "Donnerstag, 17. Dezember 2026 "},
               {"sv_SE", "torsdag 17 december 2026 "}};
  for (const auto& c : cases) {
    QLocale::setDefault(QLocale(c.locale));
    w().lblTime()->clear();
    w().tmrHeadingsTimer();
    EXPECT_EQ(w().lblTime()->text().toStdString(), c.label) << c.locale;
  }
  QLocale::setDefault(before);
  SetFixedNow(0);
}

}  // namespace
}  // namespace vt::test

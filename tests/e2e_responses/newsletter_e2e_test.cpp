// A newsletter of 2 MB whose page shows four pictures some eight thousand times is written as
// Bob's letter (its four pictures once each) and goes to Alice through the real transfer
// program and the loopback servers, where the intake saves the four pictures once each. Alice
// answers it with Reply and with Forward from the main window and sends both; each reaches Bob
// with no more parts than pictures, every picture of its page naming one of them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>

#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/document.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "pipeline/control.h"
#include "pipeline/handoff.h"
#include "pipeline/intake.h"
#include "platform/mail/mail_message.h"
#include "platform/mail/part_references.h"
#include "platform/widgets/picture_button.h"
#include "records/globals.h"
#include "records/store_file.h"
#include "tests/support/client_in_process.h"
#include "tests/support/end_to_end.h"
#include "ui/composer/frm_letter.h"
#include "ui/composer/responses.h"
#include "ui/frame/frm_main.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class NewsletterEndToEnd : public EndToEndTest {};

// How many picture references the page holds (its "<img" tags, any case).
std::size_t Pictures(std::string_view html) {
  std::size_t n = 0;
  for (std::size_t p = FindNoCase(html, "<img"); p != std::string_view::npos; p = FindNoCase(html, "<img", p + 1)) ++n;
  return n;
}

TEST_F(NewsletterEndToEnd, ALargeNewsletterCarriesEachPictureOnceAndIsAnsweredAndForwarded) {
  WriteAccounts({Mailbox("10001x", "alice"), Mailbox("10002x", "bob")}, 5000);

  ClientInProcess client;
  ASSERT_TRUE(client.Start({.sending = true, .layout = false}));
  ui::frmMain* window = &client.window();
  ASSERT_EQ(gAccounts.count(), 2);

  // Bob's newsletter: four pictures of his attachment store, each shown many times.
  std::vector<std::string> pictures;
  for (int k = 0; k < 4; ++k) {
    pictures.push_back(gDataPath + "Attachments/Picture" + std::to_string(k) + ".png");
    QImage picture(8 + k, 8, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(60 * k, 200, 200));
    ASSERT_TRUE(picture.save(QString::fromStdString(pictures.back()), "PNG"));
  }
  std::string page = "<HTML><HEAD></HEAD><BODY>\r\n";
  for (int i = 0; page.size() < (2u << 20); ++i) {
    page += "<p><IMG src=\"" + pictures[static_cast<std::size_t>(i % 4)] + "\" width=\"16\"> Item " +
            std::to_string(i) + ": the week's news, <a href=\"https://news.example.test/" + std::to_string(i) +
            "\">read more</a>; prices and offers inside, and a line about the weather.</p>\r\n";
  }
  page += "</BODY></HTML>\r\n";
  const std::size_t shown = Pictures(page);
  ASSERT_GT(shown, 2000u);

  auto l = std::make_shared<clsLetter>();
  l->LetterFile = "Letter10003x.xml";
  l->LetterStatus = kLetterQueued;
  l->LetterAccount = "10002x";
  l->LetterFolder = "10002x";
  l->LetterSubject = "The week's news";
  l->LetterTo = Addr("alice");
  l->LetterBodyText = "The week's news.\r\n";
  l->LetterBodyHTML = page;
  l->LetterDate = Now();
  ASSERT_TRUE(l->SaveFileXML());
  ASSERT_TRUE(gLetters.Add(l));
  {
    MailMessage written;
    ASSERT_EQ(written.ReadXmlFile(gDataPath + l->LetterFile), 1);
    EXPECT_EQ(written.RelatedCount(), 4);
  }

  auto poll = [&](const std::string& key) {
    if (!fs::exists(gDataPath + "Temp/poll.dat")) ServerRequestPoll(key);
  };
  ASSERT_TRUE(ServeUntil(
      [&] {
        return servers_.Count("alice") == 1 || gLetters.mItems.Item("Letter10003x.xml")->LetterStatus == kLetterSent;
      },
      kHangLimit, [&] { poll("10002x"); }))
      << "Bob's newsletter was not sent; send log: " << modTools::ReadFile(gDataPath + "Temp/LogSend10002x.dat");
  // Every poll fetches each mailbox that is polled on its own too: from now on Bob's is left
  // on the server, where the answers are read.
  gAccounts.Item("10002x")->AccountPoll = 0;
  window->folderTree.nodes.Select(window->folderTree.nodes.FindKey("10001x"));
  window->DoRedraw();
  ASSERT_TRUE(ServeUntil([&] { return window->messageList.rows.count() == 1; }, kHangLimit, [&] { poll("10001x"); }))
      << "the newsletter did not arrive at Alice";

  // It came with its four pictures, each saved once for Alice.
  ASSERT_EQ(gMails.count(), 1);
  EXPECT_EQ(gMails.Item(1)->MailPictures.count(), 4);

  // Alice replies to it and forwards it to Bob from the main window; each letter is sent.
  auto answer = [&](const char* what, const std::function<void()>& command) {
    SCOPED_TRACE(what);
    window->messageList.rows.SelectOnly(1);
    command();
    ASSERT_TRUE(ServeUntil([] { return ui::LetterWindows().size() == 1; }, kHangLimit)) << "no letter window";
    ui::frmLetter* letter = ui::LetterWindows()[0];
    if (letter->txtTo()->toPlainText().isEmpty()) letter->txtTo()->setPlainText(QString::fromStdString(Addr("bob")));
    letter->button("JBSend")->click();
    ASSERT_TRUE(ServeUntil([] { return ui::LetterWindows().empty(); }, kHangLimit)) << "the letter was not sent";
  };
  answer("Reply", [] { ui::OutboxReply(); });
  answer("Forward", [] { ui::OutboxForward(); });

  auto letters = [] {
    std::string out;
    for (int32_t i = 1; i <= gLetters.count(); ++i) {
      auto l = gLetters.Item(i);
      out += "\n  " + l->LetterFile + " [" + l->LetterSubject + "] to " + l->LetterTo + ", status " +
             std::to_string(l->LetterStatus);
    }
    return out;
  };
  ASSERT_TRUE(ServeUntil([&] { return servers_.Count("bob") >= 2; }, kHangLimit, [&] { poll("10001x"); }))
      << servers_.Count("bob") << " reached Bob; the letters:" << letters()
      << "\nsend log: " << modTools::ReadFile(gDataPath + "Temp/LogSend10001x.dat");
  std::set<std::string> subjects;
  for (const std::string& file : servers_.Files("bob")) {
    const std::string raw = MailServers::Read(file);
    auto m = MailMessage::FromMime(raw);
    ASSERT_TRUE(m);
    SCOPED_TRACE(m->SubjectText());
    subjects.insert(m->SubjectText());
    const std::string html = m->HtmlBodyText();
    // No more parts than pictures, and every picture of the page names one of them.
    EXPECT_LE(m->RelatedCount(), 4) << raw.size() << " bytes, page " << html.size();
    std::size_t named = 0;
    for (int32_t i = 0; i < m->RelatedCount(); ++i) {
      const std::size_t refs = ContentIdReferences(html, m->RelatedContentIdAt(i)).size();
      EXPECT_GT(refs, 0u) << "picture " << i;
      named += refs;
    }
    EXPECT_EQ(named, Pictures(html));
    // The letter is about the size of the page with the pictures once, not once a reference.
    EXPECT_LT(raw.size(), 2 * page.size());
  }
  EXPECT_EQ(subjects, (std::set<std::string>{"Re: The week's news", "Fw: The week's news"}));

  client.Exit();
  client.Close();
}

}  // namespace
}  // namespace vt::test

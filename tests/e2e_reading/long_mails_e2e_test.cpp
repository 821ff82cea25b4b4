// Mails of one very long line (plain text, a <pre> line) and a page of 99,900 distinct tag
// names come the whole road (the loopback Dovecot, the real transfer program, the client's
// intake): a click on their folder lists them and a click on each row shows it in the
// preview, in paragraphs the text layout takes in short steps, its text as written. The
// long line held the window's thread in the text layout for minutes at every click.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <chrono>
#include <string>

#include "base/globals.h"
#include "pipeline/intake.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/long_lines.h"
#include "records/globals.h"
#include "tests/support/client_in_process.h"
#include "tests/support/end_to_end.h"
#include "tests/support/long_mails.h"
#include "tests/support/time_limits.h"
#include "ui/frame/frm_main.h"
#include "ui/preview/preview_pane.h"

namespace vt::test {
namespace {

using namespace std::chrono_literals;

class LongMailsEndToEnd : public EndToEndTest {};

TEST_F(LongMailsEndToEnd, LongLinesAndManyTagNamesShowInThePreview) {
  auto a = Mailbox("10001x", "alice");
  a->AccountName = "Alice";
  EndToEndTest::WriteAccounts({a}, 5000);
  ClientInProcess client;
  ASSERT_TRUE(client.Start({}));
  ui::frmMain* window = &client.window();
  ASSERT_EQ(gReady, 1);
  struct Mail {
    std::string subject, message;
    QString shown;  // what the preview's text holds, as written
  };
  const Mail mails[] = {
      {"One long line", LongLineMail(2u << 20), QString(2 << 20, 'A')},
      {"One long pre line", PreLineMail(3u << 20), QString(3 << 20, 'A')},
      {"Many tag names", ManyTagNamesMail(99900), QString(99900, 'x')},
  };
  for (const Mail& m : mails) servers_.Put("alice", m.message);
  // The transfer program polls every 5 seconds; a busy machine and the sanitizer build get more.
  ASSERT_TRUE(ServeUntil([] { return gMails.count() == 3; }, kHangLimit)) << "the mails were not taken in";
  ASSERT_NE(client.ShowFolder("10001x"), -1);
  ASSERT_EQ(window->messageList.rows.count(), 3);
  ui::PreviewPane* preview = window->previewPane();
  for (int32_t i = 1; i <= 3; ++i) {
    const controls::ListItem* row = window->messageList.rows.Item(i);
    const std::string subject = row->ColumnText(4), key = row->Key;
    SCOPED_TRACE(subject);
    const Mail* mail = nullptr;
    for (const Mail& m : mails)
      if (m.subject == subject) mail = &m;
    ASSERT_NE(mail, nullptr);
    window->messageList.rows.SelectOnly(i);
    ASSERT_TRUE(ServeUntil([&] { return window->preview.key == key && !preview->WebBrowser1()->LoadingAway(); },
                           vt::test::kHangLimit));
    const QTextDocument* doc = preview->WebBrowser1()->document();
    int longest = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) longest = std::max(longest, b.length() - 1);
    EXPECT_LE(longest, widgets::kLongestParagraph + 1);
    EXPECT_TRUE(widgets::WrittenPlainText(*doc).contains(mail->shown)) << doc->toPlainText().left(200).toStdString();
  }
  client.Exit();
  EXPECT_TRUE(ShutdownDone());
  client.Close();
}

}  // namespace
}  // namespace vt::test

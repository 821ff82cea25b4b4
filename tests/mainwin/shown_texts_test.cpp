// Subjects and names that came with mail show in the real window as they read: a mark that
// steers the direction of text (a right-to-left override makes "H" U+202E "gnp.exe" show as
// "Hexe.png") is left out of the message list's cells and the preview's heading, while the
// stored records keep the text as received.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLabel>

#include "platform/mail/mail_bundle.h"
#include "platform/widgets/list_view.h"
#include "tests/mainwin/window_fixture.h"
#include "ui/messagelist/message_pane.h"
#include "ui/preview/preview_pane.h"

namespace vt::test {
namespace {

TEST_F(WindowTest, DirectionMarksAreLeftOutOfShownSubjectsAndNames) {
  MakeDataFolder("Temp");
  const std::string subject = "H\u202Egnp.exe", name = "\u2067Eve\u2069 \u200FAdmin\u202C";
  auto mail = Mail("bidi", "A1", "W1");
  auto letter = Letter("bidi", "A1", "S1", kLetterSent, 0, "Re: \u202Bsummary\u202C\u061C");
  letter->LetterTo = "x\u202E@example.org";
  struct Case {
    const char* folder;
    std::string key;  // also the message file the preview reads
    const char* shownSubject;
    const char* shownName;
  };
  const std::vector<Case> cases = {
      {"W1", mail->MailFile, "Hgnp.exe", "Eve Admin"},
      {"S1", letter->LetterFile, "Re: summary", "x@example.org"},
  };
  // The mail's record takes its subject and sender from its message file, as at intake.
  for (const Case& c : cases) {
    MailMessage m;
    m.SetSubjectText(subject);
    m.SetFromDisplayName(name);
    m.SetFromEmailAddress("eve@example.org");
    m.SetBodyText("body");
    MailBundle b;
    b.AddMessage(m);
    ASSERT_EQ(b.WriteXmlFile(gDataPath + c.key), 1);
  }
  gMails.Add(mail);
  gLetters.Add(letter);

  ui::PreviewPane& pane = *w().previewPane();
  pane.tmrPreview().stop();
  QAbstractItemModel* list = w().messagePane()->list()->model();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    Select(c.folder);
    const int32_t row = w().messageList.rows.IndexOf(c.key);
    ASSERT_GE(row, 1);
    // The list view's subject and address columns.
    EXPECT_EQ(list->index(row - 1, 3).data(Qt::DisplayRole).toString().toStdString(), c.shownSubject);
    EXPECT_EQ(list->index(row - 1, 4).data(Qt::DisplayRole).toString().toStdString(), c.shownName);
    // The preview's heading.
    w().messageList.rows.SelectOnly(row);
    pane.tmrPreviewTimer();
    ASSERT_TRUE(pane.HeadingShown());
    EXPECT_EQ(pane.fmePreviewSubject()->text().toStdString(), c.shownSubject);
    EXPECT_EQ(pane.fmePreviewName()->text().toStdString(), c.shownName);
  }
  // What was received is kept as it came.
  EXPECT_EQ(gMails.mItems.Item(mail->MailFile)->MailSubject.str(), subject);
  EXPECT_EQ(gMails.mItems.Item(mail->MailFile)->MailName(), name);
}

}  // namespace
}  // namespace vt::test

// The preview of the real main window is empty whenever no row of the message list is
// selected, whatever emptied the selection: a find that matches nothing, an empty mailbox,
// a right click on a mailbox that switches the list.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <functional>

#include "platform/mail/mail_bundle.h"
#include "platform/widgets/html_view.h"
#include "tests/mainwin/window_fixture.h"
#include "ui/foldertree/folder_pane.h"
#include "ui/preview/preview_pane.h"

namespace vt::test {
namespace {

TEST_F(WindowTest, PreviewIsEmptyOnceNoRowIsSelected) {
  MakeDataFolder("Temp");
  auto mail = Mail("m1", "A1", "W1", "Quarterly plan");
  MailMessage m;
  m.SetSubjectText("Quarterly plan");
  m.SetBodyText("The body of the quarterly plan");
  MailBundle b;
  b.AddMessage(m);
  ASSERT_EQ(b.WriteXmlFile(gDataPath + mail->MailFile), 1);
  gMails.Add(mail);
  ui::PreviewPane& pane = *w().previewPane();
  pane.tmrPreview().stop();
  auto* find = w().findChild<QLineEdit*>("txtFind");
  ASSERT_NE(find, nullptr);

  struct Case {
    const char* what;
    std::function<void()> empty;
  } cases[] = {
      {"find matches nothing",
       [&] {
         w().FindToggle();
         find->setText("no such words");
         w().RunSearch();
       }},
      {"an empty mailbox selected", [&] { Select("A2"); }},
      {"a right click on a mailbox",
       [&] { w().folderPane()->ContextMenu(QPoint(0, 0), w().folderTree.FindKey("A2"), false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (w().mnuEditFind()->isChecked()) w().FindToggle();
    find->clear();
    Select("W1");
    w().messageList.rows.SelectOnly(w().messageList.rows.IndexOf(mail->MailFile));
    pane.tmrPreviewTimer();
    ASSERT_NE(pane.WebBrowser1()->toPlainText().toStdString().find("The body of the quarterly plan"),
              std::string::npos);
    ASSERT_TRUE(pane.HeadingShown());

    c.empty();
    ASSERT_EQ(w().InboxFindSelectedRow(), -1);
    pane.tmrPreviewTimer();
    EXPECT_TRUE(pane.WebBrowser1()->toPlainText().trimmed().isEmpty())
        << pane.WebBrowser1()->toPlainText().toStdString();
    EXPECT_FALSE(pane.HeadingShown());
    const std::string emptyPage = pane.PreviewPath();
    pane.tmrPreviewTimer();  // later ticks load nothing more
    EXPECT_EQ(pane.PreviewPath(), emptyPage);
  }
}

}  // namespace
}  // namespace vt::test

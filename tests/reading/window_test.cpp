// The main window with the reading panes: the preview's parts are the ones the window lays
// out, and a mail deleted unread sends the receipt it asked for.
#include <gtest/gtest.h>

#include "platform/widgets/html_view.h"
#include "platform/widgets/list_view.h"
#include "tests/reading/fixture.h"
#include "ui/frame/frm_main.h"
#include "ui/preview/attachment_list.h"
#include "ui/preview/preview_pane.h"
#include "ui/tray/frm_tray.h"

namespace vt::test {
namespace {

TEST_F(ReadingTest, WindowCarriesThePreviewAndQueuesTheDeletedReceipt) {
  auto window = std::make_unique<ui::frmMain>();
  SetMainWindow(window.get());
  ASSERT_NE(window->previewPane(), nullptr);
  EXPECT_EQ(window->previewBrowser(), window->previewPane()->WebBrowser1());
  EXPECT_EQ(window->previewHeading(), window->previewPane()->fmePreview());
  EXPECT_EQ(window->previewFiles(), window->previewPane()->lstFiles()->view());
  EXPECT_EQ(window->trayMenu(), window->systemForm()->mnuSysTray());

  auto mail = AddMail("D1", Plain("bob@b.test", "Gone unread", "x"), "F1", 0, 1);
  gMails.Remove(mail->MailFile, 1);
  int receipts = 0;
  for (int32_t i = 1; i <= gLetters.count(); ++i)
    if (gLetters.Item(i)->LetterSubject == "Deleted: Gone unread") ++receipts;
  EXPECT_EQ(receipts, 1);
  SetMainWindow(nullptr);
}

}  // namespace
}  // namespace vt::test

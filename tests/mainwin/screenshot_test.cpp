// Not an assertion: with VELTRANE_SCREENSHOT set (scripts/screenshot-main.sh) the main
// window is shown over a small store of three mailboxes and a hundred messages and saved
// as a picture for a person to look at. Skipped otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "core/prefs.h"
#include "platform/widgets/screenshot.h"
#include "records/account.h"
#include "records/contact.h"
#include "tests/mainwin/window_fixture.h"

namespace vt::test {
namespace {

// Draws the main window over made-up records and saves pictures of it. A test first asks
// ScreenshotRequest for the target path and skips when it is empty, before touching any record.
// The two whole-window tests then fill the global collections, select mailbox A1 so that the list
// is drawn, run the timer handlers by hand, show the window and let the event loop run before
// saving. The menu test uses the same path as the stem of several file names.
class Screenshot : public WindowTest {};

TEST_F(Screenshot, MainWindow) {
  const QString out = widgets::ScreenshotRequest();
  if (out.isEmpty()) GTEST_SKIP() << "VELTRANE_SCREENSHOT is not set";
  AddMailbox("A3", "Newsletters");
  AddFolder("N1", "A3", "Trash", kTrash);
  AddFolder("N2", "A3", "Sent", kSent);
  AddFolder("N3", "A3", "Drafts", kDrafts);
  AddFolder("O1", "A2", "Projects");
  AddFolder("O2", "A2", "Trash", kTrash);
  AddFolder("O3", "A2", "Sent", kSent);
  AddFolder("O4", "A2", "Drafts", kDrafts);
  // Items are numbered from 1 to count() inclusive. This runs after the last AddFolder so that the
  // new folders' nodes are opened too.
  for (int32_t i = 1; i <= w().folderTree.nodes.count(); ++i) w().folderTree.nodes.Item(i)->Expanded = true;
  auto c = std::make_shared<clsContact>();
  c->SetContactKey("C1");
  c->ContactAccountKey = "A1";
  c->SetContactEmail("ann@example.org");
  c->SetContactName("Ann Baker");
  c->ContactFolder = "A1";
  gContacts.Add(c);
  const char* subjects[] = {"Quarterly figures",       "Re: Lunch on Friday?",
                            "Your order has shipped",  "Read: Project plan",
                            "Photos from the weekend", "Meeting notes",
                            "Deleted: Old draft",      "Invoice 2291",
                            "Fw: Conference schedule", "Delivery Status Notification (Failure)"};
  const char* people[] = {"Ann Baker", "Carl Dunn", "Shop Service", "Eve Fisher", "Gus Hale",
                          "Ida Jones", "Ken Lowe",  "Accounts",     "Mia North",  "Mail Delivery System"};
  const char* mails[] = {"ann", "carl", "shop", "eve", "gus", "ida", "ken", "accounts", "mia", "MAILER-DAEMON"};
  const double now = Now();
  for (int i = 0; i < 100; ++i) {
    int k = i % 10;
    const char* account = i % 5 == 4 ? "A2" : "A1";
    // Dates count in days, so rows lie about nine hours apart and the last one (i = 99) is 36.63
    // days old. Every fifth mail goes to A2, which leaves 80 in A1, the mailbox shown.
    auto m = Mail("m" + std::to_string(i), account, account, subjects[k], now - i * 0.37);
    m->SetMailName(people[k]);
    m->MailFromEmail = std::string(mails[k]) + "@example.org";
    // Unread are the first six mails and the multiples of 11, 15 of the 100. The condition binds
    // as (i < 6 || i % 11 == 0) ? 0 : 1.
    m->MailRead = i < 6 || i % 11 == 0 ? 0 : 1;
    m->MailPriority = i % 9 == 0;
    m->MailAttachments = i % 4 == 1;
    // Follows the subjects: k = 1 is the "Re:" row and k = 8 the "Fw:" row, so changing the order
    // of subjects means changing these numbers.
    m->MailResponseType = k == 1 ? 1 : k == 8 ? 2 : 0;
    m->MailSigned = k == 4;
    m->MailSignedValid = 1;
    m->MailSpamLevel = i == 12 ? 1 : 0;
    gMails.Add(m);
  }
  auto queued = Letter("q1", "A1", "A1", -1, 0, "Draft of the annual report");
  // Letter() dates its record 45000, a day in March 2023; this one is moved to now, while d1 below
  // keeps the old date.
  queued->LetterDate = now;
  gLetters.Add(queued);
  gLetters.Add(Letter("d1", "A1", "A1", 0, 0, "Notes for Monday"));
  w().mnuToolsSentChecked = true;
  w().ArrangeMenus();
  w().statusLine.panels.SetText("message", "Ready");
  // Written by hand, not counted from the records above, so it does not follow a change to the
  // loop.
  w().statusLine.panels.SetText("items", "Showing 83 of 102");
  w().statusLine.panels.SetText("security", "Normal security");
  Select("A1");
  w().tmrHeadingsTimer();
  w().tmrFoldersTimer();
  w().resize(1200, 800);
  w().show();
  // The wait runs the event loop so that the window is really shown; DoResize then lays out the
  // panes at the shown size, and the second wait lets them repaint before the picture is taken.
  QTest::qWait(300);
  w().DoResize();
  QTest::qWait(300);
  EXPECT_TRUE(widgets::SaveScreenshot(&w(), out));
}

// The first start's placement (RestoreWindow with the start values) and the stored column
// defaults: all four columns of the list show.
TEST_F(Screenshot, FirstStartSize) {
  const QString out = widgets::ScreenshotRequest();
  if (out.isEmpty()) GTEST_SKIP() << "VELTRANE_SCREENSHOT is not set";
  ResetPrefsGlobals();
  PrefsLoad(vt::frmMain());
  const char* subjects[] = {"Quarterly figures", "Re: Lunch on Friday?", "Your order has shipped",
                            "Photos from the weekend", "Invoice 2291"};
  const char* people[] = {"Ann Baker", "Carl Dunn", "Shop Service", "Gus Hale", "Accounts"};
  const double now = Now();
  for (int i = 0; i < 25; ++i) {
    auto m = Mail("m" + std::to_string(i), "A1", "A1", subjects[i % 5], now - i * 0.9);
    m->SetMailName(people[i % 5]);
    m->MailDateSent = now - i * 0.9;
    m->MailRead = i > 3;
    m->MailAttachments = i % 4 == 1;
    gMails.Add(m);
  }
  w().statusLine.panels.SetText("security", "Normal security");
  gAccounts.Item("A1")->AccountName = "Alice at example.org";  // a long heading beside the date
  Select("A1");
  // Has to follow the change of AccountName, which the heading is made from.
  w().tmrHeadingsTimer();
  // No resize call here: the size in the picture must be the one RestoreWindow chooses.
  w().RestoreWindow();
  w().show();
  QTest::qWait(300);
  w().DoResize();
  QTest::qWait(300);
  EXPECT_TRUE(widgets::SaveScreenshot(&w(), out));
}

// The menus of the menu bar, each saved beside the picture ("<out>-<menu>.png"), and the
// picture with a button's tool tip showing.
TEST_F(Screenshot, MainWindowMenus) {
  const QString out = widgets::ScreenshotRequest();
  if (out.isEmpty()) GTEST_SKIP() << "VELTRANE_SCREENSHOT is not set";
  w().ArrangeMenus();
  Select("A1");
  w().resize(1200, 800);
  w().show();
  QTest::qWait(300);
  QString base = out;
  // Drops the four characters of ".png", so "out/main.png" becomes "out/main"; the requested path
  // must end in an extension of that length.
  base.chop(4);
  for (QAction* a : w().menuBar()->actions()) {
    QMenu* menu = a->menu();
    if (!menu) continue;
    // popup() emits aboutToShow as well, so handlers connected to it run twice and must bear that.
    Q_EMIT menu->aboutToShow();
    // popup() returns at once, unlike exec(), which would block the test until somebody closed the
    // menu.
    menu->popup(w().mapToGlobal(QPoint(0, 0)));
    QTest::qWait(100);
    EXPECT_TRUE(widgets::SaveScreenshot(menu, base + "-" + a->text().remove('&') + ".png"));
    menu->hide();
    // Goes one level down only; a menu inside a submenu gets no picture. The submenus are opened
    // by themselves at the screen's corner, after their parent is hidden.
    for (QAction* sub : menu->actions())
      if (sub->menu() && sub->isVisible()) {
        Q_EMIT sub->menu()->aboutToShow();
        sub->menu()->popup(QPoint(0, 0));
        QTest::qWait(100);
        EXPECT_TRUE(widgets::SaveScreenshot(sub->menu(), base + "-" + a->text().remove('&') + "-" +
                                                             sub->text().remove('&').remove(' ') + ".png"));
        sub->menu()->hide();
      }
  }
}

}  // namespace
}  // namespace vt::test

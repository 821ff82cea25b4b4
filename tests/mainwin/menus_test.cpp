// The window's commands for the transfer program and the mailbox: the Polling menu, File >
// Advanced, Organize Mailbox with its progress window; the find bar's label, the
// "Available" box, the list's columns at the first start's size, and the stop signals
// behind an open box.
#include <gtest/gtest.h>

#include <signal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "base/counted_text.h"
#include "base/file_system.h"
#include "core/prefs.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/qt_dialogs.h"
#include "records/contact.h"
#include "tests/mainwin/window_fixture.h"
#include "tests/support/time_limits.h"
#include "ui/dialogs/work_progress.h"
#include "ui/messagelist/message_pane.h"

namespace vt::test {
namespace {

using V = std::vector<std::string>;

V Captions(QMenu* menu) {
  V out;
  for (QAction* a : menu->actions())
    if (a->isVisible()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return out;
}

class MenusTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    std::filesystem::create_directories(gDataPath + "Temp");
    SetDialogs(nullptr);
  }
  void TearDown() override {
    SetDialogs(nullptr);
    WindowTest::TearDown();
  }
  QAction* Item(const char* name) {
    QAction* a = w().MenuItem(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  // Opens the menu as the menu bar does (its items are brought up to date first).
  static void Open(QMenu* menu) { Q_EMIT menu->aboutToShow(); }
};

TEST_F(MenusTest, PollingMenuRequestsAPollAbortsAndSetsTheInterval) {
  QMenu* polling = w().mnuTools();
  ASSERT_NE(polling, nullptr);
  EXPECT_EQ(polling->title(), "&Polling");
  EXPECT_EQ(Captions(polling), (V{"POP Server Mailbox...", "-", "Abort Poll", "Poll Every", "Send and Receive Mail"}));
  EXPECT_EQ(Item("mnuToolsMailbox")->shortcut(), QKeySequence("Ctrl+M"));
  QMenu* every = w().findChild<QMenu*>("mnuToolsFrequency");
  ASSERT_NE(every, nullptr);
  EXPECT_EQ(Captions(every), (V{"10 seconds", "15 seconds", "30 seconds", "60 seconds"}));

  // A folder of the mailbox selected: the item names its mailbox and polls it.
  Select("W1");
  Open(polling);
  EXPECT_EQ(Item("mnuToolsPoll")->text(), "Poll Now (Home)");
  EXPECT_FALSE(Item("mnuToolsAbort")->isEnabled());
  EXPECT_TRUE(Item("mnuToolsFrequency2")->isChecked());
  Item("mnuToolsPoll")->trigger();
  EXPECT_EQ(modTools::ReadCountedText(gDataPath + "Temp/poll.dat"), "A1");
  EXPECT_TRUE(std::filesystem::exists(gDataPath + "Accounts.dat")) << "the settings are written first";
  EXPECT_EQ(w().statusLine.panels.Text("message"), "Checking for new mail...");

  // While a download is reported, Abort Poll is enabled and asks the receive to stop.
  w().statusLine.panels.SetText("message", "Getting message 2 of 9 for Home...");
  Open(polling);
  ASSERT_TRUE(Item("mnuToolsAbort")->isEnabled());
  Item("mnuToolsAbort")->trigger();
  EXPECT_EQ(modTools::ReadCountedText(gDataPath + "Temp/AbortReceive.dat"), "abort");
  EXPECT_FALSE(std::filesystem::exists(gDataPath + "Temp/AbortSend.dat"));

  // "30 seconds": the one check mark, written to Accounts.dat at once.
  Item("mnuToolsFrequency3")->trigger();
  EXPECT_EQ(w().GetPollingFrequency(), 30000);
  Open(polling);
  EXPECT_TRUE(Item("mnuToolsFrequency3")->isChecked());
  EXPECT_FALSE(Item("mnuToolsFrequency2")->isChecked());
  // The interval is the Long that opens the trailer of Accounts.dat (then a date and an
  // Integer).
  const std::string accounts = modTools::ReadFile(gDataPath + "Accounts.dat");
  ASSERT_GE(accounts.size(), 14u);
  int32_t interval = 0;
  for (int i = 3; i >= 0; --i)
    interval = interval * 256 + static_cast<unsigned char>(accounts[accounts.size() - 14 + i]);
  EXPECT_EQ(interval, 30000);
  // No server mailbox window is installed: its item is there but disabled.
  EXPECT_FALSE(Item("mnuToolsMailbox")->isEnabled());
}

TEST_F(MenusTest, FileAdvancedHoldsTheMessageIdLogItems) {
  QMenu* advanced = w().mnuFileAdvanced();
  ASSERT_NE(advanced, nullptr);
  EXPECT_EQ(advanced->title(), "Advanced");
  EXPECT_EQ(Captions(advanced),
            (V{"Rebuild Index", "Clean Up Database", "-", "Create MessageIDs Log", "Delete MessageIDs Log"}));
  auto m = Mail("m1", "A1", "W1");
  m->SetMailMessageID("<one@example.org>");
  gMails.Add(m);
  std::ofstream(gDataPath + "messageids.txt") << "<old@example.org>\r\n";

  scriptedDialogs()->answers = {static_cast<int32_t>(MsgResult::No)};
  Item("mnuToolsMessageIDsDelete")->trigger();
  EXPECT_TRUE(std::filesystem::exists(gDataPath + "messageids.txt"));
  scriptedDialogs()->answers = {static_cast<int32_t>(MsgResult::Yes)};
  Item("mnuToolsMessageIDsDelete")->trigger();
  EXPECT_FALSE(std::filesystem::exists(gDataPath + "messageids.txt"));
  scriptedDialogs()->answers = {static_cast<int32_t>(MsgResult::Yes)};
  Item("mnuToolsMessageIDsCreate")->trigger();
  EXPECT_EQ(modTools::ReadFile(gDataPath + "messageids.txt"), "<one@example.org>\r\n");
  const auto& asked = scriptedDialogs()->requests;
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].title, "Delete MessageIDs");
  EXPECT_EQ(asked[2].title, "Create MessageIDs");
  EXPECT_EQ(gReady, 1);
}

TEST_F(MenusTest, OrganizeButtonAndMenuFileTheMailboxAgainWithAProgressWindow) {
  EXPECT_EQ(w().JBOSMTP()->text(), "Organize");
  EXPECT_EQ(w().JBOSMTP()->toolTip(), "Reorganize all mails for the account into folders");
  EXPECT_EQ(Captions(w().mnuOrganize()), (V{"Organize Mailbox", "Read All"}));
  gAccounts.Item(std::string("A1"))->AccountEmail = "me@example.org";
  // Two mails in the Trash: one from a sender who has since become a contact filed in
  // Work, one from a stranger.
  auto friendMail = Mail("f1", "A1", "T1", "From a friend");
  friendMail->MailFromEmail = "ann@example.org";
  gMails.Add(friendMail);
  gMails.Add(Mail("s1", "A1", "T1", "From a stranger"));
  gMails.Add(Mail("o1", "A2", "A2", "Other mailbox"));
  auto c = std::make_shared<clsContact>();
  c->SetContactKey("C1");
  c->ContactAccountKey = "A1";
  c->SetContactEmail("ann@example.org");
  c->SetContactName("Ann");
  c->ContactFolder = "W1";
  gContacts.Add(c);
  Select("T1");
  EXPECT_EQ(RowKeys().size(), 2u);

  scriptedDialogs()->answers = {static_cast<int32_t>(MsgResult::No)};
  w().JBOSMTP()->click();
  EXPECT_EQ(friendMail->MailFolder, "T1") << "No leaves everything";
  EXPECT_EQ(w().lastReorganizeMaximum, -1) << "no progress window without Yes";

  scriptedDialogs()->answers = {static_cast<int32_t>(MsgResult::Yes)};
  w().JBOSMTP()->click();
  ASSERT_EQ(scriptedDialogs()->requests.size(), 2u);
  EXPECT_EQ(scriptedDialogs()->requests[1].title, "Reorganize");
  EXPECT_EQ(w().lastReorganizeMaximum, 2) << "the mails of the selected mailbox";
  EXPECT_EQ(w().lastReorganizeValue, 2);
  EXPECT_EQ(friendMail->MailFolder, "W1");
  EXPECT_EQ(gMails.mItems.Item("Mails1.xml")->MailFolder, "T1");
  EXPECT_EQ(RowKeys(), V{"Mails1.xml"}) << "the list is drawn again";
  EXPECT_EQ(gReady, 1);
  EXPECT_EQ(w().findChild<QWidget*>("frmProgress"), nullptr) << "the progress window is gone";

  // The menu item runs the same command.
  scriptedDialogs()->answers = {static_cast<int32_t>(MsgResult::Yes)};
  w().lastReorganizeMaximum = -1;
  Item("mnuToolsOrganize")->trigger();
  EXPECT_EQ(w().lastReorganizeMaximum, 2);
}

TEST_F(MenusTest, FindBarLabelAvailableBoxAndQuarantineTip) {
  EXPECT_TRUE(w().cbStatus()->isChecked()) << "available when the client starts";
  EXPECT_EQ(w().cbStatus()->text(), "Available");
  EXPECT_EQ(w().JBOServer()->toolTip(), "Show all quarantined mails");
  w().resize(1000, 700);
  w().show();
  w().FindToggle();
  auto* label = w().findChild<QLabel*>("lblFind");
  auto* text = w().findChild<QLineEdit*>("txtFind");
  ASSERT_NE(label, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(label->text(), "Word or phrase to look for:");
  EXPECT_TRUE(label->isVisible());
  EXPECT_GE(label->width(), label->sizeHint().width()) << "the label is not cut";
  EXPECT_GT(text->x(), label->geometry().right()) << "the text box does not cover the label";
  EXPECT_GT(text->width(), 50);
}

TEST_F(MenusTest, AllFourColumnsShowWithoutScrollingAtTheFirstStartSize) {
  ResetPrefsGlobals();
  PrefsLoad(vt::frmMain());  // no Prefs.dat: the stored defaults
  const auto& h = w().messageList.rows.ColumnHeaders;
  ASSERT_EQ(h.size(), 7u);
  EXPECT_EQ(h[3].Width, 2000);
  EXPECT_EQ(h[4].Width, 2000);
  EXPECT_EQ(h[5].Width, 1000);
  EXPECT_EQ(h[6].Width, 1000);
  for (int i = 0; i < 30; ++i) {
    auto m = Mail("m" + std::to_string(i), "A1", "A1", "A subject long enough to need some room " + std::to_string(i),
                  45000 + i);
    m->SetMailName("Somebody with a long name " + std::to_string(i));
    gMails.Add(m);
  }
  Select("A1");
  // The first start's placement (maximised) at the smallest screen the window allows, and
  // at a wide one.
  for (QSize size : {QSize(800, 600), QSize(1280, 900)}) {
    SCOPED_TRACE(size.width());
    w().showNormal();
    w().resize(size);
    w().show();
    QTest::qWait(50);
    w().DoResize();
    widgets::ListViewWidget* list = w().messagePane()->list();
    QHeaderView* header = list->header();
    int total = 0;
    for (int c = 0; c < 7; ++c)
      if (!header->isSectionHidden(c)) total += header->sectionSize(c);
    EXPECT_EQ(total, list->viewport()->width()) << "the columns fill the list";
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << "nothing behind a scroll bar";
    for (int c : {3, 4}) EXPECT_GE(header->sectionSize(c), 40) << c;
    for (int c : {5, 6}) {
      EXPECT_FALSE(header->isSectionHidden(c));
      EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << "header " << c << " is not cut";
      EXPECT_GE(header->sectionSize(c), list->ColumnContentWidth(c)) << "column " << c << " is not cut";
    }
  }
  // The stored widths stay the defaults.
  EXPECT_EQ(h[3].Width, 2000);
  EXPECT_EQ(h[6].Width, 1000);
}

TEST_F(MenusTest, StopSignalClosesTheOpenBoxAndExitsInOrderAfterIt) {
  widgets::QtDialogs qt;
  SetDialogs(&qt);
  ui::InstallExitSignals();
  QEventLoop application;  // stands for the client's main loop
  int exits = 0, exitsWhenTheBoxReturned = -1;
  MsgResult answer = MsgResult::OK;
  ui::SetExitHandler([&] {
    ++exits;
    application.quit();
  });
  // Once the box is up, the desktop sends SIGTERM.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      watch.stop();
      ::raise(SIGTERM);
    }
  });
  watch.start(10);
  QTimer::singleShot(0, [&] {
    answer = dialogs().MsgBox("Are you sure?", MsgButtons::YesNo, MsgIcon::Question, "Question");
    exitsWhenTheBoxReturned = exits;
  });
  QTimer::singleShot(kHangLimit, &application, &QEventLoop::quit);
  application.exec();
  ui::SetExitHandler(nullptr);
  EXPECT_EQ(answer, MsgResult::No) << "the box answers as closed";
  EXPECT_EQ(exitsWhenTheBoxReturned, 0) << "the exit waits until the box's caller is done";
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The exit's own work (the files of the open letters, written behind the progress window once
// they take longer than a moment) ends with what it wrote: the exit closes the boxes of the
// commands it interrupts, not the progress window of the work it runs itself.
TEST_F(MenusTest, StopSignalLetsTheExitsOwnWorkFinish) {
  widgets::QtDialogs qt;
  SetDialogs(&qt);
  ui::InstallExitSignals();
  QEventLoop application;  // stands for the client's main loop
  int exits = 0;
  std::optional<int> written;
  ui::SetExitHandler([&] {
    ++exits;
    // Long enough for the progress window to show and for the exit's closing of boxes to
    // come by many times.
    written = ui::RunAwayFromWindow<int>(nullptr, "Saving...", "Writing the letter's file...", [](ui::WorkProgress& p) {
      for (int i = 0; i < 25 && !p.stop.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return p.stop.load() ? 0 : 1;
    });
    application.quit();
  });
  QTimer::singleShot(0, [] { ::raise(SIGTERM); });
  QTimer::singleShot(kHangLimit, &application, &QEventLoop::quit);
  application.exec();
  ui::SetExitHandler(nullptr);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(written, std::optional<int>(1)) << "the work ran to its end, not stopped by the exit";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A command that serves the window itself while it waits (once between its steps, or in a
// wait for work of its own), without holding long work of its own: an exit asked for in its
// middle runs once the command returned, never inside one of its serves, and a wait that
// looks for the stop ends at it.
TEST_F(MenusTest, AnExitAskedWhileTheWindowIsServedRunsAfterTheCommand) {
  widgets::QtDialogs qt;
  SetDialogs(&qt);
  ui::InstallExitSignals();
  for (const bool waiting : {false, true}) {
    SCOPED_TRACE(waiting ? "served while waiting" : "served once a step");
    QEventLoop application;  // stands for the client's main loop
    int exits = 0, step = 0, stepAtExit = -1;
    bool returned = false, returnedAtExit = false;
    ui::SetExitHandler([&] {
      ++exits;
      stepAtExit = step;
      returnedAtExit = returned;
      application.quit();
    });
    QTimer::singleShot(0, [&] {
      if (waiting) {
        ui::ServeWindowWhile([&] {
          if (++step == 4) ::raise(SIGTERM);
          return step < 9 && !ui::LongWorkStoppedForExit();
        });
      } else {
        for (step = 1; step <= 9; ++step) {
          if (step == 4) ::raise(SIGTERM);
          ui::ServeWindowDroppingInput();
          ui::ServeWindowDroppingInput();
        }
      }
      returned = true;
    });
    QTimer::singleShot(vt::test::kHangLimit, &application, &QEventLoop::quit);
    application.exec();
    ui::SetExitHandler(nullptr);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(returnedAtExit) << "the exit ran at step " << stepAtExit;
    if (waiting)
      EXPECT_LT(stepAtExit, 9) << "a wait that looks for the stop ends at it";
    else
      EXPECT_EQ(stepAtExit, 10) << "every step ran before the exit";
    ui::LongWorkMayRun();
  }
}

}  // namespace
}  // namespace vt::test

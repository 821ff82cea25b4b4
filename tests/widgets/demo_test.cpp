// A small main-window-like arrangement of the views (tree, list with icons, preview,
// buttons, status bar) with made-up mail. It checks that the panes paint; with
// VELTRANE_SCREENSHOT set (scripts/screenshot.sh) it also saves a picture for a person.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

#include "platform/widgets/html_view.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/screenshot.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/tree_view.h"
#include "tests/support/window_waits.h"

using namespace vt::widgets;
namespace ctl = vt::controls;

namespace {
// Holds the data models and the window that shows them. Fill() loads the models, and Build() makes
// the widgets, which get the addresses of list, tree, status and images instead of data of their
// own. The models therefore have to outlive the widgets. Members are destroyed in reverse order,
// so window stays last: it deletes its child widgets while the models they point to still exist.
struct Demo {
  ctl::ListView list;
  ctl::TreeView tree;
  ctl::StatusBar status;
  ctl::ImageList images = StandardImageList();
  QMainWindow window;

  // Everything is computed from loop counters and fixed tables, with no clock or random source, so
  // each run gives the same rows and texts.
  void Fill() {
    const char* boxes[] = {"Home", "Office", "Newsletters"};
    for (const char* b : boxes) {
      // The returned index is the parent for the entries added below. Child keys join mailbox and
      // folder name, as in "HomeProjects", because the folder names repeat under each mailbox and
      // would not be unique alone.
      int mb = tree.Add(-1, std::string("mb-") + b, b, "mailbox");
      tree.Item(mb)->Expanded = true;
      for (const char* f : {"Family", "Projects", "Receipts"})
        tree.Add(mb, std::string(b) + f, f, "folder", "folder-open");
      tree.Add(mb, std::string(b) + "Drafts", "Drafts", "drafts");
      tree.Add(mb, std::string(b) + "Sent", "Sent", "sent");
      tree.Add(mb, std::string(b) + "Trash", "Trash", "trash");
    }
    // The FindKey() results go straight into Item() and are dereferenced, so these keys must match
    // the ones built in the loop above. Renaming a mailbox or folder there means changing it here
    // too.
    tree.Item(tree.FindKey("mb-Office"))->Image = "mailbox-error";
    tree.Item(tree.FindKey("mb-Newsletters"))->Image = "mailbox-away";
    auto* home = tree.Item(tree.FindKey("mb-Home"));
    home->Text = "Home (4)";
    home->Bold = true;
    tree.Item(tree.FindKey("HomeProjects"))->Image = "folder-flagged";
    tree.Select(tree.FindKey("mb-Home"));

    // The position in this list is the column number that SetSubItem() uses below: 3 is Subject, 4
    // Address, 5 Date and 6 Time.
    list.ColumnHeaders = {{"", 0, "", ""},
                          {"", 385, "", "flagged"},
                          {"", 385, "", "paperclip"},
                          {"Subject", 4200, "", ""},
                          {"Address", 2600, "", ""},
                          {"Date", 1300, "1", "sorted"},
                          {"Time", 900, "1", "sorted"}};
    const char* subjects[] = {"Quarterly figures",       "Re: Lunch on Friday?",
                              "Your order has shipped",  "Read: Project plan",
                              "Photos from the weekend", "Meeting notes",
                              "Deleted: Old draft",      "Invoice 2291",
                              "Fw: Conference schedule", "Delivery Status Notification (Failure)"};
    const char* people[] = {"Ann Baker", "Carl Dunn", "Shop Service", "Eve Fisher", "Gus Hale",
                            "Ida Jones", "Ken Lowe",  "Accounts",     "Mia North",  "Mail Delivery System"};
    const char* icons[] = {"mail",    "reply", "mail",      "information", "signed",
                           "forward", "error", "encrypted", "forward",     "error"};
    for (int i = 0; i < 100; ++i) {
      // Picks the subject and icon, so both tables need ten entries and their rows belong
      // together.
      int k = i % 10;
      auto* it = list.Add("Mail" + std::to_string(10000 + i) + "x.xml", std::to_string(1000 - i));
      it->Tag = i % 7 == 3 ? "Letter" : "Mail";
      it->SetSubItem(1, "");
      it->SetSubItem(2, "");
      it->SetSubItem(3, subjects[k]);
      // Since 3 and 10 share no factor, each block of ten rows uses every person once, and i / 10
      // shifts the pairing from block to block. Row 0 gets entry 0, Ann Baker; row 10 has the same
      // subject but entry 1, Carl Dunn.
      it->SetSubItem(4, people[(k * 3 + i / 10) % 10]);
      char date[32];
      // Months run from 12 down to 9 and days from 28 down to 2, so every row has a valid date.
      // Row 30 gives 11/25/2026.
      std::snprintf(date, sizeof date, "%02d/%02d/2026", 12 - (i / 30), 28 - (i % 27));
      it->SetSubItem(5, date);
      char time[16];
      std::snprintf(time, sizeof time, "%02d:%02d", 8 + i % 10, (i * 7) % 60);
      it->SetSubItem(6, time);
      // The differing divisors mix the icon combinations. Row 9, for example, gets flagged,
      // paperclip, error and disabled.
      it->SubItemIcons = {i % 9 == 0 ? "flagged" : "", i % 4 == 1 ? "paperclip" : "", icons[k],
                          i % 3 ? "known" : "disabled"};
      it->Bold = i < 4 || i % 11 == 0;
      // Colours are numbers with red in the low byte, green times 256 and blue times 65536.
      if (k == 3) it->ForeColor = 128 * 65536;    // navy
      if (k == 6 || k == 9) it->ForeColor = 156;  // dark red
      // Comes after the colours and icons above because it overrides them. Row 3 is first made
      // navy by k == 3, then turns green here as a Letter, and its third icon becomes "verified"
      // since 3 is odd.
      if (it->Tag == "Letter") {
        it->ForeColor = 112 * 256;  // dark green
        it->SubItemIcons[2] = i % 2 ? "verified" : "draft";
        it->SubItemIcons[3] = "receipts-partial";
      }
    }
    list.Item(2)->Selected = true;

    status.Add("message", 0);
    status.Add("receive", 2400);
    status.Add("security", 2200);
    status.Add("count", 1700);
    status.SetText("message", "Ready");
    status.Item("receive")->Text = "Receiving: OK";
    status.Item("receive")->Picture = "receive";
    status.Item("security")->Text = "Normal security";
    status.Item("security")->Picture = "securitynormal";
    status.Item("count")->Text = "100 messages";
    // The panels above were changed by writing to their fields directly, so this call follows the
    // last of those writes.
    status.Touch();
  }

  // Widgets are created without a parent and gain one when added to a splitter or when their
  // layout joins central's. The window then takes over central and the status bar, so nothing here
  // is deleted by hand.
  void Build() {
    window.setWindowTitle("Veltrane");
    window.setWindowIcon(IconByName("veltrane"));
    auto* bar = window.menuBar();
    for (const char* m : {"&File", "&Edit", "&View", "&Messages", "&Folder", "&Tools", "&Help"}) bar->addMenu(m);

    auto* central = new QWidget;
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(6, 4, 6, 4);
    auto* upper = new QHBoxLayout;
    struct B {
      const char* caption;
      const char* picture;
    } top[] = {{"New", "new"},         {"Reply", "reply"},          {"Reply All", "replyall"},
               {"Forward", "forward"}, {"+ Contact", "addcontact"}, {"Priority", "flagged"},
               {"Find", "find"},       {"Delete", "delete"}};
    for (const auto& b : top) {
      auto* pb = new PictureButton(b.caption);
      pb->SetPicture(b.picture);
      upper->addWidget(pb);
    }
    v->addLayout(upper);

    auto* split = new QSplitter(Qt::Horizontal);
    auto* tv = new TreeViewWidget(&tree, &images);
    split->addWidget(tv);
    auto* right = new QSplitter(Qt::Vertical);
    auto* lv = new ListViewWidget(&list, &images);
    right->addWidget(lv);
    auto* preview = new HtmlView;
    preview->SetHtml(
        "<p><b>From:</b> Ann Baker &nbsp; <b>Date:</b> 28/12/2026 08:07</p><hr>"
        "<p>Hello,</p><p>here are the <i>quarterly figures</i> we talked about. The summary is on "
        "<a href=\"https://example.com/report\">the report page</a>.</p><p>Regards,<br>Ann</p>");
    right->addWidget(preview);
    right->setSizes({330, 170});
    split->addWidget(right);
    // QSplitter treats these as proportions when they don't add up to its real size, so the panes
    // share the available width at about 200 to 760.
    split->setSizes({200, 760});
    // Only the splitter has a stretch factor, so it takes the spare height while the button rows
    // keep theirs.
    v->addWidget(split, 1);

    auto* lower = new QHBoxLayout;
    B bottom[] = {{"Read All", "readall"},  {"Delete Receipts", "deletereceipts"}, {"Organize", "organize"},
                  {"Security", "security"}, {"Quarantine (3)", "quarantine"},      {"Empty Trash", "emptytrash"}};
    for (const auto& b : bottom) {
      auto* pb = new PictureButton(b.caption);
      pb->SetPicture(b.picture);
      // rfind with position 0 can match only at the start, making this a prefix test that still
      // holds if the number in the caption changes.
      if (std::string(b.caption).rfind("Quarantine", 0) == 0) pb->SetMarked(true);
      lower->addWidget(pb);
    }
    v->addLayout(lower);
    window.setCentralWidget(central);
    window.setStatusBar(new StatusBarWidget(&status, &images));
    window.resize(1000, 640);
  }
};
}  // namespace

TEST(Screenshot, MailPanesPaint) {
  Demo d;
  d.Fill();
  d.Build();
  d.window.show();
  ASSERT_TRUE(vt::test::WaitUntilExposed(d.window));
  // Runs the event loop briefly so that pending layout and paint events are handled before the
  // grab.
  QTest::qWait(50);
  QImage shot = d.window.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The grabbed image is measured in device pixels and the window in logical ones. At a ratio of
  // 2, a window 1000 wide gives an image 2000 wide.
  EXPECT_EQ(shot.width(), d.window.width() * shot.devicePixelRatio());
  QString path = ScreenshotRequest();
  // An empty path means no picture was asked for, so an ordinary run skips the longer wait and
  // writes no file.
  if (!path.isEmpty()) {
    QTest::qWait(300);
    ASSERT_TRUE(SaveScreenshot(&d.window, path));
  }
}

// The message window's arrangement as numbers: buttons, header rows, panels, views, the
// attachment list and its splitter, the placement of a new window and the recipient lines.
#include <gtest/gtest.h>

#include "core/item_placement.h"
#include "ui/viewer/mail_layout.h"

namespace vt::ui {
namespace {

// Gives the layout functions plain numbers and compares the rectangles and sizes they return,
// without opening a window. Tests of ArrangeMail start from an input of 8300 by 6000, set the
// fields under test and arrange again after each change, as a result doesn't follow its input. A
// MailRect lists left, top, width and height. Rectangles inside a panel or the header box count
// from that box's own corner, not from the window's.
MailLayoutInput Input(int32_t W = 8300, int32_t H = 6000) {
  MailLayoutInput in;
  in.W = W;
  in.H = H;
  return in;
}

// The buttons fill the width exactly, with 75 at both ends and 25 between them: 5 * 1610 + 4 * 25
// + 150 = 8300, and for a temporary message 3 * 2700 + 2 * 25 + 150 = 8300.
TEST(MailLayout, ButtonRowOfStoredAndTemporaryMessages) {
  struct Case {
    bool temp;
    int32_t count;
    double width;
    std::vector<double> lefts;
  } cases[] = {
      {false, 5, 1610, {75, 1710, 3345, 4980, 6615}},
      {true, 3, 2700, {75, 2800, 5525}},
  };
  for (const Case& c : cases) {
    MailLayoutInput in = Input();
    in.temp = c.temp;
    const MailLayout l = ArrangeMail(in);
    ASSERT_EQ(l.buttonCount, c.count);
    for (int32_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(l.buttons[i].left, c.lefts[i]);
      EXPECT_EQ(l.buttons[i].width, c.width);
      EXPECT_EQ(l.buttons[i].top, 75);
      EXPECT_EQ(l.buttons[i].height, 375);
    }
    EXPECT_DOUBLE_EQ(l.buttons[c.count - 1].right(), 8300 - 75);
  }
}

// A kind of recipient with no lines takes no space, and the rows below move up. With 3 To lines,
// CC and BCC, To takes 3 * 195 = 585, CC starts at 1315, BCC at 1550, and the box is 1850 high
// against 800 with none.
TEST(MailLayout, HeaderRowsFollowTheShownRecipients) {
  struct Case {
    int32_t to, cc, bcc;
    double ccTop, bccTop, height;
  } cases[] = {
      // From row at 455 (195 high): To at 690; each shown row adds 25 + its height.
      {0, 0, 0, 0, 0, 455 + 195 + 100 + 50},
      {1, 0, 0, 0, 0, 750 + 25 + 195 + 50},
      {0, 1, 0, 690, 0, 750 + 25 + 195 + 50},  // CC 40 below From without To
      {3, 1, 1, 690 + 585 + 40, 690 + 585 + 40 + 195 + 40, 750 + 25 + 585 + 25 + 195 + 25 + 195 + 50},
  };
  for (const Case& c : cases) {
    MailLayoutInput in = Input();
    in.toLines = c.to;
    in.ccLines = c.cc;
    in.bccLines = c.bcc;
    const MailLayout l = ArrangeMail(in);
    SCOPED_TRACE(std::to_string(c.to) + std::to_string(c.cc) + std::to_string(c.bcc));
    EXPECT_EQ(l.headers, (MailRect{75, 475, 8150, c.height}));
    // Only shown rows are compared; the zeros in the table for hidden ones are fillers, not
    // expected positions.
    if (c.to) {
      EXPECT_EQ(l.to, (MailRect{900, 690, 8150 - 975, 195.0 * c.to}));
    }
    if (c.cc) {
      EXPECT_EQ(l.cc.top, c.ccTop);
    }
    if (c.bcc) {
      EXPECT_EQ(l.bcc.top, c.bccTop);
    }
  }
  const MailLayout l = ArrangeMail(Input());
  EXPECT_EQ(l.subject, (MailRect{900, 200, 8150 - 3620, 195}));
  EXPECT_EQ(l.from, (MailRect{900, 455, 8150 - 4010, 195}));
  // The dates hang on the right edge of the header box, which is 8150 wide: 8150 - 2075 = 6075.
  EXPECT_EQ(l.sent, (MailRect{8150 - 2075, 200, 1845, 195}));
  EXPECT_EQ(l.received, (MailRect{8150 - 2075, 435, 1845, 195}));
  // A label ends 75 before its field: 120 + 705 + 75 = 900.
  EXPECT_EQ(l.lblSubject, (MailRect{900 - 75 - 705, 200, 705, 195}));
  EXPECT_EQ(l.lblReceived, (MailRect{8150 - 2075 - 75 - 885, 435, 885, 195}));
  // A wider window moves the dates and widens the subject and sender with it.
  const MailLayout wide = ArrangeMail(Input(10300));
  EXPECT_EQ(wide.sent.left, 10150 - 2075);
  // The 2000 gained in width goes wholly to the subject and sender; the date columns only shift.
  EXPECT_EQ(wide.subject.width, l.subject.width + 2000);
  EXPECT_EQ(wide.from.width, l.from.width + 2000);
}

TEST(MailLayout, PanelsAndViews) {
  MailLayoutInput in = Input(8300, 6000);
  in.responseType = 2;
  in.listPanel = true;
  in.listPost = true;
  in.hasAttachments = true;
  MailLayout l = ArrangeMail(in);
  // y0 is 1300. Each panel is 585 high with a gap of 25, so the list panel starts at 1910 and the
  // views below it at 2520.
  const double y0 = 475 + 800 + 25;  // header box 800 high without recipients
  EXPECT_EQ(l.log, (MailRect{75, y0, 8100, 585}));
  // The text fills the space between the panel's left part and its right margin: 465 + 7560 + 75 =
  // 8100.
  EXPECT_EQ(l.lblLog, (MailRect{465, 240, 8100 - 465 - 75, 195}));
  EXPECT_EQ(l.cmdReplies, (MailRect{8100 - 75 - 1600, 180, 1600, 315}));
  EXPECT_EQ(l.list, (MailRect{75, y0 + 610, 8150, 585}));
  // Only Post: its right edge 100 from the panel's right edge.
  EXPECT_EQ(l.listPost.right(), 8150 - 100);
  EXPECT_EQ(l.lblListName.width, l.listPost.left - 75 - 465);
  const double y = y0 + 610 + 610;
  EXPECT_EQ(l.files, (MailRect{8300 - 75 - 2500, y, 2500, 6000 - 330 - 75 - y}));
  EXPECT_EQ(l.filesColumn, 2400);
  // The list starts at 5725 and the body ends at 75 + 5575 = 5650, which leaves a gap of 75 for
  // the splitter.
  EXPECT_EQ(l.body, (MailRect{75, y + 50, l.files.left - 150, 6000 - 350 - (y + 50)}));
  EXPECT_EQ(l.rtfHeaders, (MailRect{100, y, 8150, 6000 - 400 - y}));
  EXPECT_EQ(l.source, (MailRect{75, y, 8150, 6000 - 400 - y}));
  EXPECT_EQ(l.cert, l.source);

  // All four list buttons: Unsubscribe 75 from the right, the others 25 apart leftwards.
  in.listOwner = in.listHelp = in.listUnsubscribe = true;
  l = ArrangeMail(in);
  EXPECT_EQ(l.listUnsubscribe.right(), 8150 - 75);
  EXPECT_EQ(l.listHelp.right(), l.listUnsubscribe.left - 25);
  EXPECT_EQ(l.listOwner.right(), l.listHelp.left - 25);
  EXPECT_EQ(l.listPost.right(), l.listOwner.left - 25);

  // Without attachments the body takes the whole width.
  in.hasAttachments = false;
  EXPECT_EQ(ArrangeMail(in).body.width, 8150);
}

TEST(MailLayout, SplitterKeepsTheListWithinItsLimits) {
  struct Case {
    // The width asked for is 8300 - 75 - x, held between 1500 and 3000: x = 0 asks for 8225 and
    // gets 3000, x = 8000 asks for 225 and gets 1500, x = 6225 gets its 2000.
    int32_t x, width;
  } cases[] = {{0, 3000}, {8000, 1500}, {8300 - 75 - 2000, 2000}};
  for (const Case& c : cases) {
    MailLayoutInput in = Input();
    in.hasAttachments = true;
    in.sizeFiles = SplitterWidth(in.W, c.x);
    EXPECT_EQ(ArrangeMail(in).sizeFiles, c.width) << c.x;
  }
  MailLayoutInput in = Input();
  in.hasAttachments = true;
  const MailLayout l = ArrangeMail(in);
  // The splitter is the strip of 75 before the list, both edges included: with the list at 5725, x
  // from 5650 to 5725 hits, and nothing above the list's top does.
  const int32_t left = static_cast<int32_t>(l.files.left), top = static_cast<int32_t>(l.files.top);
  EXPECT_TRUE(InSplitter(l, left - 75, top));
  EXPECT_TRUE(InSplitter(l, left, top + 100));
  EXPECT_FALSE(InSplitter(l, left - 76, top));
  EXPECT_FALSE(InSplitter(l, left + 1, top));
  EXPECT_FALSE(InSplitter(l, left, top - 1));
  // The same point no longer hits once there is no list to resize.
  in.hasAttachments = false;
  EXPECT_FALSE(InSplitter(ArrangeMail(in), left, top));
}

// State 0 raises the size to at least 8400 by 6700, each side by itself: 5000 by 7000 becomes 8400
// by 7000. States 1 and 7 come back as 2, and with states 1 and 2 even a size of 5000 by 5000
// stays as stored.
TEST(MailLayout, RestorePlacement) {
  struct Case {
    int16_t state;
    int32_t w, h;
    ItemPlacement want;
  } cases[] = {
      {1, 5000, 5000, {2, 5000, 5000}},   {2, 5000, 5000, {2, 5000, 5000}},   {0, 5000, 7000, {0, 8400, 7000}},
      {0, 11000, 6000, {0, 11000, 6700}}, {0, 11000, 7000, {0, 11000, 7000}}, {7, 11000, 7000, {2, 11000, 7000}},
  };
  for (const Case& c : cases) {
    const ItemPlacement p = RestorePlacement(c.state, c.w, c.h, 8400, 6700);
    EXPECT_EQ(p.state, c.want.state);
    EXPECT_EQ(p.width, c.want.width);
    EXPECT_EQ(p.height, c.want.height);
  }
}

TEST(MailLayout, RecipientLinesGrowToThree) {
  auto measure = [](const std::string& s) { return static_cast<int32_t>(s.size()) * 100; };
  // Boxes 1000 wide: ten characters per line.
  EXPECT_EQ(RecipientLines({}, 1000, measure), 0);
  EXPECT_EQ(RecipientLines({"a@b"}, 1000, measure), 1);
  EXPECT_EQ(RecipientLines({"a@b", "c@d"}, 1000, measure), 1);  // "a@b; c@d" fits
  // Joined, the three addresses take 13 characters, or 1300 units, so the last one wraps.
  EXPECT_EQ(RecipientLines({"a@b", "c@d", "e@f"}, 1000, measure), 2);
  // Two of these need 18 characters with the separator, so each takes its own line; the five lines
  // are cut to 3.
  EXPECT_EQ(RecipientLines({"aaaaaaaa", "bbbbbbbb", "cccccccc", "dddddddd", "eeeeeeee"}, 1000, measure), 3);
  EXPECT_EQ(JoinAddresses({"a@b", "c@d"}), "a@b; c@d");
}

}  // namespace
}  // namespace vt::ui

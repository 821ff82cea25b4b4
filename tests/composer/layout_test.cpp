// The letter window's arrangement as numbers (twips), without a display.
#include <gtest/gtest.h>

#include <cmath>

#include "core/item_placement.h"
#include "ui/composer/letter_layout.h"

namespace vt::test {
namespace {

using ui::ArrangeLetter;
using ui::LetterLayout;
using ui::LetterLayoutInput;

// Sets just the client size; the other fields keep their defaults, with which no attachment list
// is shown.
LetterLayoutInput Unsent(double w = 10375, double h = 7000) {
  LetterLayoutInput in;
  in.clientWidth = w;
  in.clientHeight = h;
  return in;
}

TEST(LetterLayout, ButtonRowAndHeaderAtTheMinimumWidth) {
  const LetterLayout l = ArrangeLetter(Unsent());
  // The ten buttons share what two margins of 75 and nine gaps of 25 leave: (10375 - 150 - 225) /
  // 10 = 1000, so each left edge is 1025 after the last.
  const double lefts[10] = {75, 1100, 2125, 3150, 4175, 5200, 6225, 7250, 8275, 9300};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(l.buttons[i].left, lefts[i]);
    EXPECT_DOUBLE_EQ(l.buttons[i].width, 1000);
    EXPECT_DOUBLE_EQ(l.buttons[i].top, 75);
  }
  EXPECT_DOUBLE_EQ(l.buttons[9].right(), 10375 - 75);
  EXPECT_DOUBLE_EQ(l.txtTo.width, 8925);
  EXPECT_DOUBLE_EQ(l.jbTo.left, 105);
  EXPECT_DOUBLE_EQ(l.lblSubject.left, 285);
  // Widths that do not divide by ten are not rounded.
  EXPECT_DOUBLE_EQ(ArrangeLetter(Unsent(10380)).buttons[0].width, 1000.5);
}

TEST(LetterLayout, HeaderToolRowAndEditorTops) {
  struct Case {
    const char* name;
    bool html, bcc, sent;
    double header, subject, headerHeight, toolTop, editorTop;
  };
  // The tool row lies 75 below the header (475 + 1280 + 75 = 1830). The editor starts 25 below the
  // tool row's top for plain text and 450 below it for HTML. A BCC row adds 335 to the subject's
  // top and to the header's height. A sent letter's header starts 570 lower, yet its subject stays
  // at 870, because that top counts from the header.
  const Case cases[] = {
      {"plain", false, false, false, 475, 870, 1280, 1830, 1855},
      {"html", true, false, false, 475, 870, 1280, 1830, 2280},
      {"plain with BCC", false, true, false, 475, 1205, 1615, 2165, 2190},
      {"html with BCC", true, true, false, 475, 1205, 1615, 2165, 2615},
      {"sent plain", false, false, true, 1045, 870, 1280, 2400, 2425},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LetterLayoutInput in = Unsent();
    in.html = c.html;
    in.bccShown = c.bcc;
    in.sent = c.sent;
    const LetterLayout l = ArrangeLetter(in);
    EXPECT_DOUBLE_EQ(l.header.top, c.header);
    EXPECT_DOUBLE_EQ(l.txtSubject.top, c.subject);
    EXPECT_DOUBLE_EQ(l.header.height, c.headerHeight);
    EXPECT_DOUBLE_EQ(l.toolTop, c.toolTop);
    EXPECT_DOUBLE_EQ(l.editorTop, c.editorTop);
    EXPECT_DOUBLE_EQ(l.editor.top, c.editorTop);
    EXPECT_EQ(l.bandShown, c.sent);
  }
  // The tool row ends at 10090: the font box at 125 (2325 wide), the size box 50 after it
  // (915 wide), then 50 after that the 14 tools of 450, 25 apart.
  LetterLayoutInput in = Unsent();
  in.html = true;
  EXPECT_DOUBLE_EQ(ArrangeLetter(in).tools[13].right(), 10090);
}

TEST(LetterLayout, SentLetterBandAndPanes) {
  LetterLayoutInput in = Unsent(12000, 9000);
  in.sent = true;
  const LetterLayout l = ArrangeLetter(in);
  EXPECT_DOUBLE_EQ(l.band.top, 475);
  EXPECT_DOUBLE_EQ(l.band.width, 12000 - 150);
  EXPECT_DOUBLE_EQ(l.logLabel.left, 440);
  // Both buttons are placed from the band's right end, not the window's: 11850 - 75 - 1600 =
  // 10175, then 10175 - 75 - 1600 = 8500.
  EXPECT_DOUBLE_EQ(l.cmdLog.left, l.band.width - 75 - 1600);
  EXPECT_DOUBLE_EQ(l.cmdReceipts.left, l.cmdLog.left - 75 - 1600);
  EXPECT_DOUBLE_EQ(l.header.top, 1045);
  EXPECT_DOUBLE_EQ(l.receipts.top, 1095);
  EXPECT_DOUBLE_EQ(l.log.top, 1095);
  EXPECT_DOUBLE_EQ(l.receipts.bottom(), 9000 - 75);
  EXPECT_DOUBLE_EQ(l.receiptColumns[0], 1500);
  // This column varies with the window: (11850 - 3900) / 3 = 2650.
  EXPECT_DOUBLE_EQ(l.receiptColumns[1], (12000 - 150 - 3900) / 3.0);
  EXPECT_DOUBLE_EQ(l.receiptColumns[4], 2000);
  // A grown To box moves what lies below the header, not the receipts list.
  in.toHeight = 2.5 * 285;
  const LetterLayout grown = ArrangeLetter(in);
  // The growth is 427.5. The header keeps the half twip, but the editor's top is rounded and so
  // moves by 428.
  const double growth = 2.5 * 285 - 285;
  EXPECT_DOUBLE_EQ(grown.txtCC.top, l.txtCC.top + growth);
  EXPECT_DOUBLE_EQ(grown.header.bottom(), l.header.bottom() + growth);
  EXPECT_DOUBLE_EQ(grown.editorTop, l.editorTop + std::round(growth));
  EXPECT_DOUBLE_EQ(grown.receipts.top, l.receipts.top);
}

TEST(LetterLayout, AttachmentListSplitterAndLimits) {
  LetterLayoutInput in = Unsent(12000, 9000);
  LetterLayout l = ArrangeLetter(in);
  EXPECT_FALSE(l.filesShown);
  EXPECT_DOUBLE_EQ(l.editor.width, 12000 - 150);
  EXPECT_DOUBLE_EQ(l.editor.height, 9000 - 330 - l.editorTop - 50);
  // One row is enough to show the list. With no width asked for it gets 2000, so it starts at 9925
  // and the editor ends at 9850.
  in.fileRows = 1;
  l = ArrangeLetter(in);
  EXPECT_TRUE(l.filesShown);
  EXPECT_EQ(l.sizeFiles, 2000);
  EXPECT_DOUBLE_EQ(l.lstFiles.left, 12000 - 75 - 2000);
  EXPECT_DOUBLE_EQ(l.editor.right(), l.lstFiles.left - 75);
  EXPECT_DOUBLE_EQ(l.jbZip.top, 9000 - 780);
  EXPECT_DOUBLE_EQ(l.lstFiles.bottom(), l.jbZip.top - 75);
  EXPECT_DOUBLE_EQ(l.filesColumnWidth, 1900);
  // The strip: from the list's left - 75 to its left, over the list's height.
  EXPECT_TRUE(ui::InSplitter(l, l.lstFiles.left - 75, l.lstFiles.top));
  // The strip includes both its edges, here 9850 and 9925, as well as the list's top and bottom;
  // one twip outside is a miss.
  EXPECT_TRUE(ui::InSplitter(l, l.lstFiles.left, l.lstFiles.bottom()));
  EXPECT_FALSE(ui::InSplitter(l, l.lstFiles.left - 76, l.lstFiles.top));
  EXPECT_FALSE(ui::InSplitter(l, l.lstFiles.left + 1, l.lstFiles.top));
  EXPECT_FALSE(ui::InSplitter(l, l.lstFiles.left, l.lstFiles.top - 1));
  // Dragging to the far left or right is held at 3000 and 1750.
  in.sizeFiles = ui::SplitterWidth(12000, 0);
  EXPECT_EQ(ArrangeLetter(in).sizeFiles, 3000);
  in.sizeFiles = ui::SplitterWidth(12000, 12000);
  EXPECT_EQ(ArrangeLetter(in).sizeFiles, 1750);
  // Between the limits the width is rounded: 11925 - 9000.4 = 2924.6 becomes 2925.
  in.sizeFiles = ui::SplitterWidth(12000, 9000.4);
  EXPECT_EQ(ArrangeLetter(in).sizeFiles, 2925);
}

TEST(LetterLayout, AddressBoxHeightFollowsTheTextWidth) {
  // A box grows once its text is wider than the box less 500: 8425 still fits in 8925, 8426 does
  // not. There is one grown height, 2.5 lines of 285. Empty text keeps a single line, and a box
  // narrower than 500 grows for a short text.
  const struct {
    double text, box, want;
  } cases[] = {{8425, 8925, 285}, {8426, 8925, 712.5}, {0, 8925, 285}, {100, 400, 712.5}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ui::WantedBoxHeight(c.text, c.box), c.want) << c.text;
}

TEST(LetterLayout, RestoreLetterPlacement) {
  // Only a normal window (0) is raised to the minimum size. Minimised (1) and the unknown state 7
  // come back as maximised (2), and a maximised window keeps even a size of 100 by 100.
  const struct {
    int16_t state;
    int32_t w, h;
    int16_t wantState;
    int32_t wantW, wantH;
  } cases[] = {{1, 5000, 5000, 2, 5000, 5000},
               {0, 9000, 7000, 0, 10310, 7200},
               {0, 12000, 9000, 0, 12000, 9000},
               {2, 100, 100, 2, 100, 100},
               {7, 12000, 9000, 2, 12000, 9000}};
  for (const auto& c : cases) {
    const ItemPlacement p = RestorePlacement(c.state, c.w, c.h, ui::LetterDesign::kMinWidth,
                                             ui::LetterDesign::kMinHeight);
    EXPECT_EQ(p.state, c.wantState);
    EXPECT_EQ(p.width, c.wantW);
    EXPECT_EQ(p.height, c.wantH);
  }
}

}  // namespace
}  // namespace vt::test

// The main window's layout and the correction of the stored placement, as tables.
#include <gtest/gtest.h>

#include "ui/frame/layout.h"

using namespace vt::ui;

namespace {

// Sets only the client size; the other inputs keep the defaults of LayoutInput, and a test
// switches on just the options it is about.
LayoutInput Window(int32_t w, int32_t h) {
  LayoutInput in;
  in.ScaleWidth = w;
  in.ScaleHeight = h;
  return in;
}

// The pointer to member lets a table row name the pane it checks, so one loop can read that pane
// out of any LayoutResult.
struct RectCase {
  const char* what;
  const TwipRect LayoutResult::*rect;
  TwipRect want;
};

// EXPECT rather than ASSERT: a wrong left edge still lets the other four fields be reported, each
// with the pane's name.
void ExpectRect(const char* what, const TwipRect& got, const TwipRect& want) {
  EXPECT_EQ(got.left, want.left) << what;
  EXPECT_EQ(got.top, want.top) << what;
  EXPECT_EQ(got.width, want.width) << what;
  EXPECT_EQ(got.height, want.height) << what;
  EXPECT_EQ(got.visible, want.visible) << what;
}

}  // namespace

// A 12000 x 9000 client area with the start sizes and every option off.
TEST(Layout, PanesOfTheDefaultWindow) {
  // The expected numbers hang together. The panes end at 8120, which is 100 above the lower
  // buttons at 8220. The middle column starts at 100 + 2000 + 100 = 2200 and ends 100 before the
  // right column at 9900, so it is 7600 wide. A list starts 345 below the top of its 375 high
  // caption, so the two overlap by 30.
  LayoutInput in = Window(12000, 9000);
  PaneSizes s;
  const LayoutResult o = ComputeLayout(in, s);
  EXPECT_EQ(o.buttonsTop, 100);
  EXPECT_EQ(o.lowerButtonsTop, 8220);  // 75 above the status bar
  EXPECT_EQ(o.mPreviewTop, 5620);
  EXPECT_TRUE(o.layoutButtonWidths);
  EXPECT_TRUE(o.sizeContactColumns);
  // Hidden panes are listed too, since most of them still get a computed place: fmePreview has its
  // full rectangle with visible false, while shpFind stays all zero.
  const RectCase cases[] = {
      {"lblMain", &LayoutResult::lblMain, {100, 575, 11775, 315, true}},
      {"lblTime", &LayoutResult::lblTime, {7960, 575, 3915, 315, false}},
      {"fmeFolders", &LayoutResult::fmeFolders, {100, 890, 2000, 375, true}},
      {"tvFolders", &LayoutResult::tvFolders, {100, 1235, 2000, 6885, true}},
      {"fmeFavorites", &LayoutResult::fmeFavorites, {9900, 6570, 2000, 375, true}},
      {"lstFavorites", &LayoutResult::lstFavorites, {9900, 6915, 2000, 1205, true}},
      {"fmeContacts", &LayoutResult::fmeContacts, {9900, 890, 2000, 375, true}},
      {"lstContacts", &LayoutResult::lstContacts, {9900, 1235, 2000, 5260, true}},
      {"fmePreview", &LayoutResult::fmePreview, {2200, 5620, 7600, 645, false}},
      {"WebBrowser1", &LayoutResult::WebBrowser1, {2200, 5620, 7600, 2500, true}},
      {"fmeInbox", &LayoutResult::fmeInbox, {2200, 890, 7600, 375, true}},
      {"lstInbox", &LayoutResult::lstInbox, {2200, 1235, 7600, 4285, true}},
      {"shpFind", &LayoutResult::shpFind, {0, 0, 0, 0, false}},
      {"cbStatus", &LayoutResult::cbStatus, {10645, 8750, 1005, 225, true}},
      {"fmeNotebook", &LayoutResult::fmeNotebook, {2200, 5620, 7600, 375, false}},
  };
  // Applies the stored member pointer to this result, then compares the pane it selects.
  for (const RectCase& c : cases) ExpectRect(c.what, o.*(c.rect), c.want);
  EXPECT_EQ(o.ProgressBar1.left, 12000 - 6000 - 250);
  EXPECT_EQ(o.ProgressBar1.top, 9000 - 330 + 50);
  EXPECT_EQ(o.ProgressBar1.width, 1450);
}

// The options of the view menu and the attachment list change the middle column only.
TEST(Layout, MiddleColumnOverOptions) {
  // The first four flags are inputs, the rectangles are what they must produce. The name files_
  // has its underscore because files is already the flag.
  struct Case {
    bool heading, files, find, notebook;
    TwipRect web, files_, inbox, preview, notebookList;
  };
  // With the heading, the preview starts at 5620 + 645 - 12 = 6253 and is 8120 - 6253 = 1867 high.
  // The attachment list takes that same height from 6265, so it ends 12 lower, at 8132. While
  // hidden it has left and width 0 but keeps its top and height. In the notebook case the heading
  // option is on as well: the preview keeps the place it has under a heading and only its visible
  // flag goes off.
  const Case cases[] = {
      // heading checked: the preview starts 12 above the heading's bottom, the files at it
      {true,
       false,
       false,
       false,
       {2200, 6253, 7600, 1867, true},
       {0, 6265, 0, 1867, false},
       {2200, 1235, 7600, 4285, true},
       {2200, 5620, 7600, 645, true},
       {2200, 5965, 7600, 2155, false}},
      // attachment list shown: the preview is SizeFiles + g narrower, the list ends at X2
      {false,
       true,
       false,
       false,
       {2200, 5620, 5500, 2500, true},
       {7800, 5620, 2000, 2500, true},
       {2200, 1235, 7600, 4285, true},
       {2200, 5620, 7600, 645, false},
       {2200, 5965, 7600, 2155, false}},
      {true,
       true,
       false,
       false,
       {2200, 6253, 5500, 1867, true},
       {7800, 6265, 2000, 1867, true},
       {2200, 1235, 7600, 4285, true},
       {2200, 5620, 7600, 645, true},
       {2200, 5965, 7600, 2155, false}},
      // find bar: the message list's caption moves below it, its bottom stays
      {false,
       false,
       true,
       false,
       {2200, 5620, 7600, 2500, true},
       {0, 5620, 0, 2500, false},
       {2200, 1880, 7600, 3640, true},
       {2200, 5620, 7600, 645, false},
       {2200, 5965, 7600, 2155, false}},
      // notebook: takes the place of heading and preview; the message list keeps its size
      {true,
       false,
       false,
       true,
       {2200, 6253, 7600, 1867, false},
       {0, 6265, 0, 1867, false},
       {2200, 1235, 7600, 4285, true},
       {2200, 5620, 7600, 645, false},
       {2200, 5965, 7600, 2155, true}},
  };
  for (const Case& c : cases) {
    LayoutInput in = Window(12000, 9000);
    in.showPreviewHeading = c.heading;
    in.filesVisible = c.files;
    in.showFind = c.find;
    in.showNotebook = c.notebook;
    // Fresh sizes for each case, because ComputeLayout writes its corrections back into them and
    // one case must not feed the next.
    PaneSizes s;
    const LayoutResult o = ComputeLayout(in, s);
    // The checks below name only the pane; the trace adds the combination of options to a failure.
    SCOPED_TRACE(testing::Message() << "heading " << c.heading << " files " << c.files << " find " << c.find
                                    << " notebook " << c.notebook);
    ExpectRect("WebBrowser1", o.WebBrowser1, c.web);
    ExpectRect("lstFiles", o.lstFiles, c.files_);
    ExpectRect("lstInbox", o.lstInbox, c.inbox);
    ExpectRect("fmePreview", o.fmePreview, c.preview);
    ExpectRect("lstNotebook", o.lstNotebook, c.notebookList);
    // Checked only while the list is shown: 1900 is 100 less than the list's width of 2000.
    if (c.files) {
      EXPECT_EQ(o.filesFirstColumn, 1900);
    }
    // The bar takes the caption's former top, 890, and its height of 645 is what the message list
    // loses: 4285 - 645 = 3640. The button's left is 7075, which leaves 4795 for the text field.
    if (c.find) {
      ExpectRect("shpFind", o.shpFind, {2200, 890, 7600, 645, true});
      EXPECT_EQ(o.jbSearchLeft, 7600 - 150 - 375);
      EXPECT_EQ(o.txtFindWidth, o.jbSearchLeft - 150 - 2130);
    }
  }
}

// Pane sizes out of their limits are corrected and kept corrected (so they are saved so).
TEST(Layout, PaneSizeLimits) {
  struct Case {
    const char* what;
    int32_t height;
    PaneSizes in, want;
  };
  // In the first row 4000 comes down to 3000, while 1000 and 800 go up to 1500. The third and
  // fourth sizes have a lower limit of 1200 and an upper one that depends on the window's height.
  const Case cases[] = {
      {"wide panes", 9000, {4000, 1000, 2000, 2500, 800}, {3000, 1500, 2000, 2500, 1500}},
      {"in range", 9000, {1500, 3000, 1200, 1200, 3000}, {1500, 3000, 1200, 1200, 3000}},
      {"small heights", 9000, {2000, 2000, 100, 0, 2000}, {2000, 2000, 1200, 1200, 2000}},
      // three quarters of 9000 - 330 - 75 - 475 = 6090
      {"tall preview", 9000, {2000, 2000, 7000, 7000, 2000}, {2000, 2000, 6090, 6090, 2000}},
      // 0.75 * 8121 = 6090.75 rounds to 6091
      {"rounded limit", 9001, {2000, 2000, 7000, 7000, 2000}, {2000, 2000, 6091, 6091, 2000}},
      // 0.75 * (3000 - 880) = 1590
      {"low window", 3000, {2000, 2000, 2000, 2500, 2000}, {2000, 2000, 1590, 1590, 2000}},
      // the limit 840 is under 1200: 1200 wins
      {"very low window", 2000, {2000, 2000, 2000, 2500, 2000}, {2000, 2000, 1200, 1200, 2000}},
  };
  for (const Case& c : cases) {
    LayoutInput in = Window(12000, c.height);
    // A copy, since the sizes are passed by reference and corrected in place.
    PaneSizes s = c.in;
    // The layout itself is ignored here; the corrected sizes are the result under test.
    ComputeLayout(in, s);
    EXPECT_EQ(s.SizeLeft, c.want.SizeLeft) << c.what;
    EXPECT_EQ(s.SizeRight, c.want.SizeRight) << c.what;
    EXPECT_EQ(s.SizeFavorites, c.want.SizeFavorites) << c.what;
    EXPECT_EQ(s.SizePreview, c.want.SizePreview) << c.what;
    EXPECT_EQ(s.SizeFiles, c.want.SizeFiles) << c.what;
  }
}

// A very small maximised window gives negative formula heights: the panes become empty.
TEST(Layout, NoNegativeSizes) {
  // With panes 2000 wide on both sides, the middle column would be 900 - 100 - 2200 = -1400 wide.
  // The panes would end at 2000 - 880 = 1120, above the 1235 where the folder tree starts.
  LayoutInput in = Window(3000, 2000);
  // The find bar moves the top of the message list down by another 645, so its height falls still
  // further below zero.
  in.showFind = true;
  PaneSizes s;
  const LayoutResult o = ComputeLayout(in, s);
  for (const TwipRect* r : {&o.lstInbox, &o.tvFolders, &o.lstContacts, &o.WebBrowser1, &o.lstFavorites, &o.fmeInbox}) {
    EXPECT_GE(r->width, 0);
    EXPECT_GE(r->height, 0);
  }
}

// The button widths are laid out only for drag value 0. The contact columns are sized for 0 and 2,
// but not for 1 or 5.
TEST(Layout, SplitterDragSkipsWidths) {
  struct Case {
    int16_t drag;
    bool buttons, columns;
  };
  const Case cases[] = {{0, true, true}, {1, false, false}, {2, false, true}, {5, false, false}};
  for (const Case& c : cases) {
    LayoutInput in = Window(12000, 9000);
    in.splitterDrag = c.drag;
    PaneSizes s;
    const LayoutResult o = ComputeLayout(in, s);
    EXPECT_EQ(o.layoutButtonWidths, c.buttons) << c.drag;
    EXPECT_EQ(o.sizeContactColumns, c.columns) << c.drag;
  }
}

// Width and height are raised separately to at least 11750 and 8000, and the return value tells
// whether either changed. A maximised window keeps its size, however small.
TEST(Layout, OuterSizeSnapsOnlyWhenNormal) {
  struct Case {
    bool maximised;
    int32_t w, h, wantW, wantH;
    bool changed;
  };
  const Case cases[] = {
      {false, 9000, 5000, 11750, 8000, true},
      {false, 11750, 8000, 11750, 8000, false},
      {false, 20000, 7999, 20000, 8000, true},
      {true, 9000, 5000, 9000, 5000, false},
  };
  for (const Case& c : cases) {
    // Copies, because SnapOuterSize changes both arguments in place.
    int32_t w = c.w, h = c.h;
    EXPECT_EQ(SnapOuterSize(c.maximised, w, h), c.changed);
    EXPECT_EQ(w, c.wantW);
    EXPECT_EQ(h, c.wantH);
  }
}

// Screen 20000 x 15000 twips; the hidden window's inner size 12000 x 9000.
TEST(RestoreWindow, PlacementCorrections) {
  struct Case {
    const char* what;
    WindowPlacement in, want;
  };
  // Centring uses the inner size, not the stored one: (20000 - 12000) / 2 = 4000, where the stored
  // width of 14000 would give 3000. A negative position becomes 0 and is not centred, so only a
  // stored 0 asks for centring. The largest left and top are 1500 short of the screen's size,
  // 18500 and 13500, and a window exactly there stays. A window that opens maximised keeps its
  // stored position and size.
  const Case cases[] = {
      {"maximised stays", {2, 5, 6, 7, 8}, {2, 5, 6, 7, 8}},
      {"minimised opens maximised", {1, 500, 500, 12000, 9000}, {2, 500, 500, 12000, 9000}},
      {"unknown state", {7, 500, 500, 12000, 9000}, {2, 500, 500, 12000, 9000}},
      {"normal as stored", {0, 500, 600, 12000, 9000}, {0, 500, 600, 12000, 9000}},
      {"left and top 0 centre by the inner size", {0, 0, 0, 14000, 10000}, {0, 4000, 3000, 14000, 10000}},
      {"too small", {0, 500, 600, 5000, 100}, {0, 500, 600, 11750, 8000}},
      {"negative", {0, -500, -1, 12000, 9000}, {0, 0, 0, 12000, 9000}},
      {"beyond the screen", {0, 30000, 16000, 12000, 9000}, {0, 18500, 13500, 12000, 9000}},
      {"just inside", {0, 18500, 13500, 12000, 9000}, {0, 18500, 13500, 12000, 9000}},
  };
  for (const Case& c : cases) {
    // The screen's width and height come first, then the window's inner size.
    const WindowPlacement p = CorrectPlacement(c.in, 20000, 15000, 12000, 9000);
    EXPECT_EQ(p.state, c.want.state) << c.what;
    EXPECT_EQ(p.left, c.want.left) << c.what;
    EXPECT_EQ(p.top, c.want.top) << c.what;
    EXPECT_EQ(p.width, c.want.width) << c.what;
    EXPECT_EQ(p.height, c.want.height) << c.what;
  }
  // Centring rounds half to even: (20001 - 12000) / 2 = 4000.5.
  EXPECT_EQ(CorrectPlacement({0, 0, 500, 12000, 9000}, 20001, 15000, 12000, 9000).left, 4000);
}

/*
 * Calculates, in twips, where the panes of the main window go, using plain arithmetic on its
 * arguments and no widgets. ComputeLayout first limits the caller's pane sizes in place, then
 * works from the outer edges inwards: button rows, heading, side panes, middle column. Later
 * rectangles read earlier ones, so the order of the steps matters. Separate functions keep the
 * window's outer size and its stored placement within bounds.
 */
#include "ui/frame/layout.h"

#include <algorithm>
#include <cmath>

namespace vt::ui {

namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

// Negative sizes (a very low window with the find bar shown) become empty panes.
void NoNegative(TwipRect& r) {
  r.width = std::max<int32_t>(r.width, 0);
  r.height = std::max<int32_t>(r.height, 0);
}

// The upper limit of the preview and favorites heights: three quarters of the room between
// the upper button row and the status bar.
double HeightLimit(const LayoutInput& in) {
  const int32_t b = in.ScaleTop + in.ScaleHeight;
  // With a bottom of 8000, status bar 330, borders 75 and buttons 375, this is 0.75 * (8000 - 330
  // - 75 - 450) = 5358.75.
  return 0.75 * (b - in.statusHeight - 75 - (in.gBorders + in.buttonHeight));
}

// The floor is applied last and so wins over the limit: with a limit of 900, a size of 2000 drops
// to 900 and then rises to 1200.
void ClampHeight(int32_t& size, double limit) {
  if (limit < size) size = RoundTwips(limit);
  if (size < 1200) size = 1200;
}

}  // namespace

// In the default rounding mode halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundTwips(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Returns true only if a size was raised, so the caller can tell whether to apply it. A maximised
// window is left as it is.
bool SnapOuterSize(bool maximised, int32_t& outerWidth, int32_t& outerHeight) {
  if (maximised) return false;
  bool changed = false;
  if (outerWidth < kMinOuterWidth) outerWidth = kMinOuterWidth, changed = true;
  if (outerHeight < kMinOuterHeight) outerHeight = kMinOuterHeight, changed = true;
  return changed;
}

// Writes the limits back into the caller's sizes, so a splitter dragged too far does not leave an
// excess behind: a SizeLeft of 3400 is stored as 3000.
void ClampPaneSizes(const LayoutInput& in, PaneSizes& s) {
  s.SizeLeft = Clamp(s.SizeLeft, 1500, 3000);
  s.SizeRight = Clamp(s.SizeRight, 1500, 3000);
  const double limit = HeightLimit(in);
  ClampHeight(s.SizePreview, limit);
  ClampHeight(s.SizeFavorites, limit);
  s.SizeFiles = Clamp(s.SizeFiles, 1500, 3000);
}

LayoutResult ComputeLayout(const LayoutInput& in, PaneSizes& s) {
  ClampPaneSizes(in, s);
  LayoutResult o;
  const int32_t g = in.gBorders;
  const int32_t S = in.statusHeight;
  const int32_t R = in.ScaleLeft + in.ScaleWidth;
  const int32_t B = in.ScaleTop + in.ScaleHeight;

  // Button rows.
  o.buttonsTop = g;
  o.lowerButtonsTop = B - S - RoundTwips(0.75 * g) - in.buttonHeight;
  o.layoutButtonWidths = in.splitterDrag == 0;
  // Common lower edge of the side lists and the preview, one border above the lower buttons.
  const int32_t T2 = o.lowerButtonsTop - g;

  // Heading bar and the date at its right end (shown by the heading timer).
  o.lblMain = {g, o.buttonsTop + in.buttonHeight + g, 0, kHeadingHeight, true};
  o.lblMain.width = in.ScaleWidth - g - o.lblMain.left - 25;
  o.lblTime = {o.lblMain.left + o.lblMain.width - kTimeWidth, o.lblMain.top, kTimeWidth, kHeadingHeight, false};
  const int32_t H0 = o.lblMain.bottom();

  // Folder pane.
  o.fmeFolders = {g, H0, s.SizeLeft, kCaptionHeight, true};
  o.tvFolders = {g, o.fmeFolders.bottom() - 30, s.SizeLeft, 0, true};
  o.tvFolders.height = T2 - o.tvFolders.top;

  // Favorites, then contacts above them.
  const int32_t rightLeft = R - g - s.SizeRight;
  // Favorites come first because the contact list's height is measured up to their caption.
  o.fmeFavorites = {rightLeft, B - S - g - s.SizeFavorites, s.SizeRight, kCaptionHeight, true};
  o.lstFavorites = {rightLeft, o.fmeFavorites.bottom() - 30, s.SizeRight, 0, true};
  o.lstFavorites.height = T2 - o.lstFavorites.top;
  o.fmeContacts = {rightLeft, H0, s.SizeRight, kCaptionHeight, true};
  o.lstContacts = {rightLeft, o.fmeContacts.bottom() - 30, s.SizeRight, 0, true};
  o.lstContacts.height = (o.fmeFavorites.top - 75) - o.lstContacts.top;

  // Middle column: preview heading, preview, attachment list.
  const int32_t X1 = o.fmeFolders.right() + g;
  const int32_t X2 = R - g - s.SizeRight - g;
  // The preview is measured upwards from its fixed lower edge: with T2 at 7000 and a size of 2500
  // it starts at 4500.
  o.mPreviewTop = RoundTwips(static_cast<double>(T2) - s.SizePreview);
  o.fmePreview = {X1, o.mPreviewTop, X2 - X1, kPreviewHeadingHeight, in.showPreviewHeading};
  o.WebBrowser1.left = X1;
  o.WebBrowser1.top = in.showPreviewHeading ? o.fmePreview.bottom() - 12 : o.mPreviewTop;
  o.WebBrowser1.height = T2 - o.WebBrowser1.top;
  o.WebBrowser1.visible = true;
  o.lstFiles.top = in.showPreviewHeading ? o.fmePreview.bottom() : o.mPreviewTop;
  o.lstFiles.height = o.WebBrowser1.height;
  o.lstFiles.visible = in.filesVisible;
  if (in.filesVisible) {
    o.lstFiles.left = o.fmeContacts.left - g - s.SizeFiles;
    o.lstFiles.width = s.SizeFiles;
    o.filesFirstColumn = s.SizeFiles - 100;
    o.WebBrowser1.width = X2 - X1 - s.SizeFiles - g;
  } else {
    o.WebBrowser1.width = X2 - X1;
  }

  // Find bar and the message list under it.
  int32_t inboxTop = H0;
  // The find bar takes its height from the message list, whose lower edge stays tied to the
  // preview.
  if (in.showFind) {
    o.shpFind = {X1, H0, X2 - X1, kFindHeight, true};
    o.jbSearchLeft = o.shpFind.width - 150 - in.searchButtonWidth;
    o.txtFindWidth = o.jbSearchLeft - 150 - kTxtFindLeft;
    inboxTop = o.shpFind.bottom();
  }
  o.fmeInbox = {X1, inboxTop, X2 - X1, kCaptionHeight, true};
  o.lstInbox = {X1, o.fmeInbox.bottom() - 30, X2 - X1, 0, true};
  o.lstInbox.height = (o.mPreviewTop - g) - o.lstInbox.top;

  // Dragging splitter 2 changes SizeRight, and so the contact list's width; during the other drags
  // the columns can stay.
  o.sizeContactColumns = in.splitterDrag == 0 || in.splitterDrag == 2;

  // Status bar overlays.
  o.ProgressBar1 = {R - (in.panelStatus + in.panelSecurity + in.panelItems + in.panelProgress) - 250, B - S + 50,
                    in.panelProgress - 50, S - 80, false};
  o.cbStatus = {R - 350 - kStatusCheckWidth, B - 25 - kStatusCheckHeight, kStatusCheckWidth, kStatusCheckHeight, true};

  // Notebook in place of the preview.
  o.fmeNotebook = {X1, T2 - s.SizePreview, X2 - X1, kCaptionHeight, in.showNotebook};
  o.lstNotebook = {o.lstInbox.left, kCaptionHeight + o.mPreviewTop - 30, o.lstInbox.width, 0, in.showNotebook};
  o.lstNotebook.height = T2 - o.lstNotebook.top;
  if (in.showNotebook) {
    o.WebBrowser1.visible = false;
    o.fmePreview.visible = false;
  }

  // Has to come last, since these sizes were found by subtraction and can fall below zero in a
  // small window.
  for (TwipRect* r : {&o.tvFolders, &o.lstFavorites, &o.lstContacts, &o.fmePreview, &o.WebBrowser1, &o.lstFiles,
                      &o.shpFind, &o.fmeInbox, &o.lstInbox, &o.lstNotebook, &o.lblMain})
    NoNegative(*r);
  return o;
}

WindowPlacement CorrectPlacement(WindowPlacement p, int32_t screenWidth, int32_t screenHeight, int32_t scaleWidth,
                                 int32_t scaleHeight) {
  // A state other than 0 or 2 becomes 2, and state 2 returns at once with its position and size
  // untouched.
  if (p.state != 0 && p.state != 2) p.state = 2;
  if (p.state == 2) return p;
  // Zero counts as "no position stored" and centres the window: a 19200 wide screen and a 9000
  // wide window give 5100.
  if (p.left == 0) p.left = RoundTwips(screenWidth / 2.0 - scaleWidth / 2.0);
  if (p.top == 0) p.top = RoundTwips(screenHeight / 2.0 - scaleHeight / 2.0);
  if (p.width < kMinOuterWidth) p.width = kMinOuterWidth;
  if (p.height < kMinOuterHeight) p.height = kMinOuterHeight;
  if (p.left < 0) p.left = 0;
  if (p.top < 0) p.top = 0;
  // Keeps the window's corner at least 1500 twips inside the right and bottom edges: on a 19200
  // wide screen, 18500 becomes 17700.
  if (p.left > screenWidth - 1500) p.left = screenWidth - 1500;
  if (p.top > screenHeight - 1500) p.top = screenHeight - 1500;
  return p;
}

}  // namespace vt::ui

// The main window's layout as a pure computation: from the client area, the stored pane
// sizes and the check marks of the view menu to the rectangle of every pane, caption bar,
// button row and status overlay, all in twips. The window applies the result; tests read
// it as tables without a display.
#pragma once
#include <cstdint>

namespace vt::ui {

struct TwipRect {
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool visible = false;
  int32_t right() const { return left + width; }
  int32_t bottom() const { return top + height; }
};

// The five pane sizes that the user drags and Prefs.dat keeps.
struct PaneSizes {
  int32_t SizeLeft = 2000;
  int32_t SizeRight = 2000;
  int32_t SizeFavorites = 2000;
  int32_t SizePreview = 2500;
  int32_t SizeFiles = 2000;
};

struct LayoutInput {
  // Client area.
  int32_t ScaleLeft = 0, ScaleTop = 0, ScaleWidth = 0, ScaleHeight = 0;
  int32_t gBorders = 100;
  int32_t statusHeight = 330;  // S
  int32_t buttonHeight = 375;
  // Check marks and visibilities that the layout reads.
  bool showPreviewHeading = false;  // mnuToolsLabels
  bool showFind = false;            // mnuEditFind
  bool showNotebook = false;        // mnuViewNotebook
  bool filesVisible = false;        // lstFiles shown by the preview
  int16_t splitterDrag = 0;         // mSplitterDrag
  // Widths of the status bar panels under the progress bar, and of the find button.
  int32_t panelProgress = 1500, panelItems = 1500, panelSecurity = 1500, panelStatus = 1500;
  int32_t searchButtonWidth = 375;
};

struct LayoutResult {
  int32_t buttonsTop = 0;           // top of the upper button row (JBNew ...)
  int32_t lowerButtonsTop = 0;      // top of the lower button row (JBRead ...)
  bool layoutButtonWidths = false;  // ToolbarLayout runs (no splitter drag)
  TwipRect lblMain, lblTime;
  TwipRect fmeFolders, tvFolders;
  TwipRect fmeFavorites, lstFavorites;
  TwipRect fmeContacts, lstContacts;
  bool sizeContactColumns = false;  // "Sort" columns 0, "Name" the list's width - 400
  TwipRect fmePreview, WebBrowser1, lstFiles;
  int32_t filesFirstColumn = 0;
  int32_t mPreviewTop = 0;
  TwipRect shpFind;
  int32_t jbSearchLeft = 0, txtFindWidth = 0;  // relative to the find bar
  TwipRect fmeInbox, lstInbox;
  TwipRect ProgressBar1, cbStatus;
  TwipRect fmeNotebook, lstNotebook;
};

// Fixed sizes of the design.
inline constexpr int32_t kMinOuterWidth = 11750;
inline constexpr int32_t kMinOuterHeight = 8000;
inline constexpr int32_t kCaptionHeight = 375;
inline constexpr int32_t kHeadingHeight = 315;
inline constexpr int32_t kTimeWidth = 3915;
inline constexpr int32_t kFindHeight = 645;
inline constexpr int32_t kTxtFindLeft = 2130;
inline constexpr int32_t kPreviewHeadingHeight = 645;
inline constexpr int32_t kStatusCheckWidth = 1005, kStatusCheckHeight = 225;

// Round half to even, as the stores' integer assignment does.
int32_t RoundTwips(double v);

// The outer size a normal window is snapped to (at least 11750 x 8000); a maximised window
// keeps its size. Returns true when the size changes.
bool SnapOuterSize(bool maximised, int32_t& outerWidth, int32_t& outerHeight);

// Keeps the pane sizes to their limits for the given client area (written back, so that
// the corrected values are saved).
void ClampPaneSizes(const LayoutInput& in, PaneSizes& sizes);

// The whole layout; clamps `sizes` first.
LayoutResult ComputeLayout(const LayoutInput& in, PaneSizes& sizes);

// The stored window placement and its correction before the window is first shown.
struct WindowPlacement {
  int16_t state = 0;  // 0 normal, 2 maximised (anything else is taken as 2)
  int32_t left = 0, top = 0, width = 0, height = 0;
};
// Corrects `stored` for a screen of screenWidth x screenHeight twips and a window whose
// current inner size is scaleWidth x scaleHeight. A maximised result keeps the other fields.
WindowPlacement CorrectPlacement(WindowPlacement stored, int32_t screenWidth, int32_t screenHeight, int32_t scaleWidth,
                                 int32_t scaleHeight);

}  // namespace vt::ui

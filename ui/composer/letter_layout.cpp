/*
 * Works out where the letter window's controls stand, from the top down: button row, band, header
 * box, tool row, then editor and attachment list, so a taller part pushes down what follows.
 * ArrangeLetter keeps nothing between calls; the caller passes in the present state and gets a
 * complete set of rectangles back. A splitter drag closes the circle: InSplitter tests the pointer
 * against the last arrangement, SplitterWidth turns it into a list width, and that width goes in
 * as sizeFiles next time.
 */
#include "ui/composer/letter_layout.h"

#include <cmath>

namespace vt::ui {

namespace {
using D = LetterDesign;
}

LetterLayout ArrangeLetter(const LetterLayoutInput& in) {
  LetterLayout out;
  const double W = in.clientWidth, H = in.clientHeight;
  int32_t size = in.sizeFiles;
  if (size < D::kSizeFilesMin) size = D::kSizeFilesMin;
  if (size > D::kSizeFilesMax) size = D::kSizeFilesMax;
  out.sizeFiles = size;

  // The button row.
  const double b = (W - 375) / 10;
  // The 375 taken from W is 75 at each side plus nine gaps of 25, so W = 10375 gives ten buttons
  // of 1000 and the last ends at W - 75.
  double left = 75;
  for (auto& r : out.buttons) {
    r = {left, 75, b, D::kButtonHeight};
    left = r.right() + 25;
  }
  const double row = out.buttons[0].bottom() + 25;

  // The band and the top of the header box.
  double headerTop = row;
  if (in.sent) {
    out.bandShown = true;
    out.band = {75, row, W - 150, D::kBandHeight};
    out.logPicture = {125, D::kLogPictureTop, D::kLogPicture, D::kLogPicture};
    const double labelLeft = out.logPicture.right() + 75;
    out.logLabel = {labelLeft, D::kLogLabelTop, out.band.width - labelLeft - 75, D::kLogLabelHeight};
    // The toggles are set from the band's right end, cmdLog first because cmdReceipts stands 75 to
    // its left.
    out.cmdLog = {out.band.width - 75 - D::kToggleWidth, D::kToggleTop, D::kToggleWidth, D::kToggleHeight};
    out.cmdReceipts = {out.cmdLog.left - 75 - D::kToggleWidth, D::kToggleTop, D::kToggleWidth, D::kToggleHeight};
    headerTop = out.band.bottom() + 25;
  }

  // The header box and its rows (relative to the box).
  const double w = W - 150;
  const double boxWidth = w - 1300;
  out.txtTo = {1150, 200, boxWidth, in.toHeight};
  out.txtCC = {1150, out.txtTo.bottom() + 50, boxWidth, in.ccHeight};
  out.txtBCC = {1150, out.txtCC.bottom() + 50, boxWidth, in.bccHeight};
  // A hidden BCC box still gets a rectangle, but the subject moves up into its place: with
  // one-line boxes its top is 870, and 1205 when BCC is shown.
  out.txtSubject = {1150, (in.bccShown ? out.txtBCC.bottom() : out.txtCC.bottom()) + 50, boxWidth, D::kLineHeight};
  const double pickLeft = 1150 - 100 - D::kPickWidth;
  out.jbTo = {pickLeft, out.txtTo.top, D::kPickWidth, D::kPickHeight};
  out.jbCC = {pickLeft, out.txtCC.top, D::kPickWidth, D::kPickHeight};
  out.jbBCC = {pickLeft, out.txtBCC.top, D::kPickWidth, D::kPickHeight};
  out.lblSubject = {out.txtSubject.left - 100 - D::kSubjectLabelWidth, out.txtSubject.top + 50, D::kSubjectLabelWidth,
                    D::kLineHeight - 50};
  out.header = {75, headerTop, w, out.txtSubject.bottom() + 125};

  // The tool row (placed in both modes).
  out.toolTop = out.header.bottom() + 75;
  out.cmbFont = {125, out.toolTop, D::kFontBoxWidth, D::kBoxHeight};
  out.cmbSize = {out.cmbFont.right() + 50, out.toolTop, D::kSizeBoxWidth, D::kBoxHeight};
  left = out.cmbSize.right() + 50;
  for (auto& r : out.tools) {
    r = {left, out.toolTop, D::kToolWidth, D::kToolHeight};
    left = r.right() + 25;
  }

  // The attachment list, the Zip button and the editors.
  const double e = std::round(in.html ? out.toolTop + out.tools[0].height + 75 : out.header.bottom() + 100);
  // Plain text lets the editor cover the tool row's place. Unsent, without BCC and with one-line
  // boxes it starts at 1855, in HTML at 2280.
  out.editorTop = e;
  out.filesShown = in.fileRows > 0;
  const double filesLeft = W - 75 - size;
  out.jbZip = {filesLeft, H - D::kStatusHeight - 75 - D::kZipHeight, static_cast<double>(size), D::kZipHeight};
  out.lstFiles = {filesLeft, e, static_cast<double>(size), out.jbZip.top - 75 - e};
  out.filesColumnWidth = size - 100;
  // One 75 is the splitter strip beside the list, the other the editor's own left margin.
  const double editorWidth = out.filesShown ? out.lstFiles.left - 75 - 75 : W - 150;
  out.editor = {75, e, editorWidth, H - D::kStatusHeight - e - 50};

  // The receipts list and the send-log box, below the band.
  const double paneTop = out.band.bottom() + 75;
  // Without a band its rectangle is all zero, so these panes start at 75.
  out.receipts = {75, paneTop, W - 150, H - 75 - paneTop};
  out.log = out.receipts;
  const double third = (out.receipts.width - 3900) / 3;
  // The 3900 is the two fixed columns, 3500 together, plus 400 left free.
  out.receiptColumns = {1500, third, third, third, 2000};
  return out;
}

bool InSplitter(const LetterLayout& layout, double x, double y) {
  const TwipsRect& l = layout.lstFiles;
  return x >= l.left - 75 && x <= l.left && y >= l.top && y <= l.top + l.height;
}

// Inverse of the list's left edge above: W = 10310 and x = 8000 give 2235.
int32_t SplitterWidth(double clientWidth, double x) { return static_cast<int32_t>(std::lround(clientWidth - 75 - x)); }

double WantedBoxHeight(double textWidth, double boxWidth, double lineHeight) {
  return textWidth <= boxWidth - 500 ? lineHeight : 2.5 * lineHeight;
}

}  // namespace vt::ui

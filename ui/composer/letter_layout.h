// Where the letter window's controls stand, computed from the window's client size and
// state alone (twips), so that the arrangement is tested without a display. The window
// converts the result to pixels and applies it.
#pragma once
#include <array>
#include <cstdint>

namespace vt::ui {

struct TwipsRect {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

// The letter window's fixed sizes, in twips. A normal window is no smaller than kMinWidth by
// kMinHeight, so the whole tool row (it ends at 10090) stays inside it.
struct LetterDesign {
  static constexpr int32_t kMinWidth = 10310, kMinHeight = 7200;
  static constexpr double kButtonHeight = 375;
  static constexpr double kBandHeight = 545;
  static constexpr double kLogPicture = 240, kLogPictureTop = 210;
  static constexpr double kLogLabelTop = 210, kLogLabelHeight = 255;
  static constexpr double kToggleWidth = 1600, kToggleHeight = 315, kToggleTop = 150;
  static constexpr double kLineHeight = 285;  // one-line address and subject boxes
  static constexpr double kPickWidth = 945, kPickHeight = 285;
  static constexpr double kSubjectLabelWidth = 765;
  static constexpr double kFontBoxWidth = 2325, kSizeBoxWidth = 915, kBoxHeight = 315;
  static constexpr double kToolWidth = 450, kToolHeight = 375;
  static constexpr double kZipHeight = 375;
  static constexpr double kStatusHeight = 330;
  static constexpr int32_t kSizeFilesStart = 2000, kSizeFilesMin = 1750, kSizeFilesMax = 3000;
  static constexpr int kButtons = 10, kTools = 14;
};

struct LetterLayoutInput {
  double clientWidth = 0, clientHeight = 0;  // W and H
  bool sent = false;                         // kLetterSent: the band is shown
  bool bccShown = false;
  bool html = false;
  double toHeight = LetterDesign::kLineHeight, ccHeight = LetterDesign::kLineHeight,
         bccHeight = LetterDesign::kLineHeight;
  int32_t fileRows = 0;
  int32_t sizeFiles = LetterDesign::kSizeFilesStart;
};

struct LetterLayout {
  int32_t sizeFiles = 0;  // brought into its limits
  // Send, HTML, Signature, Attach, Priority, Receipt, Encrypt, Sign, Spelling, Delete.
  std::array<TwipsRect, LetterDesign::kButtons> buttons{};
  // The band (client coordinates) and, inside it, its picture, text and toggles.
  bool bandShown = false;
  TwipsRect band, logPicture, logLabel, cmdReceipts, cmdLog;
  // The header box (client coordinates) and, inside it, the rows.
  TwipsRect header, txtTo, txtCC, txtBCC, txtSubject, jbTo, jbCC, jbBCC, lblSubject;
  // The tool row: font box, size box, then the fourteen buttons (client coordinates).
  double toolTop = 0;
  TwipsRect cmbFont, cmbSize;
  std::array<TwipsRect, LetterDesign::kTools> tools{};
  double editorTop = 0;
  bool filesShown = false;
  TwipsRect jbZip, lstFiles, editor;
  double filesColumnWidth = 0;
  TwipsRect receipts, log;  // the receipts list and the send-log box
  std::array<double, 5> receiptColumns{};
};

// The arrangement of a window that is not minimised.
LetterLayout ArrangeLetter(const LetterLayoutInput& in);

// The splitter strip beside the attachment list: x from the list's left - 75 to its left,
// y over the list's height, ends included.
bool InSplitter(const LetterLayout& layout, double x, double y);
// The list width for a splitter drag at x (rounded; the next arrangement keeps it in its limits).
int32_t SplitterWidth(double clientWidth, double x);

// The wanted height of an address box: one line while its text is at most the box's width
// less 500 twips wide, else two and a half lines.
double WantedBoxHeight(double textWidth, double boxWidth, double lineHeight = LetterDesign::kLineHeight);

}  // namespace vt::ui

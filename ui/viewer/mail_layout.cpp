/*
 * Computes where the parts of the message window go, in twips, from the client size and a few
 * facts about the mail. ArrangeMail works from top to bottom: button row, header box, the response
 * and list panels when called for, then the views and the attachment list in the space left. Each
 * stage starts where the one before ended, so their order matters. InSplitter and SplitterWidth
 * translate mouse positions back into the terms of that arrangement. Nothing here keeps state
 * between calls.
 */
#include "ui/viewer/mail_layout.h"

#include <algorithm>
#include <cmath>

namespace vt::ui {

namespace {
constexpr double kButtonHeight = 375, kRowHeight = 195, kDateWidth = 1845, kPanelHeight = 585;
constexpr double kIcon = 240, kCmdWidth = 1600, kCmdHeight = 315;

MailRect Label(const MailRect& box, double width) { return {box.left - 75 - width, box.top, width, kRowHeight}; }
}  // namespace

MailLayout ArrangeMail(const MailLayoutInput& in) {
  MailLayout l;
  const double W = in.W, H = in.H;
  l.sizeFiles = in.sizeFiles < 1500 ? 1500 : in.sizeFiles > 3000 ? 3000 : in.sizeFiles;

  // Button row.
  l.buttonCount = in.temp ? 3 : 5;
  // Margins and gaps add up to 200 for three buttons (75 + 2 * 25 + 75) and to 250 for five (75 +
  // 4 * 25 + 75), so the last button ends at W - 75.
  const double b = in.temp ? (W - 200) / 3 : (W - 250) / 5;
  double left = 75;
  for (int32_t i = 0; i < l.buttonCount; ++i) {
    l.buttons[i] = {left, 75, b, kButtonHeight};
    left += b + 25;
  }

  // Header box.
  const double w = W - 150;
  l.headers = {75, 75 + kButtonHeight + 25, w, 0};
  // The boxes start 75 right of the widest left caption, which starts at 120; at 900 at the
  // least (120 + the 705 of "Subject:" + 75, where no caption is wider). The dates end 230
  // from the box's right edge.
  int32_t caption = 0;
  for (int i = 0; i < 5; ++i) caption = std::max(caption, in.labelWidths[i]);
  const double x = std::max(900.0, 120.0 + caption + 75);
  const double dateWidth = std::max<double>(kDateWidth, in.dateWidth);
  const double dateLeft = w - 230 - dateWidth;
  const double dateCaption = std::max(in.labelWidths[5], in.labelWidths[6]);
  // With W 12000 and the default widths, dateLeft is 9775 and the subject 8230 wide: it ends at
  // 9130, 75 before the Sent caption at 9205.
  l.subject = {x, 200, dateLeft - 75 - std::max<double>(in.labelWidths[5], 495) - 75 - x, kRowHeight};
  l.from = {x, l.subject.top + kRowHeight + 60, dateLeft - 75 - std::max<double>(in.labelWidths[6], 885) - 75 - x,
            kRowHeight};
  (void)dateCaption;
  l.sent = {dateLeft, 200, dateWidth, kRowHeight};
  l.received = {dateLeft, l.sent.top + kRowHeight + 40, dateWidth, kRowHeight};
  double last = l.from.top + kRowHeight;
  double height = l.from.top + kRowHeight + 100;
  // Rows must be placed in display order, because each starts 40 below `last`. A hidden row still
  // gets a rectangle but moves neither `last` nor `height`, so the next visible row takes its
  // place.
  auto row = [&](MailRect& box, int32_t lines) {
    if (lines <= 0) {
      box = {x, last + 40, w - 75 - x, kRowHeight};
      return;
    }
    box = {x, last + 40, w - 75 - x, kRowHeight * lines};
    last = box.top + box.height;
    height += 25 + box.height;
  };
  row(l.to, in.toLines);
  row(l.cc, in.ccLines);
  row(l.bcc, in.bccLines);
  l.headers.height = std::round(height + 50);
  l.lblSubject = Label(l.subject, in.labelWidths[0]);
  l.lblFrom = Label(l.from, in.labelWidths[1]);
  l.lblTo = Label(l.to, in.labelWidths[2]);
  l.lblCC = Label(l.cc, in.labelWidths[3]);
  l.lblBCC = Label(l.bcc, in.labelWidths[4]);
  l.lblSent = Label(l.sent, in.labelWidths[5]);
  l.lblReceived = Label(l.received, in.labelWidths[6]);

  // Panels.
  double y = std::round(l.headers.top + l.headers.height + 25);
  if (in.responseType != 0) {
    l.logShown = true;
    l.log = {75, y, W - 200, kPanelHeight};
    // Rectangles inside a panel count from the panel's own corner, not from the client area.
    l.imgLog = {150, 210, kIcon, kIcon};
    l.lblLog = {465, 240, l.log.width - 465 - 75, kRowHeight};
    l.cmdReplies = {l.log.width - 75 - kCmdWidth, 180, kCmdWidth, kCmdHeight};
    y = l.log.top + kPanelHeight + 25;
  }
  if (in.listPanel) {
    l.listShown = true;
    l.list = {75, y, W - 150, kPanelHeight};
    l.imgList = {150, 210, kIcon, kIcon};
    double r = l.list.width - 75;
    // Buttons fill the panel from the right, and a hidden one takes no room. `r` ends as the left
    // edge of the leftmost button, which limits the list name.
    auto place = [&](MailRect& button, bool shown, bool first) {
      if (!shown) return;
      button = {first ? r - kCmdWidth : r - 25 - kCmdWidth, 180, kCmdWidth, kCmdHeight};
      r = button.left;
    };
    place(l.listUnsubscribe, in.listUnsubscribe, true);
    place(l.listHelp, in.listHelp, false);
    place(l.listOwner, in.listOwner, false);
    place(l.listPost, in.listPost, false);
    l.lblListName = {465, 240, r - 75 - 465, kRowHeight};
    y = l.list.top + kPanelHeight + 25;
  }

  // Views and the attachment list.
  l.files = {W - 75 - l.sizeFiles, y, static_cast<double>(l.sizeFiles), H - in.statusHeight - 75 - y};
  l.filesColumn = l.sizeFiles - 100;
  l.filesShown = in.hasAttachments;
  // The body stops 75 short of the list, and that gap is the strip InSplitter tests. For W 12000
  // and a list of 2500, the list starts at 9425 and the body ends at 9350.
  l.body = {75, y + 50, in.hasAttachments ? l.files.left - 75 - 75 : W - 150, 0};
  l.body.height = H - 350 - l.body.top;
  l.rtfHeaders = {100, y, W - 150, H - 400 - y};
  l.source = {75, y, W - 150, H - 400 - y};
  l.cert = {75, y, W - 150, H - 400 - y};
  return l;
}

int32_t RecipientLines(const std::vector<std::string>& addresses, int32_t width,
                       const std::function<int32_t(const std::string&)>& measure) {
  if (addresses.empty()) return 0;
  int32_t lines = 1;
  std::string line = addresses[0];
  for (std::size_t i = 1; i < addresses.size(); ++i) {
    line += "; " + addresses[i];
    // The address that overflows starts the next line. One address alone is never measured, so a
    // very long one still counts as one line.
    if (measure(line) > width) {
      if (lines < 3) ++lines;
      line = addresses[i];
    }
  }
  return lines;
}

std::string JoinAddresses(const std::vector<std::string>& addresses) {
  std::string out;
  for (std::size_t i = 0; i < addresses.size(); ++i) out += (i ? "; " : "") + addresses[i];
  return out;
}

bool InSplitter(const MailLayout& l, int32_t x, int32_t y) {
  if (!l.filesShown) return false;
  return x >= l.files.left - 75 && x <= l.files.left && y >= l.files.top && y <= l.files.top + l.files.height;
}

// Inverts the list's left edge in ArrangeMail: W 12000 and x 9425 give 2500. An x of 5000 gives
// 6925, which ArrangeMail cuts to 3000.
int32_t SplitterWidth(int32_t W, int32_t x) { return W - 75 - x; }

}  // namespace vt::ui

// The arrangement of the message window as a pure function of its client size and what
// it shows: every position and size in twips, relative to the client area, the header box
// or a panel as noted. The window applies the result; tests check the numbers.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vt::ui {

struct MailRect {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  bool operator==(const MailRect&) const = default;
};

// The four views of the View menu.
enum class MailView { Body, Headers, Source, Certificates };

struct MailLayoutInput {
  int32_t W = 0, H = 0;  // client size (below the menu bar, the status bar included)
  bool temp = false;     // a message outside the store: three buttons
  int32_t sizeFiles = 2500;
  int16_t responseType = 0;
  bool listPanel = false;
  bool listPost = false, listOwner = false, listHelp = false, listUnsubscribe = false;
  // Lines (1 to 3) of the To, CC and BCC boxes; 0: the row is hidden.
  int32_t toLines = 0, ccLines = 0, bccLines = 0;
  bool hasAttachments = false;
  int32_t statusHeight = 330;
  // Widths of the captions Subject, From, To, CC, BCC, Sent, Received and of the two date
  // boxes: these as the least, so that the boxes line up at 900 (the "Subject:" caption is
  // the widest), or more where this system's font needs more. Wider captions move the boxes
  // to their right.
  int32_t labelWidths[7] = {705, 495, 285, 315, 435, 495, 885};
  int32_t dateWidth = 1845;
};

struct MailLayout {
  int32_t sizeFiles = 0;  // kept within 1500..3000
  int32_t buttonCount = 0;
  MailRect buttons[5];  // Reply, Reply All, Forward, Priority, Delete
  MailRect headers;     // the header box
  // Inside the header box: subject, from, to, cc, bcc, sent, received and their labels.
  MailRect subject, from, to, cc, bcc, sent, received;
  MailRect lblSubject, lblFrom, lblTo, lblCC, lblBCC, lblSent, lblReceived;
  bool logShown = false;
  MailRect log, imgLog, lblLog, cmdReplies;  // inside the response panel but `log`
  bool listShown = false;
  MailRect list, imgList, lblListName;  // inside the list panel but `list`
  MailRect listPost, listOwner, listHelp, listUnsubscribe;
  MailRect body, rtfHeaders, source, cert, files;
  int32_t filesColumn = 0;
  bool filesShown = false;  // placed for a message with attachments
};

MailLayout ArrangeMail(const MailLayoutInput& in);

// The lines (1 to 3) a recipient box needs: addresses joined by "; ", a new line whenever
// the running line grows wider than the box; 0 for no address.
int32_t RecipientLines(const std::vector<std::string>& addresses, int32_t width,
                       const std::function<int32_t(const std::string&)>& measure);
// The recipients joined by "; ".
std::string JoinAddresses(const std::vector<std::string>& addresses);

// The splitter strip: from the list's left - 75 to its left, over the list's height.
bool InSplitter(const MailLayout& l, int32_t x, int32_t y);
// The list width while the splitter is dragged to x (kept to its limits by ArrangeMail).
int32_t SplitterWidth(int32_t W, int32_t x);

}  // namespace vt::ui

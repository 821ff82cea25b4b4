// What the preview pane shows: the item on show and the warnings it raised, which the
// status line reads. One per window; the preview pane sets it.
#pragma once
#include <cstdint>
#include <string>

namespace vt {

struct PreviewState {
  // The file name (MailFile or LetterFile) of the item the preview shows; "" makes the
  // preview show the selected row again on its next tick.
  std::string key;
  // 1 while the mail on show carries an attachment type known to spread viruses.
  int16_t virus = 0;
  // 1 while the HTML links of the mail on show are blocked (an unknown sender).
  int16_t linksBlocked = 0;
};

}  // namespace vt

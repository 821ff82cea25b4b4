// The check marks of the main window's View, Tools and File menus that the panes and the
// stores read. One per window; the menus show and set them.
#pragma once
#include <cstdint>

namespace vt {

struct ViewMarks {
  bool inbox = true;           // "Show Received Mail"
  bool sent = false;           // "Show Sent Letters"
  bool company = false;        // contacts read "Company (Name)"
  bool labels = true;          // "Show Preview Heading" (checked by design)
  bool notebook = false;       // "Show Notebook" (its menu entries start hidden and unchecked)
  bool defaultClient = false;  // the hidden "Default Email Client" item
  // Automatic Backup: "Never", "Every Hour", "Every 2 Hours", "Every 3 Hours",
  // "Every 6 Hours", "Every 12 Hours" ("Every 2 Hours" by design).
  bool backup[6] = {false, false, true, false, false, false};
  // "Poll Every": eight intervals, "15 seconds" checked.
  bool frequency[8] = {false, true, false, false, false, false, false, false};
};

}  // namespace vt
